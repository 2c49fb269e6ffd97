/*
 * Checks a copyable map that keeps insertion order and whose copies can share storage: a change to
 * one copy must not show in another. The first three tests run once per size from `sizes_data`,
 * each building a filled map, changing a copy through `insert` or `changeRange`, then checking
 * both by lookup, iteration or comparison. The last test uses a single size and lets two copies
 * grow apart from a common base.
 */
#include "transfer/wire/ordered_map.h"

#include <QTest>

using namespace pelmora;

namespace {

QString keyOf(int i) { return QStringLiteral("k%1").arg(i); }

// Inserts in ascending order, so entry i has key `k<i>` and value i; the tests rely on that match
// of position, key and value.
OrderedMap<int> filled(int count) {
  OrderedMap<int> map;
  for (int i = 0; i < count; ++i) map.insert(keyOf(i), i);
  return map;
}

}  // namespace

class OrderedMapTest : public QObject {
  Q_OBJECT

 private slots:
  // Sizes around the node width and the next level, where paths are copied or grown.
  void sizes_data() {
    QTest::addColumn<int>("count");
    for (const int count : {1, 31, 32, 33, 1023, 1024, 1025, 33000}) QTest::addRow("%d", count) << count;
  }

  void changingACopyLeavesTheOriginalAsItWas_data() { sizes_data(); }
  void changingACopyLeavesTheOriginalAsItWas() {
    QFETCH(int, count);
    const OrderedMap<int> original = filled(count);
    OrderedMap<int> copy = original;
    const int last = count - 1;
    // With one entry, `last` is 0 and both inserts hit the same key, so -2 replaces -1; that is
    // why the lookup check below picks its value by count.
    copy.insert(keyOf(last), -1);
    copy.insert(keyOf(0), -2);
    copy.insert(QStringLiteral("new"), -3);

    QCOMPARE(original.size(), std::size_t(count));
    QCOMPARE(copy.size(), std::size_t(count + 1));
    QCOMPARE(*original.find(keyOf(last)), last);
    QCOMPARE(*original.find(keyOf(0)), 0);
    QVERIFY(!original.contains(QStringLiteral("new")));
    QCOMPARE(*copy.find(keyOf(last)), count == 1 ? -2 : -1);
    QCOMPARE(*copy.find(QStringLiteral("new")), -3);
    int expected = 0;
    for (const auto& [key, value] : original) {
      QCOMPARE(key, keyOf(expected));
      QCOMPARE(value, expected);
      ++expected;
    }
    QCOMPARE(expected, count);
    QCOMPARE(copy.entries().back().first, QStringLiteral("new"));
  }

  void changingEachOfACopyLeavesTheOriginalAsItWas_data() { sizes_data(); }
  void changingEachOfACopyLeavesTheOriginalAsItWas() {
    QFETCH(int, count);
    const OrderedMap<int> original = filled(count);
    OrderedMap<int> copy = original;
    int visited = 0;
    // In two runs, the second one asking past the end.
    const auto negate = [&](const QString& key, int& value) {
      QCOMPARE(key, keyOf(visited++));
      // Maps 0 to -1 and 5 to -6, so even the zero entry changes.
      value = -value - 1;
    };
    // For 33 entries the split is at 16; for one entry it is 0, so the first call has nothing to
    // visit and the second does it all.
    copy.changeRange(0, std::size_t(count / 2), negate);
    copy.changeRange(std::size_t(count / 2), std::size_t(count + 5), negate);
    QCOMPARE(visited, count);
    for (int i = 0; i < count; ++i) {
      QCOMPARE(*original.find(keyOf(i)), i);
      QCOMPARE(*copy.find(keyOf(i)), -i - 1);
    }
    copy.insert(QStringLiteral("new"), 7);  // the shared index still takes keys
    QCOMPARE(*copy.find(QStringLiteral("new")), 7);
    QVERIFY(!original.contains(QStringLiteral("new")));
  }

  void equalityFollowsTheEntries_data() { sizes_data(); }
  void equalityFollowsTheEntries() {
    QFETCH(int, count);
    const OrderedMap<int> original = filled(count);
    QVERIFY(original == filled(count));  // built apart, nothing shared
    OrderedMap<int> changed = original;
    QVERIFY(changed == original);
    changed.insert(keyOf(count / 2), -1);
    QVERIFY(!(changed == original));
    QVERIFY(!(changed == filled(count)));
    // Putting the old value back must restore equality, whatever was copied on the way.
    changed.insert(keyOf(count / 2), count / 2);
    QVERIFY(changed == original);
    changed.insert(QStringLiteral("new"), 0);
    QVERIFY(!(changed == original));
  }

  void copiesThatAddDifferentKeysFindOnlyTheirOwn() {
    const OrderedMap<int> base = filled(40);
    OrderedMap<int> left = base;
    OrderedMap<int> right = base;
    // The base fills positions 0 to 39, so `left` lands at 40 here, but at 41 in the other copy,
    // after `right`.
    left.insert(QStringLiteral("left"), 1);
    right.insert(QStringLiteral("right"), 2);
    right.insert(QStringLiteral("left"), 3);  // the same key, at another position than in `left`

    QVERIFY(!base.contains(QStringLiteral("left")));
    QVERIFY(!left.contains(QStringLiteral("right")));
    QCOMPARE(*left.find(QStringLiteral("left")), 1);
    QCOMPARE(*right.find(QStringLiteral("right")), 2);
    QCOMPARE(*right.find(QStringLiteral("left")), 3);
    QCOMPARE(right.entries()[40].first, QStringLiteral("right"));
    QCOMPARE(left.size(), std::size_t(41));
    QCOMPARE(right.size(), std::size_t(42));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, base.at(QStringLiteral("left")));
  }
};

QTEST_APPLESS_MAIN(OrderedMapTest)
#include "tst_ordered_map.moc"
