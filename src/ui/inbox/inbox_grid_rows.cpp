#include "ui/inbox/inbox_grid_rows.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

namespace pelmora {

InboxGridRows::InboxGridRows(QObject* parent) : QAbstractListModel(parent) {}

int InboxGridRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int InboxGridRows::rowsFor(int count) const { return count <= 0 ? 0 : (count + columns_ - 1) / columns_; }

QVariant InboxGridRows::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  if (role != CellsRole || !entries_) return {};
  const int first = index.row() * columns_;
  const int end = std::min(first + columns_, entries_->rowCount());
  QVariantList cells;
  cells.reserve(std::max(0, end - first));
  for (int entry = first; entry < end; ++entry) {
    const QModelIndex at = entries_->index(entry, 0);
    QVariantMap cell;
    for (const auto& [sourceRole, name] : picked_) cell.insert(name, entries_->data(at, sourceRole));
    cells.push_back(cell);
  }
  return cells;
}

QHash<int, QByteArray> InboxGridRows::roleNames() const { return {{CellsRole, "cells"}}; }

void InboxGridRows::setEntries(QAbstractItemModel* entries) {
  if (entries == entries_) return;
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

void InboxGridRows::setRoles(const QStringList& roles) {
  if (roles == roles_) return;
  roles_ = roles;
  restart();
  emit rolesChanged();
}

void InboxGridRows::restart() {
  beginResetModel();
  picked_.clear();
  if (entries_) {
    const QHash<int, QByteArray> names = entries_->roleNames();
    for (const QString& name : std::as_const(roles_)) {
      const int role = names.key(name.toUtf8(), -1);
      if (role >= 0) picked_.push_back({role, name});
    }
  }
  rows_ = entries_ ? rowsFor(entries_->rowCount()) : 0;
  endResetModel();
}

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
  if (firstRow < kept) emit dataChanged(index(firstRow), index(kept - 1), {CellsRole});
}

void InboxGridRows::entriesChangedAt(const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
  if (first.parent().isValid() || rows_ == 0) return;
  const bool shown = roles.isEmpty() || std::any_of(picked_.cbegin(), picked_.cend(), [&roles](const auto& pick) {
                       return roles.contains(pick.first);
                     });
  if (!shown) return;
  const int top = std::min(first.row() / columns_, rows_ - 1);
  const int bottom = std::min(last.row() / columns_, rows_ - 1);
  emit dataChanged(index(top), index(bottom), {CellsRole});
}

}  // namespace pelmora
