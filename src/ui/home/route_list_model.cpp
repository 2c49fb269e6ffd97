#include "ui/home/route_list_model.h"

namespace pelmora {

int RouteListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RouteListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case RouteIdRole: return row.id;
    case KindRole: return row.kind;
    case SourceUrlRole: return row.url;
    case SourceComponentRole: return QVariant::fromValue(row.component.data());
    case PropertiesRole: return row.properties;
    case TransitionRole: return row.transition;
    default: return {};
  }
}

QHash<int, QByteArray> RouteListModel::roleNames() const {
  return {{RouteIdRole, "routeId"},       {KindRole, "kind"},
          {SourceUrlRole, "sourceUrl"},   {SourceComponentRole, "sourceComponent"},
          {PropertiesRole, "routeProperties"}, {TransitionRole, "transition"}};
}

void RouteListModel::append(Row row) {
  const int at = static_cast<int>(rows_.size());
  beginInsertRows(QModelIndex(), at, at);
  rows_.push_back(std::move(row));
  endInsertRows();
}

void RouteListModel::truncateAt(int id) {
  const int at = indexOfId(id);
  if (at < 0) return;
  beginRemoveRows(QModelIndex(), at, static_cast<int>(rows_.size()) - 1);
  rows_.erase(rows_.begin() + at, rows_.end());
  endRemoveRows();
}

void RouteListModel::remove(int id) {
  const int at = indexOfId(id);
  if (at < 0) return;
  beginRemoveRows(QModelIndex(), at, at);
  rows_.erase(rows_.begin() + at);
  endRemoveRows();
}

int RouteListModel::indexOfId(int id) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace pelmora
