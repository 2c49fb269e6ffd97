#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// The inbox's entries as rows of `columns` grid cells, for a list view that takes up the
// views of rows scrolled or pushed out of sight for other rows (the grid view of Qt 6.4
// makes every cell anew). A row's `cells` hold its entries' `roles`, one map each, in
// the entries' order. A file arriving at the front shifts every entry along: the rows
// keep their places, those whose cells changed are reported, and a row more, if the
// last one filled up, is added at the end.
class InboxGridRows : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QAbstractItemModel* entries READ entries WRITE setEntries NOTIFY entriesChanged FINAL)
  Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged FINAL)
  Q_PROPERTY(QStringList roles READ roles WRITE setRoles NOTIFY rolesChanged FINAL)

 public:
  enum Role { CellsRole = Qt::UserRole + 1 };
  Q_ENUM(Role)

  explicit InboxGridRows(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QAbstractItemModel* entries() const { return entries_; }
  void setEntries(QAbstractItemModel* entries);
  int columns() const { return columns_; }
  void setColumns(int columns);
  const QStringList& roles() const { return roles_; }
  void setRoles(const QStringList& roles);

 signals:
  void entriesChanged();
  void columnsChanged();
  void rolesChanged();

 private:
  // The rows `count` entries fill.
  int rowsFor(int count) const;
  void restart();
  // The entries now number `count`: rows are added or taken at the end, and the rows
  // from the one holding entry `from` on are reported.
  void follow(int from);
  void entriesChangedAt(const QModelIndex& first, const QModelIndex& last, const QList<int>& roles);

  QPointer<QAbstractItemModel> entries_;
  int columns_ = 1;
  QStringList roles_;
  // The source's roles picked by `roles_`, with the names the cells know them by.
  QList<QPair<int, QString>> picked_;
  int rows_ = 0;
};

}  // namespace pelmora
