#include "ui/inbox/inbox_list_models.h"

#include "ui/common/file_size_text.h"
#include "ui/send/device_tile_list_model.h"

#include <QUrl>

namespace pelmora {

InboxEntriesModel::InboxEntriesModel(QObject* parent)
    : KeyedListModel([](const InboxEntryRow& row) { return row.entry.id; }, parent) {}

QVariant InboxEntriesModel::data(const QModelIndex& index, int role) const {
  const InboxEntryRow* row = rowAt(index);
  if (!row) return {};
  switch (role) {
    case IdRole: return row->entry.id;
    case Qt::DisplayRole:
    case FileNameRole: return row->entry.fileName;
    case FileTypeRole: return static_cast<int>(row->entry.fileType);
    case FileSizeRole: return row->entry.fileSize;
    case TimestampRole: return row->entry.timestamp;
    case UnreadRole: return row->entry.unread;
    case SelectedRole: return row->selected;
    case DeviceNameRole: return row->deviceName;
    case PathRole: return row->path;
    case FileUrlRole: return QUrl::fromLocalFile(row->path);
    case SubtitleRole: return row->subtitle;
    case IsImageRole: return row->entry.fileType == FileType::image;
    case SizeTextRole: return formatFileSize(row->entry.fileSize);
    default: return {};
  }
}

QHash<int, QByteArray> InboxEntriesModel::roleNames() const {
  return {{IdRole, "entryId"},     {FileNameRole, "fileName"}, {FileTypeRole, "fileType"},
          {FileSizeRole, "fileSize"}, {TimestampRole, "timestamp"}, {UnreadRole, "unread"},
          {SelectedRole, "selected"}, {DeviceNameRole, "deviceName"}, {PathRole, "path"},
          {FileUrlRole, "fileUrl"},    {SubtitleRole, "subtitle"},
          {IsImageRole, "isImage"},    {SizeTextRole, "sizeText"}};
}

InboxGroupsModel::InboxGroupsModel(QObject* parent)
    : KeyedListModel([](const InboxGroupRow& row) { return row.group.fingerprint ? QLatin1Char(':') + *row.group.fingerprint : QString(); }, parent) {}

QVariant InboxGroupsModel::data(const QModelIndex& index, int role) const {
  const InboxGroupRow* row = rowAt(index);
  if (!row) return {};
  switch (role) {
    case Qt::DisplayRole:
    case NameRole: return row->group.name;
    case FingerprintRole: return row->group.fingerprint.value_or(QString());
    case DeviceTypeRole: return row->group.deviceType ? static_cast<int>(*row->group.deviceType) : -1;
    case UnreadCountRole: return row->group.unreadCount;
    case SelectedRole: return row->selected;
    case GlyphRole: return row->group.deviceType ? deviceTypeGlyph(*row->group.deviceType) : QString();
    default: return {};
  }
}

QHash<int, QByteArray> InboxGroupsModel::roleNames() const {
  return {{NameRole, "name"}, {FingerprintRole, "fingerprint"}, {DeviceTypeRole, "deviceType"},
          {UnreadCountRole, "unreadCount"}, {SelectedRole, "selected"},
          {GlyphRole, "glyph"}};
}

}  // namespace pelmora
