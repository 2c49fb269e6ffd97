#include "ui/send/device_tile_list_model.h"

#include <QSet>

namespace pelmora {

int DeviceTileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant DeviceTileListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const DeviceTileRow& row = rows_[std::size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case NameRole: return row.name;
    case KeyRole: return row.key;
    case FingerprintRole: return row.fingerprint;
    case IpRole: return row.ip;
    case SubtitleRole: return row.subtitle;
    case GlyphRole: return row.glyph;
    case PairedRole: return row.paired;
    case TransferringRole: return row.transferring;
    case FractionRole: return row.fraction;
    case FileCountTextRole: return row.fileCountText;
    case PercentTextRole: return row.percentText;
    case RemainingTextRole: return row.remainingText;
    case BytesTextRole: return row.bytesText;
    default: return {};
  }
}

QHash<int, QByteArray> DeviceTileListModel::roleNames() const {
  return {
      {KeyRole, "key"},
      {FingerprintRole, "fingerprint"},
      {IpRole, "ip"},
      {NameRole, "name"},
      {SubtitleRole, "subtitle"},
      {GlyphRole, "glyph"},
      {PairedRole, "paired"},
      {TransferringRole, "transferring"},
      {FractionRole, "fraction"},
      {FileCountTextRole, "fileCountText"},
      {PercentTextRole, "percentText"},
      {RemainingTextRole, "remainingText"},
      {BytesTextRole, "bytesText"},
  };
}

int DeviceTileListModel::indexOf(const QString& key, int from) const {
  for (int i = from; i < int(rows_.size()); ++i) {
    if (rows_[std::size_t(i)].key == key) return i;
  }
  return -1;
}

void DeviceTileListModel::setRows(std::vector<DeviceTileRow> next) {
  const int before = rowCount();
  QSet<QString> nextKeys;
  for (const DeviceTileRow& row : next) nextKeys.insert(row.key);
  for (int i = int(rows_.size()) - 1; i >= 0; --i) {
    if (nextKeys.contains(rows_[std::size_t(i)].key)) continue;
    beginRemoveRows({}, i, i);
    rows_.erase(rows_.begin() + i);
    endRemoveRows();
  }
  for (int i = 0; i < int(next.size()); ++i) {
    DeviceTileRow& wanted = next[std::size_t(i)];
    const int at = indexOf(wanted.key, i);
    if (at < 0) {
      beginInsertRows({}, i, i);
      rows_.insert(rows_.begin() + i, std::move(wanted));
      endInsertRows();
      continue;
    }
    if (at != i) {
      beginMoveRows({}, at, at, {}, i);
      DeviceTileRow moved = std::move(rows_[std::size_t(at)]);
      rows_.erase(rows_.begin() + at);
      rows_.insert(rows_.begin() + i, std::move(moved));
      endMoveRows();
    }
    if (!(rows_[std::size_t(i)] == wanted)) {
      rows_[std::size_t(i)] = std::move(wanted);
      emit dataChanged(index(i), index(i));
    }
  }
  if (rowCount() != before) emit countChanged();
}

}  // namespace pelmora
