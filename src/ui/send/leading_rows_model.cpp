#include "ui/send/leading_rows_model.h"

#include <algorithm>

namespace pelmora {

LeadingRowsModel::LeadingRowsModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void LeadingRowsModel::setSource(QAbstractItemModel* source) {
  if (source == sourceModel()) return;
  for (const QMetaObject::Connection& connection : std::as_const(connections_)) disconnect(connection);
  connections_.clear();
  setSourceModel(source);
  if (source) {
    // Rows that come or go before the limit move others across it; the proxy's own
    // handling looks only at the rows that came.
    const auto recount = [this] { invalidateFilter(); };
    connections_ << connect(source, &QAbstractItemModel::rowsInserted, this, recount)
                 << connect(source, &QAbstractItemModel::rowsRemoved, this, recount)
                 << connect(source, &QAbstractItemModel::rowsMoved, this, recount);
  }
  emit sourceChanged();
}

void LeadingRowsModel::setLimit(int limit) {
  limit = std::max(0, limit);
  if (limit == limit_) return;
  limit_ = limit;
  invalidateFilter();
  emit limitChanged();
}

bool LeadingRowsModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  return !sourceParent.isValid() && sourceRow < limit_;
}

}  // namespace pelmora
