#include "ui/inbox/inbox_grid_rows.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace pelmora;

namespace {

constexpr int idRole = Qt::UserRole + 1;
constexpr int nameRole = Qt::UserRole + 2;
constexpr int unreadRole = Qt::UserRole + 3;

// Entries as the inbox lists them: newest first, with an id, a name and whether unread;
// each change one signal, as the inbox's own entries send them.
class Entries : public QAbstractListModel {
 public:
  struct Entry {
    QString id;
    QString name;
    bool unread = true;
  };

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const Entry& entry = entries_.at(static_cast<std::size_t>(index.row()));
    switch (role) {
      case idRole: return entry.id;
      case nameRole: return entry.name;
      case unreadRole: return entry.unread;
      default: return {};
    }
  }
  QHash<int, QByteArray> roleNames() const override {
    return {{idRole, "entryId"}, {nameRole, "fileName"}, {unreadRole, "unread"}};
  }

  // `count` newer entries at the front, in one insertion; the ids count on from "1".
  void arrive(int count) {
    if (count == 0) return;
    const int next = rowCount() + 1;
    beginInsertRows(QModelIndex(), 0, count - 1);
    for (int n = next; n < next + count; ++n) {
      entries_.insert(entries_.begin(), Entry{QString::number(n), QString::number(n) + QStringLiteral(".txt")});
    }
    endInsertRows();
  }
  void removeAt(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    entries_.erase(entries_.begin() + row);
    endRemoveRows();
  }
  void rename(int row, const QString& name) {
    entries_[static_cast<std::size_t>(row)].name = name;
    emit dataChanged(index(row), index(row), {nameRole});
  }
  void markRead(int row) {
    entries_[static_cast<std::size_t>(row)].unread = false;
    emit dataChanged(index(row), index(row), {unreadRole});
  }
  // A change of a role no cell shows.
  void touch(int row) { emit dataChanged(index(row), index(row), {Qt::UserRole + 9}); }
  void clear() {
    beginResetModel();
    entries_.clear();
    endResetModel();
  }

 private:
  std::vector<Entry> entries_;
};

// Each row's cells as "id id id".
QStringList cellsOf(const InboxGridRows& rows) {
  QStringList result;
  for (int row = 0; row < rows.rowCount(); ++row) {
    const int first = rows.data(rows.index(row), InboxGridRows::FirstRole).toInt();
    QStringList ids;
    for (int entry = first; entry < first + rows.columns() && rows.cell(entry).present; ++entry) {
      ids << rows.cell(entry).entryId;
    }
    result << ids.join(u' ');
  }
  return result;
}

int revisionOf(const InboxGridRows& rows, int row) {
  return rows.data(rows.index(row), InboxGridRows::RevisionRole).toInt();
}

struct Watched {
  Entries entries;
  InboxGridRows rows;
  std::unique_ptr<QAbstractItemModelTester> tester;

  Watched(int count, int columns) {
    entries.arrive(count);
    rows.setColumns(columns);
    rows.setEntries(&entries);
    tester = std::make_unique<QAbstractItemModelTester>(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
  }
};

}  // namespace

class TestInboxGridRows : public QObject {
  Q_OBJECT

 private slots:
  void cellsHoldTheEntriesInOrderWithTheirRoles() {
    Watched w(5, 2);
    QCOMPARE(cellsOf(w.rows), (QStringList{"5 4", "3 2", "1"}));
    InboxGridCell one;
    one.present = true;
    one.entryId = QStringLiteral("1");
    one.fileName = QStringLiteral("1.txt");
    one.unread = true;
    // The roles the entries lack stay empty.
    QCOMPARE(w.rows.cell(4), one);
    QCOMPARE(w.rows.cell(5), InboxGridCell{});
    QCOMPARE(w.rows.cell(-1), InboxGridCell{});
  }

  // Files arriving at the front move every entry along: the rows stay, the ones from the
  // first are reported changed, and rows the entries now fill beyond them are added at
  // the end.
  void arrivalsKeepTheRowsAndAddAtTheEnd_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("arriving");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<int>("added");
    QTest::newRow("into a free cell") << 5 << 3 << 1 << QStringList{"6 5 4", "3 2 1"} << 0;
    QTest::newRow("a row more") << 6 << 3 << 1 << QStringList{"7 6 5", "4 3 2", "1"} << 1;
    QTest::newRow("rows more") << 2 << 2 << 5 << QStringList{"7 6", "5 4", "3 2", "1"} << 3;
    QTest::newRow("into none") << 0 << 4 << 3 << QStringList{"3 2 1"} << 1;
  }

  void arrivalsKeepTheRowsAndAddAtTheEnd() {
    QFETCH(int, count);
    QFETCH(int, columns);
    QFETCH(int, arriving);
    QFETCH(QStringList, cells);
    QFETCH(int, added);
    Watched w(count, columns);
    const int before = w.rows.rowCount();
    const int revision = before > 0 ? revisionOf(w.rows, 0) : 0;
    QSignalSpy inserted(&w.rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&w.rows, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&w.rows, &QAbstractItemModel::modelReset);
    w.entries.arrive(arriving);
    QCOMPARE(cellsOf(w.rows), cells);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(inserted.count(), added > 0 ? 1 : 0);
    if (added > 0) {
      QCOMPARE(inserted[0][1].toInt(), before);
      QCOMPARE(inserted[0][2].toInt(), before + added - 1);
    }
    // The rows there were; the added ones are read anew anyway.
    QCOMPARE(changed.count(), before == 0 ? 0 : 1);
    if (before > 0) {
      QCOMPARE(changed[0][0].toModelIndex().row(), 0);
      QCOMPARE(changed[0][1].toModelIndex().row(), before - 1);
      // A binding that passes the row's revision reads the row again.
      QVERIFY(revisionOf(w.rows, 0) != revision);
    }
  }

  // An entry that goes moves the later ones back; rows left empty go from the end, the
  // rows before the one it left keep still.
  void aGoneEntryReportsOnlyTheRowsFromItsOwn() {
    Watched w(7, 3);
    QSignalSpy removed(&w.rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&w.rows, &QAbstractItemModel::dataChanged);
    w.entries.removeAt(3);  // "4"
    QCOMPARE(cellsOf(w.rows), (QStringList{"7 6 5", "3 2 1"}));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed[0][1].toInt(), 2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 1);
    QCOMPARE(changed[0][1].toModelIndex().row(), 1);
  }

  // A change of an entry reports its row, and only for a role the cells hold.
  void aChangedEntryReportsItsRowForTheRolesShown() {
    Watched w(9, 3);
    QSignalSpy changed(&w.rows, &QAbstractItemModel::dataChanged);
    w.entries.rename(4, QStringLiteral("renamed.txt"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 1);
    QCOMPARE(changed[0][1].toModelIndex().row(), 1);
    QCOMPARE(changed[0][2].value<QList<int>>(), QList<int>{InboxGridRows::RevisionRole});
    QCOMPARE(w.rows.cell(4).fileName, QStringLiteral("renamed.txt"));
    w.entries.markRead(4);
    QCOMPARE(changed.count(), 2);
    QVERIFY(!w.rows.cell(4).unread);
    w.entries.touch(4);
    QCOMPARE(changed.count(), 2);
  }

  // Another width lays the entries out anew; so does another list of entries, or none.
  void anotherColumnCountOrSourceStartsAnew() {
    Watched w(5, 2);
    QSignalSpy reset(&w.rows, &QAbstractItemModel::modelReset);
    w.rows.setColumns(3);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(cellsOf(w.rows), (QStringList{"5 4 3", "2 1"}));
    w.rows.setColumns(0);
    QCOMPARE(w.rows.columns(), 1);
    QCOMPARE(w.rows.rowCount(), 5);
    w.rows.setEntries(nullptr);
    QCOMPARE(w.rows.rowCount(), 0);
    Entries other;
    other.arrive(3);
    w.rows.setEntries(&other);
    QCOMPARE(cellsOf(w.rows), (QStringList{"3", "2", "1"}));
    other.clear();
    QCOMPARE(w.rows.rowCount(), 0);
    {
      Entries gone;
      gone.arrive(2);
      w.rows.setEntries(&gone);
      QCOMPARE(w.rows.rowCount(), 2);
    }
    QCOMPARE(w.rows.rowCount(), 0);
    QCOMPARE(w.rows.entries(), nullptr);
  }
};

QTEST_GUILESS_MAIN(TestInboxGridRows)
#include "tst_inbox_grid_rows.moc"
