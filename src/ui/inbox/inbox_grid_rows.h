#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// What a grid cell shows of an entry; not `present` past the last entry.
struct InboxGridCell {
  Q_GADGET
  QML_VALUE_TYPE(inboxGridCell)
  Q_PROPERTY(bool present MEMBER present)
  Q_PROPERTY(QString entryId MEMBER entryId)
  Q_PROPERTY(QString path MEMBER path)
  Q_PROPERTY(QString fileName MEMBER fileName)
  Q_PROPERTY(QString sizeText MEMBER sizeText)
  Q_PROPERTY(bool isImage MEMBER isImage)
  Q_PROPERTY(bool unread MEMBER unread)
  Q_PROPERTY(bool selected MEMBER selected)

 public:
  bool present = false;
  QString entryId;
  QString path;
  QString fileName;
  QString sizeText;
  bool isImage = false;
  bool unread = false;
  bool selected = false;

  friend bool operator==(const InboxGridCell&, const InboxGridCell&) = default;
};

// The inbox's entries as rows of `columns` grid cells, for a list view that takes up the
// views of rows scrolled or pushed out of sight for other rows (the grid view of Qt 6.4
// makes every cell anew). A row holds the entries from `first` on; its cells read them
// with `cell`. A file arriving at the front shifts every entry along: the rows keep their
// places, those whose cells changed are reported (with a new `revision`), and a row
// more, if the last one filled up, is added at the end.
class InboxGridRows : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QAbstractItemModel* entries READ entries WRITE setEntries NOTIFY entriesChanged FINAL)
  Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged FINAL)

 public:
  enum Role { FirstRole = Qt::UserRole + 1, RevisionRole };
  Q_ENUM(Role)

  explicit InboxGridRows(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QAbstractItemModel* entries() const { return entries_; }
  void setEntries(QAbstractItemModel* entries);
  int columns() const { return columns_; }
  void setColumns(int columns);

  // The entry at `entry` (row order of the entries). `revision` is the row's: a binding
  // that passes it is evaluated anew when the row is reported changed.
  Q_INVOKABLE pelmora::InboxGridCell cell(int entry, int revision = 0) const;

 signals:
  void entriesChanged();
  void columnsChanged();

 private:
  // The rows `count` entries fill.
  int rowsFor(int count) const;
  void restart();
  // The entries' count changed from entry `from` on: rows are added or taken at the
  // end, and the rows there were from the one holding that entry on are reported.
  void follow(int from);
  void entriesChangedAt(const QModelIndex& first, const QModelIndex& last, const QList<int>& roles);
  void report(int firstRow, int lastRow);

  QPointer<QAbstractItemModel> entries_;
  int columns_ = 1;
  // The entries' roles a cell shows, by field, -1 for one the entries lack.
  struct Roles {
    int entryId = -1, path = -1, fileName = -1, sizeText = -1, isImage = -1, unread = -1, selected = -1;
  } roles_;
  int rows_ = 0;
  int revision_ = 0;
};

}  // namespace pelmora
