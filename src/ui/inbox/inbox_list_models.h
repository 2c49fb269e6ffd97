#pragma once

#include "transfer/history/history_entry.h"
#include "ui/inbox/inbox_groups.h"
#include "ui/inbox/keyed_list_model.h"

#include <QtQml/qqmlregistration.h>

namespace pelmora {

struct InboxEntryRow {
  HistoryEntry entry;
  QString path;        // the file on disk
  QString deviceName;  // the sender's chip name while all devices are shown
  QString subtitle;    // "[device • ]size • date time" in the current language
  bool selected = false;

  friend bool operator==(const InboxEntryRow&, const InboxEntryRow&) = default;
};

// The entries the inbox shows, in history order.
class InboxEntriesModel : public KeyedListModel<InboxEntryRow> {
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

  explicit InboxEntriesModel(QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setRows(std::vector<InboxEntryRow> rows) { applyRows(std::move(rows)); }
};

struct InboxGroupRow {
  InboxDeviceGroup group;
  bool selected = false;

  friend bool operator==(const InboxGroupRow&, const InboxGroupRow&) = default;
};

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
