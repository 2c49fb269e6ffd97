/*
 * Checks how history entries are gathered into one group per sender, how a remembered filter finds
 * its group again, and how a width is cut into grid cells. Short strings become entries, the
 * entries a tally, and the tally together with the paired devices becomes the groups. A group's
 * index means something only within the list it was taken from, so after each change the tests
 * rebuild the groups and ask InboxFilterMemory for the index anew.
 */
#include "ui/inbox/inbox_grid.h"
#include "ui/inbox/inbox_groups.h"

#include <QTest>

using namespace pelmora;

namespace {

// The last two also name groups without a name of their own: "Unknown" a sender with no alias,
// "This Device" the entries with no fingerprint.
const QStringList typeNames{"Android", "iOS", "Mac", "Windows", "Linux", "Unknown", "This Device"};

// "fp:alias:u" makes an entry (fp "-" for none, alias "-" for none, u for unread).
std::vector<HistoryEntry> history(const QStringList& rows) {
  std::vector<HistoryEntry> entries;
  int n = 0;
  for (const QString& row : rows) {
    // "u1:Uma:u" gives three parts. The first two are indexed directly, so a row needs at least
    // one colon; a missing or empty third part makes the entry read.
    const QStringList parts = row.split(':');
    HistoryEntry entry;
    entry.id = QString::number(++n);
    entry.fileName = QStringLiteral("f%1.txt").arg(n);
    if (parts[0] != "-") entry.fingerprint = parts[0];
    if (parts[1] != "-") entry.alias = parts[1];
    entry.unread = parts.value(2) == "u";
    entries.push_back(entry);
  }
  return entries;
}

// `editedAlias` is the user's own name for the device and wins over `alias`: "Laptop" edited to
// "Desk" is shown as "Desk".
FavoriteDevice paired(const QString& fingerprint, const QString& alias, DeviceType type,
                      std::optional<QString> editedAlias = std::nullopt) {
  FavoriteDevice device;
  device.id = fingerprint + "-id";
  device.fingerprint = fingerprint;
  device.alias = alias;
  device.deviceType = type;
  device.editedAlias = std::move(editedAlias);
  return device;
}

QStringList names(const std::vector<InboxDeviceGroup>& groups) {
  QStringList result;
  for (const InboxDeviceGroup& group : groups) result << group.name;
  return result;
}

QList<int> unread(const std::vector<InboxDeviceGroup>& groups) {
  QList<int> result;
  for (const InboxDeviceGroup& group : groups) result << group.unreadCount;
  return result;
}

HistoryTally tally(const std::vector<HistoryEntry>& entries) { return HistoryTally(HistoryList(entries)); }

// A template because it is given whatever inboxVisibleEntries returns; all it needs is a range of
// HistoryEntry.
template <class Entries>
QStringList ids(const Entries& entries) {
  QStringList result;
  for (const HistoryEntry& entry : entries) result << entry.id;
  return result;
}

}  // namespace

class TestInboxGroups : public QObject {
  Q_OBJECT

 private slots:
  void groupsSendersInChipOrder_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("expectedNames");
    QTest::addColumn<QList<int>>("expectedUnread");

    QTest::newRow("empty") << QStringList{} << QStringList{} << QList<int>{};
    QTest::newRow("one sender") << QStringList{"u1:Uma:u", "u1:Uma:"} << QStringList{"Uma"} << QList<int>{1};
    // Paired senders lead in the user's order, then the others as they first appear,
    // the unnamed one as "Unknown", this device's own files last.
    QTest::newRow("mixed") << QStringList{"u1:Uma:u", "p2:Old:u", "n1:-:u", "p1:Pho:", "-:-:u", "u1:Uma2:u", "-:-:"}
                           << QStringList{"Phone", "Desk", "Uma", "Unknown", "This Device"}
                           << QList<int>{0, 1, 2, 1, 1};
    // The alias "x" changes nothing: without a fingerprint an entry belongs to this device, so
    // both land in one group with two unread.
    QTest::newRow("own files only") << QStringList{"-:-:u", "-:x:u"} << QStringList{"This Device"} << QList<int>{2};
    QTest::newRow("paired name wins over the entry's alias")
        << QStringList{"p1:Then:u"} << QStringList{"Phone"} << QList<int>{1};
  }

  void groupsSendersInChipOrder() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expectedNames);
    QFETCH(QList<int>, expectedUnread);
    // "Absent" has no entries in any row and must get no chip. In "mixed", Phone leads with 0
    // unread since its one entry is read, Desk has 1, and Uma's two entries add up to 2 under the
    // alias met first, not "Uma2".
    const std::vector<FavoriteDevice> favorites{paired("p1", "Phone", DeviceType::android),
                                                 paired("p3", "Absent", DeviceType::mac),
                                                 paired("p2", "Laptop", DeviceType::windows, "Desk")};
    const auto groups = inboxGroups(tally(history(entries)), favorites, DeviceType::linux, typeNames);
    QCOMPARE(names(groups), expectedNames);
    QCOMPARE(unread(groups), expectedUnread);
  }

  void groupsCarryTypesOfPairedSendersOnly() {
    const std::vector<FavoriteDevice> favorites{paired("p1", "Phone", DeviceType::android)};
    // Uma comes first in the history, yet the paired Phone leads. Uma isn't paired and so has no
    // type, while the own files take the type passed in here.
    const auto groups = inboxGroups(tally(history({"u1:Uma:", "p1:-:", "-:-:"})), favorites, DeviceType::linux, typeNames);
    QCOMPARE(groups.size(), 3u);
    QCOMPARE(groups[0].deviceType, std::optional(DeviceType::android));
    QCOMPARE(groups[1].deviceType, std::nullopt);
    QCOMPARE(groups[2].deviceType, std::optional(DeviceType::linux));
    QCOMPARE(groups[2].fingerprint, std::nullopt);
  }

  void filterFollowsTheDeviceWhenChipsReorder() {
    InboxFilterMemory memory;
    auto entries = history({"a:A:", "b:B:", "c:C:"});
    auto groups = inboxGroups(tally(entries), {}, DeviceType::linux, typeNames);
    // Index 1 is B. What has to last is the device and not the position, as the reordering below
    // shows.
    memory.remember(groups, 1);
    QCOMPARE(memory.resolve(groups), 1);
    QCOMPARE(ids(inboxVisibleEntries(HistoryList(entries), groups, 1)), QStringList{"2"});

    // A new file from C puts C's chip first; B stays chosen.
    HistoryEntry newest = entries[2];
    // The copy needs an id of its own, or two entries would share "3".
    newest.id = "9";
    entries.insert(entries.begin(), newest);
    groups = inboxGroups(tally(entries), {}, DeviceType::linux, typeNames);
    QCOMPARE(names(groups), (QStringList{"C", "A", "B"}));
    QCOMPARE(memory.resolve(groups), 2);
    QCOMPARE(ids(inboxVisibleEntries(HistoryList(entries), groups, 2)), QStringList{"2"});
  }

  void filterFallsBackToAllWhenTheDeviceHasNoEntriesLeft() {
    InboxFilterMemory memory;
    auto entries = history({"a:A:", "b:B:", "c:C:"});
    memory.remember(inboxGroups(tally(entries), {}, DeviceType::linux, typeNames), 1);
    // Takes out B's only entry, so the remembered device no longer has a group.
    entries.erase(entries.begin() + 1);
    const auto groups = inboxGroups(tally(entries), {}, DeviceType::linux, typeNames);
    QCOMPARE(memory.resolve(groups), InboxFilterMemory::allDevices);
    // The failed lookup uses the memory up, so the choice is lost for later lookups too.
    QCOMPARE(memory.index, InboxFilterMemory::consumed);
    QCOMPARE(ids(inboxVisibleEntries(HistoryList(entries), groups, -1)), (QStringList{"1", "3"}));
    // Used up: B coming back does not bring the old choice back.
    entries.push_back(history({"b:B:"})[0]);
    QCOMPARE(memory.resolve(inboxGroups(tally(entries), {}, DeviceType::linux, typeNames)), InboxFilterMemory::allDevices);
  }

  void singleGroupIsChosenWithoutFiltering() {
    InboxFilterMemory memory;
    const auto entries = history({"a:A:u", "a:A:"});
    const auto groups = inboxGroups(tally(entries), {}, DeviceType::linux, typeNames);
    // Nothing was remembered: with a single group, that group is the answer, and filtering by it
    // hides nothing.
    QCOMPARE(memory.resolve(groups), 0);
    QCOMPARE(memory.index, InboxFilterMemory::consumed);
    QCOMPARE(ids(inboxVisibleEntries(HistoryList(entries), groups, 0)), (QStringList{"1", "2"}));
    QCOMPARE(memory.resolve(groups), 0);  // and at every later rebuild
  }

  void filterMatchesEntriesWithoutSender() {
    const auto entries = history({"a:A:", "-:-:", "a:A:", "-:-:u"});
    const auto groups = inboxGroups(tally(entries), {}, DeviceType::linux, typeNames);
    // Index 1 is this device's group, matched by the missing fingerprint. That picks entries 2 and
    // 4, of which only 4 is unread.
    QCOMPARE(ids(inboxVisibleEntries(HistoryList(entries), groups, 1)), (QStringList{"2", "4"}));
    QCOMPARE(inboxTotalUnread(groups), 1);
  }

  void gridColumns_data() {
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<qreal>("cell");
    // The cells share the width less 20: (620 - 20) / 3 = 200, (280 - 20) / 2 = 130, (1060 - 20) /
    // 5 = 208. With no width at all there are still two columns, and the cell size stops at 0
    // instead of going negative.
    QTest::newRow("620") << 620.0 << 3 << 200.0;
    QTest::newRow("280") << 280.0 << 2 << 130.0;
    QTest::newRow("1060") << 1060.0 << 5 << 208.0;
    QTest::newRow("nothing") << 0.0 << 2 << 0.0;
  }

  void gridColumns() {
    QFETCH(qreal, width);
    QFETCH(int, columns);
    QFETCH(qreal, cell);
    const InboxGridLayout layout = InboxGridLayout::forWidth(width);
    QCOMPARE(layout.columns, columns);
    QCOMPARE(layout.cellSize, cell);
  }
};

QTEST_GUILESS_MAIN(TestInboxGroups)
#include "tst_inbox_groups.moc"
