#include "ui/send/leading_rows_model.h"

#include <algorithm>
#include <limits>

namespace pelmora {

LeadingRowsModel::LeadingRowsModel(QObject* parent) : QAbstractListModel(parent) {}

void LeadingRowsModel::setSource(QAbstractItemModel* source) {
  if (source == source_) return;
  beginResetModel();
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source) {
    connect(source, &QAbstractItemModel::rowsInserted, this, &LeadingRowsModel::sourceRowsInserted);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &LeadingRowsModel::sourceRowsRemoved);
    connect(source, &QAbstractItemModel::rowsMoved, this, &LeadingRowsModel::sourceRowsMoved);
    connect(source, &QAbstractItemModel::dataChanged, this, &LeadingRowsModel::sourceDataChanged);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
      shown_ = wantedRows();
      endResetModel();
    });
    connect(source, &QAbstractItemModel::layoutChanged, this, [this] { shownChangedFrom(0); });
    // Gone with its rows: the pointer is already null here, so none are wanted.
    connect(source, &QObject::destroyed, this, [this] {
      beginResetModel();
      shown_ = wantedRows();
      endResetModel();
    });
  }
  shown_ = wantedRows();
  endResetModel();
  emit sourceChanged();
}

void LeadingRowsModel::setLimit(int limit) {
  limit = std::max(0, limit);
  if (limit == limit_) return;
  limit_ = limit;
  if (shown_ > limit_) {
    beginRemoveRows({}, limit_, shown_ - 1);
    shown_ = limit_;
    endRemoveRows();
  }
  refill();
  emit limitChanged();
}

int LeadingRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

QVariant LeadingRowsModel::data(const QModelIndex& index, int role) const {
  if (!source_ || !index.isValid() || index.row() >= shown_) return {};
  const int row = index.row() >= shiftFrom_ ? index.row() + shiftBy_ : index.row();
  return source_->index(row, 0).data(role);
}

QHash<int, QByteArray> LeadingRowsModel::roleNames() const {
  return source_ ? source_->roleNames() : QAbstractListModel::roleNames();
}

int LeadingRowsModel::wantedRows() const { return std::min(limit_, source_ ? source_->rowCount() : 0); }

void LeadingRowsModel::refill() {
  const int wanted = wantedRows();
  if (wanted <= shown_) return;
  beginInsertRows({}, shown_, wanted - 1);
  shown_ = wanted;
  endInsertRows();
}

void LeadingRowsModel::sourceRowsInserted(const QModelIndex& parent, int first, int last) {
  if (parent.isValid() || first >= limit_) return;
  // The rows that come within the limit push as many shown ones out at its end.
  const int entering = std::min(last - first + 1, limit_ - first);
  const int leaving = std::max(0, shown_ + entering - limit_);
  // The source holds its new rows already; until they are told, the rows read as before.
  shiftFrom_ = first;
  shiftBy_ = last - first + 1;
  if (leaving > 0) {
    beginRemoveRows({}, shown_ - leaving, shown_ - 1);
    shown_ -= leaving;
    endRemoveRows();
  }
  beginInsertRows({}, first, first + entering - 1);
  readAsSource();
  shown_ += entering;
  endInsertRows();
}

void LeadingRowsModel::sourceRowsRemoved(const QModelIndex& parent, int first, int last) {
  if (parent.isValid() || first >= shown_) return;
  // The shown rows that went; the ones after them come up from beyond the limit.
  const int gone = std::min(last, shown_ - 1) - first + 1;
  shiftFrom_ = first;
  shiftBy_ = -(last - first + 1);
  beginRemoveRows({}, first, first + gone - 1);
  readAsSource();
  shown_ -= gone;
  endRemoveRows();
  refill();
}

void LeadingRowsModel::sourceRowsMoved(const QModelIndex& parent, int start, int, const QModelIndex& destination,
                                       int row) {
  if (parent.isValid() || destination.isValid()) return;
  shownChangedFrom(std::min(start, row));
}

void LeadingRowsModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                         const QList<int>& roles) {
  if (topLeft.parent().isValid() || topLeft.row() >= shown_) return;
  emit dataChanged(index(topLeft.row()), index(std::min(bottomRight.row(), shown_ - 1)), roles);
}

void LeadingRowsModel::readAsSource() {
  shiftFrom_ = std::numeric_limits<int>::max();
  shiftBy_ = 0;
}

void LeadingRowsModel::shownChangedFrom(int first) {
  if (first < shown_) emit dataChanged(index(first), index(shown_ - 1));
}

}  // namespace pelmora
