#pragma once

#include "core/models/device_type.h"
#include "core/models/favorite_device.h"
#include "transfer/history/history_list.h"
#include "transfer/history/history_tally.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace pelmora {

// One chip of the inbox's device filter: the entries of one sender, or (no fingerprint)
// the files that came from this device itself.
struct InboxDeviceGroup {
  std::optional<QString> fingerprint;
  QString name;
  std::optional<DeviceType> deviceType;  // none for a sender that is not paired
  int unreadCount = 0;

  friend bool operator==(const InboxDeviceGroup&, const InboxDeviceGroup&) = default;
};

// The groups of a history (as counted by sender), newest sender first, then reordered so
// that paired senders lead in the user's order of paired devices; the entries without a
// sender form the last group. `deviceTypeNames` are the catalogue's names by DeviceType
// index: an unnamed sender is "Unknown", the own group "This Device".
std::vector<InboxDeviceGroup> inboxGroups(const HistoryTally& history,
                                          const std::vector<FavoriteDevice>& favorites, DeviceType thisDeviceType,
                                          const QStringList& deviceTypeNames);

// The device the user chose last, kept by fingerprint so that it stays chosen when the
// chips reorder, and kept apart from the view so that it outlives it.
struct InboxFilterMemory {
  static constexpr int consumed = -2;
  static constexpr int allDevices = -1;

  int index = allDevices;
  std::optional<QString> fingerprint;

  // The group to show now (-1: all devices). A remembered device without a group, the
  // all-devices choice and the single group chosen on its own use the memory up.
  int resolve(const std::vector<InboxDeviceGroup>& groups);
  // The user picked `index` (-1: all devices) among `groups`.
  void remember(const std::vector<InboxDeviceGroup>& groups, int index);
};

// Which entries the selected group shows: all of them for -1 or a single group, else
// those of one sender (none: the entries without one).
struct InboxFilter {
  bool all = true;
  std::optional<QString> fingerprint;

  static InboxFilter of(const std::vector<InboxDeviceGroup>& groups, int selectedIndex);
  bool shows(const HistoryEntry& entry) const { return all || entry.fingerprint == fingerprint; }

  friend bool operator==(const InboxFilter&, const InboxFilter&) = default;
};

// The entries shown for the selected group, in history order; all of them for -1 or a
// single group.
HistoryList inboxVisibleEntries(const HistoryList& history, const std::vector<InboxDeviceGroup>& groups,
                                int selectedIndex);

int inboxTotalUnread(const std::vector<InboxDeviceGroup>& groups);

}  // namespace pelmora
