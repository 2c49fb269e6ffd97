/*
 * Folds a flat model of entries into rows of `columns_` cells. A row's data is just the number of
 * its first entry and a revision; the cells themselves are read from the source model through
 * `cell`. Signals of the source end in `restart`, which looks the roles up again and resets, or in
 * `follow` and `entriesChangedAt`, which keep the rows and report through `report`. `rows_` is the
 * count the views were told, so it changes between the matching begin and end calls.
 */
#include "ui/inbox/inbox_grid_rows.h"

#include <algorithm>

namespace pelmora {

InboxGridRows::InboxGridRows(QObject* parent) : QAbstractListModel(parent) {}

int InboxGridRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

// Rounds up so that a partly filled last row counts: 7 entries in 3 columns give (7 + 2) / 3 = 3
// rows. `setColumns` keeps the divisor at 1 or more.
int InboxGridRows::rowsFor(int count) const { return count <= 0 ? 0 : (count + columns_ - 1) / columns_; }

QVariant InboxGridRows::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  switch (role) {
    case FirstRole: return index.row() * columns_;
    case RevisionRole: return revision_;
    default: return {};
  }
}

QHash<int, QByteArray> InboxGridRows::roleNames() const { return {{FirstRole, "first"}, {RevisionRole, "revision"}}; }

InboxGridCell InboxGridRows::cell(int entry, int) const {
  if (!entries_ || entry < 0 || entry >= entries_->rowCount()) return {};
  const QModelIndex at = entries_->index(entry, 0);
  // A role the source lacks is -1; the read is then skipped and the field stays empty or false.
  const auto read = [&at](int role) { return role < 0 ? QVariant() : at.data(role); };
  InboxGridCell cell;
  cell.present = true;
  cell.entryId = read(roles_.entryId).toString();
  cell.path = read(roles_.path).toString();
  cell.fileName = read(roles_.fileName).toString();
  cell.sizeText = read(roles_.sizeText).toString();
  cell.isImage = read(roles_.isImage).toBool();
  cell.unread = read(roles_.unread).toBool();
  cell.selected = read(roles_.selected).toBool();
  return cell;
}

void InboxGridRows::setEntries(QAbstractItemModel* entries) {
  if (entries == entries_) return;
  // Cuts the old model's connections to this object, so its later changes no longer move these
  // rows.
  if (entries_) disconnect(entries_, nullptr, this, nullptr);
  entries_ = entries;
  if (entries_) {
    // Where entries come or go, every later entry moves to another cell.
    connect(entries_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int) { if (!parent.isValid()) follow(first); });
    connect(entries_, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex& parent, int first, int) { if (!parent.isValid()) follow(first); });
    connect(entries_, &QAbstractItemModel::dataChanged, this, &InboxGridRows::entriesChangedAt);
    connect(entries_, &QAbstractItemModel::rowsMoved, this, &InboxGridRows::restart);
    connect(entries_, &QAbstractItemModel::modelReset, this, &InboxGridRows::restart);
    connect(entries_, &QAbstractItemModel::layoutChanged, this, &InboxGridRows::restart);
    // By then the pointer reads null already.
    connect(entries_, &QObject::destroyed, this, [this] {
      restart();
      emit entriesChanged();
    });
  }
  restart();
  emit entriesChanged();
}

void InboxGridRows::setColumns(int columns) {
  columns = std::max(1, columns);
  if (columns == columns_) return;
  columns_ = columns;
  restart();
  emit columnsChanged();
}

void InboxGridRows::restart() {
  beginResetModel();
  roles_ = {};
  if (entries_) {
    const QHash<int, QByteArray> names = entries_->roleNames();
    // A search by value, as the hash maps numbers to names.
    const auto role = [&names](const char* name) { return names.key(name, -1); };
    roles_ = {role("entryId"), role("path"),   role("fileName"), role("sizeText"),
              role("isImage"), role("unread"), role("selected")};
  }
  rows_ = entries_ ? rowsFor(entries_->rowCount()) : 0;
  ++revision_;
  endResetModel();
}

// With 3 columns, going from 9 entries to 10 by an insertion at 0 adds row 3 and reports rows 0 to
// 2. Going from 7 to 6 by removing entry 6 drops row 2; `firstRow` is then 2, not below `kept`,
// and nothing is reported.
void InboxGridRows::follow(int from) {
  const int rows = rowsFor(entries_ ? entries_->rowCount() : 0);
  // Rows added are read anew anyway.
  const int kept = std::min(rows, rows_);
  if (rows > rows_) {
    beginInsertRows(QModelIndex(), rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    beginRemoveRows(QModelIndex(), rows, rows_ - 1);
    rows_ = rows;
    endRemoveRows();
  }
  const int firstRow = from / columns_;
  if (firstRow < kept) report(firstRow, kept - 1);
}

void InboxGridRows::entriesChangedAt(const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
  if (first.parent().isValid() || rows_ == 0) return;
  const int shown[] = {roles_.entryId, roles_.path,   roles_.fileName, roles_.sizeText,
                       roles_.isImage, roles_.unread, roles_.selected};
  // An empty role list means in Qt that anything may have changed.
  const bool seen = roles.isEmpty() || std::any_of(std::begin(shown), std::end(shown), [&roles](int role) {
                      return role >= 0 && roles.contains(role);
                    });
  if (!seen) return;
  report(std::min(first.row() / columns_, rows_ - 1), std::min(last.row() / columns_, rows_ - 1));
}

void InboxGridRows::report(int firstRow, int lastRow) {
  // Raised before the signal, so a view that reads the role in response gets the new number.
  ++revision_;
  emit dataChanged(index(firstRow), index(lastRow), {RevisionRole});
}

}  // namespace pelmora
