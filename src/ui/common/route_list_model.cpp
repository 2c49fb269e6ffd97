/*
 * Holds the open routes as rows that a view shows through roles. Callers name a route by its id,
 * because row positions shift when a lower route is removed. Closing takes two steps: markClosing
 * flags the row and tells the view, and remove later takes it out. Structural changes are made
 * between the begin and end calls that Qt's models require.
 */
#include "ui/common/route_list_model.h"

#include <utility>

namespace pelmora {

int RouteListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RouteListModel::data(const QModelIndex& index, int role) const {
  // Rejects an invalid or out-of-range index, and one with a parent as the list is flat, before
  // the row is used to index the vector.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case RouteIdRole: return row.id;
    case KindRole: return row.kind;
    case SourceUrlRole: return row.url;
    // The component is held weakly, so this gives a null pointer once it has been deleted
    // elsewhere.
    case SourceComponentRole: return QVariant::fromValue(row.component.data());
    case PropertiesRole: return row.properties;
    case TransitionRole: return row.transition;
    case ClosingRole: return row.closing;
    default: return {};
  }
}

QHash<int, QByteArray> RouteListModel::roleNames() const {
  return {{RouteIdRole, "routeId"},       {KindRole, "kind"},
          {SourceUrlRole, "sourceUrl"},   {SourceComponentRole, "sourceComponent"},
          {PropertiesRole, "routeProperties"}, {TransitionRole, "transition"},
          {ClosingRole, "closing"}};
}

void RouteListModel::append(Row row) {
  // The new row goes at the end, which is the top of the stack.
  const int at = static_cast<int>(rows_.size());
  beginInsertRows(QModelIndex(), at, at);
  rows_.push_back(std::move(row));
  endInsertRows();
}

void RouteListModel::markClosing(int id) {
  const int at = indexOfId(id);
  // An unknown id or a route already closing is ignored, so repeated calls notify the view once.
  if (at < 0 || rows_[static_cast<std::size_t>(at)].closing) return;
  rows_[static_cast<std::size_t>(at)].closing = true;
  const QModelIndex changed = index(at, 0);
  // Naming the role lets the view update this value alone, leaving the other bindings of the row
  // untouched.
  emit dataChanged(changed, changed, {ClosingRole});
}

void RouteListModel::setViewModel(int id, std::shared_ptr<QObject> model) {
  const int at = indexOfId(id);
  // No role exposes the view model, so no dataChanged is needed. For an unknown id the pointer is
  // not stored, and this call's share of it ends on return.
  if (at >= 0) rows_[static_cast<std::size_t>(at)].viewModel = std::move(model);
}

// A row's view model is let go only after endRemoveRows, once the view has let go of
// its item: the view's bindings never see the model vanish.
void RouteListModel::remove(int id) {
  const int at = indexOfId(id);
  if (at < 0) return;
  beginRemoveRows(QModelIndex(), at, at);
  // Moved into a local that lives until the function returns, which is what delays the release
  // past endRemoveRows.
  const Row gone = std::move(rows_[static_cast<std::size_t>(at)]);
  rows_.erase(rows_.begin() + at);
  endRemoveRows();
}

void RouteListModel::clear() {
  if (rows_.empty()) return;
  beginRemoveRows(QModelIndex(), 0, static_cast<int>(rows_.size()) - 1);
  // The exchange empties rows_ before endRemoveRows, so the view then counts zero rows, while
  // `gone` still keeps the view models alive.
  const std::vector<Row> gone = std::exchange(rows_, {});
  endRemoveRows();
}

int RouteListModel::indexOfId(int id) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id == id) return static_cast<int>(i);
  }
  // Callers take -1 as not found and must test for it before indexing.
  return -1;
}

}  // namespace pelmora
