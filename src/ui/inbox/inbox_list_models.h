#pragma once

#include "transfer/history/history_list.h"
#include "ui/common/keyed_list_model.h"
#include "ui/inbox/inbox_groups.h"

#include <QHash>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace pelmora {

// What an entry's row shows beyond the entry: the file on disk and whether it is
// selected, asked for when the row is shown.
struct InboxEntryLook {
  std::function<QString(const HistoryEntry&)> pathOf;
  std::function<bool(const QString& id)> isSelected;
};

// The entries the inbox shows, in history order. The rows are the history itself (or one
// sender's part of it), so a file more is one insertion however many entries are shown;
// the texts of a row are made when the row is read.
class InboxEntriesModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The inbox model owns its entries")

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    FileNameRole,
    FileTypeRole,
    FileSizeRole,
    TimestampRole,
    UnreadRole,
    SelectedRole,
    DeviceNameRole,
    PathRole,
    FileUrlRole,
    SubtitleRole,
    IsImageRole,
    SizeTextRole,
  };
  Q_ENUM(Role)

  explicit InboxEntriesModel(InboxEntryLook look, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const HistoryList& shown() const { return shown_; }

  // The history took `step`: rows of entries that went are removed, the entries added
  // that `filter` shows are inserted at the top. `next` is the whole history after it.
  // Yields the ids of the rows taken out.
  QStringList applyStep(const HistoryListStep& step, const InboxFilter& filter, const HistoryList& next);
  // Shows `visible`: rows that are gone are removed, new ones at the top inserted, rows
  // whose entry changed reported; any other change (another filter) starts anew. Yields
  // the ids of the rows taken out.
  QStringList show(const HistoryList& visible);
  // The names rows show for their sender (by `inboxGroupKey`), none at all while one
  // sender's entries are shown. Rows whose name changes are reported.
  void setDeviceNames(std::optional<QHash<QString, QString>> names);
  // Reports the rows whose entries `test` picks as changed in `roles` (all for none).
  void refreshRows(const std::function<bool(const HistoryEntry&)>& test, const QList<int>& roles = {});

 private:
  std::optional<QString> deviceNameOf(const HistoryEntry& entry) const;
  // Reports runs of neighbouring rows in one signal each.
  void reportRows(const std::vector<int>& rows, const QList<int>& roles);

  InboxEntryLook look_;
  HistoryList shown_;
  std::optional<QHash<QString, QString>> deviceNames_;
};

struct InboxGroupRow {
  InboxDeviceGroup group;
  bool selected = false;

  friend bool operator==(const InboxGroupRow&, const InboxGroupRow&) = default;
};

// A group's key among the chips and the rows' device names: the entries without a
// sender have the empty key.
QString inboxGroupKey(const std::optional<QString>& fingerprint);

// The device chips, in group order.
class InboxGroupsModel : public KeyedListModel<InboxGroupRow> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The inbox model owns its groups")

 public:
  enum Role {
    NameRole = Qt::UserRole + 1,
    FingerprintRole,
    DeviceTypeRole,  // DeviceType index, -1 for a sender that is not paired
    UnreadCountRole,
    SelectedRole,
    GlyphRole,  // the paired device's type; none for other senders
  };
  Q_ENUM(Role)

  explicit InboxGroupsModel(QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setRows(std::vector<InboxGroupRow> rows) { applyRows(std::move(rows)); }
};

}  // namespace pelmora
