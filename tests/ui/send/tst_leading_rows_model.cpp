#include "ui/send/leading_rows_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>
#include <QtTest>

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

}  // namespace

// The first rows of a long selection, kept as files come, go and move, and as the
// number shown changes.
class LeadingRowsModelTest : public QObject {
  Q_OBJECT

 private slots:
  void followsTheSourceAndTheLimit() {
    QStringListModel source(numbered(1000));
    LeadingRowsModel leading;
    QAbstractItemModelTester tester(&leading, QAbstractItemModelTester::FailureReportingMode::QtTest);
    leading.setSource(&source);
    leading.setLimit(3);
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
};

QTEST_GUILESS_MAIN(LeadingRowsModelTest)
#include "tst_leading_rows_model.moc"
