#include "ui/send/leading_rows_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>
#include <QtTest>

#include <memory>

using namespace pelmora;

namespace {

QStringList rowsOf(const QAbstractItemModel& model) {
  QStringList rows;
  for (int row = 0; row < model.rowCount(); ++row) rows << model.index(row, 0).data().toString();
  return rows;
}

QStringList numbered(int count) {
  QStringList names;
  for (int i = 0; i < count; ++i) names << QStringLiteral("f%1").arg(i);
  return names;
}

// The first `limit` rows of `rows` numbered rows, with every signal checked.
struct Window {
  Window(int rows, int limit) : source(numbered(rows)) {
    leading.setSource(&source);
    leading.setLimit(limit);
  }
  QStringListModel source;
  LeadingRowsModel leading;
  QAbstractItemModelTester tester{&leading, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

}  // namespace

// The first rows of a long selection, kept as files come, go and move, and as the
// number shown changes.
class LeadingRowsModelTest : public QObject {
  Q_OBJECT

 private slots:
  void followsTheSourceAndTheLimit() {
    Window window(1000, 3);
    QStringListModel& source = window.source;
    LeadingRowsModel& leading = window.leading;
    QCOMPARE(rowsOf(leading), (QStringList{"f0", "f1", "f2"}));

    // One file more at the end beyond the limit: nothing is inserted.
    QSignalSpy inserted(&leading, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&leading, &QAbstractItemModel::modelReset);
    source.insertRows(source.rowCount(), 1);
    QCOMPARE(inserted.count(), 0);

    // A file before the limit pushes the last shown one out.
    source.insertRows(0, 1);
    source.setData(source.index(0), QStringLiteral("new"));
    QCOMPARE(rowsOf(leading), (QStringList{"new", "f0", "f1"}));

    // A shown file removed: the next one comes in.
    source.removeRows(1, 1);
    QCOMPARE(rowsOf(leading), (QStringList{"new", "f1", "f2"}));

    source.moveRows(QModelIndex(), 500, 1, QModelIndex(), 0);
    QCOMPARE(rowsOf(leading), (QStringList{"f500", "new", "f1"}));

    leading.setLimit(5);
    QCOMPARE(rowsOf(leading), (QStringList{"f500", "new", "f1", "f2", "f3"}));
    leading.setLimit(0);
    QCOMPARE(leading.rowCount(), 0);
    QCOMPARE(reset.count(), 0);

    source.setStringList(numbered(2));
    leading.setLimit(5);
    QCOMPARE(rowsOf(leading), (QStringList{"f0", "f1"}));
  }

  // Blocks of rows that come, go and move across the limit, from either side of it,
  // while the window is full and while it is not: after each, the first rows of the
  // source are shown, and the tester finds every signal consistent with the counts.
  void keepsTheFirstRowsThroughMixedChanges() {
    Window window(6, 8);
    QStringListModel& source = window.source;
    LeadingRowsModel& leading = window.leading;
    int made = 0;
    const auto insert = [&](int row, int count) {
      source.insertRows(row, count);
      for (int i = 0; i < count; ++i) source.setData(source.index(row + i), QStringLiteral("n%1").arg(made++));
    };
    const auto check = [&](const char* step) {
      QVERIFY2(rowsOf(leading) == source.stringList().mid(0, leading.limit()), step);
    };
    insert(6, 1);
    check("one more while the window is not full");
    insert(2, 5);
    check("a block across the limit pushes the tail out");
    insert(0, 20);
    check("a block longer than the window");
    source.removeRows(5, 10);
    check("a block from inside the window past its end");
    source.removeRows(0, source.rowCount() - 3);
    check("down to fewer rows than the limit");
    insert(3, 9);
    check("appended until beyond the limit");
    source.moveRows(QModelIndex(), 10, 2, QModelIndex(), 1);
    check("moved from beyond into the window");
    source.moveRows(QModelIndex(), 0, 3, QModelIndex(), 11);
    check("moved from the window beyond it");
    leading.setLimit(2);
    check("a smaller limit");
    leading.setLimit(40);
    check("a limit beyond the source");
    source.removeRows(0, source.rowCount());
    check("emptied");
  }

  // A selection that goes while its first rows are shown leaves none, not rows of a
  // model half torn down.
  void showsNothingOnceTheSourceIsGone() {
    auto source = std::make_unique<QStringListModel>(numbered(5));
    LeadingRowsModel leading;
    QAbstractItemModelTester tester(&leading, QAbstractItemModelTester::FailureReportingMode::QtTest);
    leading.setSource(source.get());
    leading.setLimit(3);
    source.reset();
    QCOMPARE(leading.rowCount(), 0);
    QCOMPARE(leading.source(), nullptr);
  }
};

QTEST_GUILESS_MAIN(LeadingRowsModelTest)
#include "tst_leading_rows_model.moc"
