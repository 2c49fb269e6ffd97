/*
 * Holds the inbox's two list models: the entries shown and the device chips. New history reaches
 * the entries either through `applyStep`, which plays a known step, or through `show`, which
 * compares the rows with a whole list and works out the removals, insertions and changes itself.
 * Both change `shown_` between the begin and end calls when the row count changes, and return the
 * ids they took out. Device names are kept beside the entries under `inboxGroupKey`, so a renamed
 * sender needs a report of its rows, not new entries.
 */
#include "ui/inbox/inbox_list_models.h"

#include "l10n/locale_settings.h"
#include "ui/common/device_type_glyph.h"
#include "ui/common/file_size_text.h"
#include "ui/common/history_entry_subtitle.h"

#include <QSet>
#include <QUrl>

#include <utility>

namespace pelmora {

InboxEntriesModel::InboxEntriesModel(InboxEntryLook look, QObject* parent)
    : QAbstractListModel(parent), look_(std::move(look)) {}

int InboxEntriesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant InboxEntriesModel::data(const QModelIndex& index, int role) const {
  // Past this check the row is within `shown_`, which is then indexed without a further test.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const HistoryEntry& entry = shown_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case IdRole: return entry.id;
    case Qt::DisplayRole:
    case FileNameRole: return entry.fileName;
    case FileTypeRole: return static_cast<int>(entry.fileType);
    case FileSizeRole: return entry.fileSize;
    case TimestampRole: return entry.timestamp;
    case UnreadRole: return entry.unread;
    // Without the callback no row counts as selected.
    case SelectedRole: return look_.isSelected && look_.isSelected(entry.id);
    case DeviceNameRole: return deviceNameOf(entry).value_or(QString());
    case PathRole: return look_.pathOf ? look_.pathOf(entry) : entry.fileName;
    case FileUrlRole: return QUrl::fromLocalFile(look_.pathOf ? look_.pathOf(entry) : entry.fileName);
    case SubtitleRole: return historyEntrySubtitle(entry, deviceNameOf(entry), currentAppLocale());
    case IsImageRole: return entry.fileType == FileType::image;
    case SizeTextRole: return formatFileSize(entry.fileSize);
    default: return {};
  }
}

// No name comes back both while names are switched off and when the sender has none in the table.
std::optional<QString> InboxEntriesModel::deviceNameOf(const HistoryEntry& entry) const {
  if (!deviceNames_) return std::nullopt;
  const auto found = deviceNames_->constFind(inboxGroupKey(entry.fingerprint));
  if (found == deviceNames_->constEnd()) return std::nullopt;
  return *found;
}

QStringList InboxEntriesModel::applyStep(const HistoryListStep& step, const InboxFilter& filter,
                                         const HistoryList& next) {
  QStringList gone;
  // The position is looked up for each entry in turn, because the removal before it may have
  // shifted the rows. Entries that the current filter does not show are not found and are skipped.
  for (const HistoryEntry& entry : step.removed) {
    const std::optional<std::size_t> at = shown_.indexOf(entry);
    if (!at) continue;
    beginRemoveRows(QModelIndex(), static_cast<int>(*at), static_cast<int>(*at));
    shown_.removeAt(*at);
    endRemoveRows();
    gone << entry.id;
  }
  // When everything is shown, the rows left plus these must add up to `next`: 5 left and 2 added
  // fit a history of 7. If they don't, `show` compares the lists instead, and its removed ids join
  // those already gathered.
  std::vector<HistoryEntry> added;
  for (const HistoryEntry& entry : step.added) {
    if (filter.shows(entry)) added.push_back(entry);
  }
  // The whole history is shown as the history's own version, which shares its storage.
  if (filter.all && shown_.size() + added.size() != next.size()) return gone + show(next);
  if (!added.empty()) {
    beginInsertRows(QModelIndex(), 0, static_cast<int>(added.size()) - 1);
    if (filter.all) {
      shown_ = next;
    } else {
      // Prepending runs from the back so that the order is kept: for c, d it puts d on top first,
      // then c above it.
      for (auto entry = added.rbegin(); entry != added.rend(); ++entry) shown_.prepend(*entry);
    }
    endInsertRows();
  } else if (filter.all) {
    shown_ = next;
  }
  return gone;
}

QStringList InboxEntriesModel::show(const HistoryList& visible) {
  // An empty list is handled apart: there is nothing to compare, and an insertion of no rows would
  // have a last row of -1.
  if (shown_.empty()) {
    if (visible.empty()) return {};
    beginInsertRows(QModelIndex(), 0, static_cast<int>(visible.size()) - 1);
    shown_ = visible;
    endInsertRows();
    return {};
  }
  QSet<QString> kept;
  kept.reserve(static_cast<qsizetype>(visible.size()));
  for (const HistoryEntry& entry : visible) kept.insert(entry.id);

  QStringList gone;
  // Runs from the bottom up, so a removal doesn't shift rows still to be checked. Neighbours go in
  // one removal: if b and c are gone from a, b, c, d, `last` is 2, `row` steps back to 1, and rows
  // 1 to 2 are taken out together.
  for (int row = rowCount() - 1; row >= 0; --row) {
    if (kept.contains(shown_[static_cast<std::size_t>(row)].id)) continue;
    const int last = row;
    while (row > 0 && !kept.contains(shown_[static_cast<std::size_t>(row - 1)].id)) --row;
    beginRemoveRows(QModelIndex(), row, last);
    for (int taken = row; taken <= last; ++taken) gone << shown_[static_cast<std::size_t>(taken)].id;
    shown_.removeAt(static_cast<std::size_t>(row), static_cast<std::size_t>(last - row + 1));
    endRemoveRows();
  }

  // What is left keeps its order below the new entries at the top, or the list starts anew.
  const std::size_t fresh = visible.size() >= shown_.size() ? visible.size() - shown_.size() : 0;
  // More rows left than `visible` has can only come from repeated ids, and leads to a reset.
  bool sameOrder = visible.size() >= shown_.size();
  std::vector<int> changed;
  for (std::size_t row = 0; sameOrder && row < shown_.size(); ++row) {
    const HistoryEntry& before = shown_[row];
    const HistoryEntry& after = visible[fresh + row];
    if (before.id != after.id) {
      sameOrder = false;
    } else if (!(before == after)) {
      // Stored as the position after the insertion, since the report goes out once the new rows
      // are in.
      changed.push_back(static_cast<int>(fresh + row));
    }
  }
  if (!sameOrder) {
    beginResetModel();
    shown_ = visible;
    endResetModel();
    return gone;
  }
  if (fresh > 0) {
    beginInsertRows(QModelIndex(), 0, static_cast<int>(fresh) - 1);
    shown_ = visible;
    endInsertRows();
  } else {
    shown_ = visible;
  }
  // Sent last, so that the reported numbers and the data behind them both belong to the new list.
  // Without a role list the whole row counts as changed.
  reportRows(changed, {});
  return gone;
}

void InboxEntriesModel::setDeviceNames(std::optional<QHash<QString, QString>> names) {
  if (names == deviceNames_) return;
  const std::optional<QHash<QString, QString>> before = std::exchange(deviceNames_, std::move(names));
  const QList<int> roles{DeviceNameRole, SubtitleRole};
  // Switching names on or off affects every row, so no comparison by sender is needed.
  if (before.has_value() != deviceNames_.has_value()) {
    refreshRows([](const HistoryEntry&) { return true; }, roles);
    return;
  }
  // A sender that only now has a name has no rows yet; one that lost it has none left.
  QSet<QString> renamed;
  for (auto name = before->constBegin(); name != before->constEnd(); ++name) {
    const auto now = deviceNames_->constFind(name.key());
    if (now != deviceNames_->constEnd() && *now != name.value()) renamed.insert(name.key());
  }
  if (renamed.isEmpty()) return;
  refreshRows([&renamed](const HistoryEntry& entry) { return renamed.contains(inboxGroupKey(entry.fingerprint)); },
              roles);
}

void InboxEntriesModel::refreshRows(const std::function<bool(const HistoryEntry&)>& test, const QList<int>& roles) {
  // The matches are gathered before a signal goes out, so the walk over `shown_` is over when
  // views react.
  std::vector<int> rows;
  for (std::size_t row = 0; row < shown_.size(); ++row) {
    if (test(shown_[row])) rows.push_back(static_cast<int>(row));
  }
  reportRows(rows, roles);
}

// Needs the rows in ascending order, as both callers build them. Rows 1, 2, 3, 7 give one signal
// for 1 to 3 and another for 7; an empty list gives none.
void InboxEntriesModel::reportRows(const std::vector<int>& rows, const QList<int>& roles) {
  for (std::size_t at = 0; at < rows.size();) {
    std::size_t end = at + 1;
    while (end < rows.size() && rows[end] == rows[end - 1] + 1) ++end;
    emit dataChanged(index(rows[at]), index(rows[end - 1]), roles);
    at = end;
  }
}

QHash<int, QByteArray> InboxEntriesModel::roleNames() const {
  return {{IdRole, "entryId"},     {FileNameRole, "fileName"}, {FileTypeRole, "fileType"},
          {FileSizeRole, "fileSize"}, {TimestampRole, "timestamp"}, {UnreadRole, "unread"},
          {SelectedRole, "selected"}, {DeviceNameRole, "deviceName"}, {PathRole, "path"},
          {FileUrlRole, "fileUrl"},    {SubtitleRole, "subtitle"},
          {IsImageRole, "isImage"},    {SizeTextRole, "sizeText"}};
}

// The colon keeps a fingerprint that is present, even an empty one, apart from a missing one.
QString inboxGroupKey(const std::optional<QString>& fingerprint) {
  return fingerprint ? QLatin1Char(':') + *fingerprint : QString();
}

// The key comes from the fingerprint alone, so a chip that is renamed, selected or moved keeps its
// identity.
InboxGroupsModel::InboxGroupsModel(QObject* parent)
    : KeyedListModel([](const InboxGroupRow& row) { return inboxGroupKey(row.group.fingerprint); }, parent) {}

QVariant InboxGroupsModel::data(const QModelIndex& index, int role) const {
  const InboxGroupRow* row = rowAt(index);
  if (!row) return {};
  switch (role) {
    case Qt::DisplayRole:
    case NameRole: return row->group.name;
    case FingerprintRole: return row->group.fingerprint.value_or(QString());
    // Told apart from a paired device by -1, because 0 and up are indices of the enum.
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
