/*
 * Builds the sender chips from the history's tally and the paired devices, and turns a chosen chip
 * into the entries it shows. `inboxGroups` makes the list, `resolve` finds the remembered choice
 * in it, and `InboxFilter::of` makes a test on fingerprints from the resulting index. An index is
 * valid just for the list it was worked out on, so the fingerprint is what carries a choice from
 * one rebuild to the next.
 */
#include "ui/inbox/inbox_groups.h"

#include <QHash>

#include <algorithm>

namespace pelmora {

namespace {

QString typeName(const QStringList& names, DeviceType type) {
  return names.value(static_cast<int>(type));
}

}  // namespace

std::vector<InboxDeviceGroup> inboxGroups(const HistoryTally& history,
                                          const std::vector<FavoriteDevice>& favorites, DeviceType thisDeviceType,
                                          const QStringList& deviceTypeNames) {
  QHash<QString, const FavoriteDevice*> paired;
  for (const FavoriteDevice& device : favorites) {
    // The first device wins where a fingerprint repeats. The pointers refer into `favorites`,
    // which must stay unchanged while they are used.
    if (!paired.contains(device.fingerprint)) paired.insert(device.fingerprint, &device);
  }

  std::vector<InboxDeviceGroup> groups;
  for (const HistorySender& sender : history.senders()) {
    InboxDeviceGroup group{sender.fingerprint, {}, std::nullopt, sender.unread};
    if (const FavoriteDevice* device = paired.value(sender.fingerprint)) {
      group.name = device->editedAlias.value_or(device->alias);
      group.deviceType = device->deviceType;
    } else {
      group.name = sender.newestAlias.value_or(typeName(deviceTypeNames, DeviceType::unknown));
    }
    groups.push_back(std::move(group));
  }

  // Paired senders first, in the user's order; everyone else keeps their order.
  std::vector<InboxDeviceGroup> ordered;
  // Marks groups already placed, so a repeated favorite adds nothing twice. Groups A, B, C with
  // favorites C, A come out as C, A, B.
  std::vector<bool> taken(groups.size(), false);
  for (const FavoriteDevice& device : favorites) {
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (!taken[i] && groups[i].fingerprint == device.fingerprint) {
        taken[i] = true;
        ordered.push_back(groups[i]);
        break;
      }
    }
  }
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (!taken[i]) ordered.push_back(groups[i]);
  }
  groups = std::move(ordered);

  // Added after the reordering, which keeps this group last.
  if (history.entriesWithoutSender() > 0) {
    groups.push_back(InboxDeviceGroup{std::nullopt, typeName(deviceTypeNames, DeviceType::thisDevice),
                                      thisDeviceType, history.unreadWithoutSender()});
  }
  return groups;
}

int InboxFilterMemory::resolve(const std::vector<InboxDeviceGroup>& groups) {
  int selected = index;
  // The stored index just tells that a device was chosen; its place is searched by fingerprint. A
  // device chosen at 2 that now leads the list resolves to 0. An absent fingerprint matches the
  // group without one.
  if (selected >= 0) {
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [&](const InboxDeviceGroup& g) { return g.fingerprint == fingerprint; });
    selected = found == groups.end() ? allDevices : static_cast<int>(found - groups.begin());
  }
  const int count = static_cast<int>(groups.size());
  // A single sender's chip stays chosen at every rebuild, not only the first.
  if (count == 1 && selected < 0) {
    *this = InboxFilterMemory{consumed, std::nullopt};
    return 0;
  }
  if (selected < 0 || selected >= count) {
    *this = InboxFilterMemory{consumed, std::nullopt};
    return allDevices;
  }
  // A remembered device that is the only group left also gets here, so its memory is kept for when
  // other senders return.
  return selected;
}

void InboxFilterMemory::remember(const std::vector<InboxDeviceGroup>& groups, int chosen) {
  const int count = static_cast<int>(groups.size());
  // With fewer than two groups there is nothing to choose between, so the choice is not kept.
  if (count < 2 || chosen < 0 || chosen >= count) {
    *this = InboxFilterMemory{allDevices, std::nullopt};
    return;
  }
  *this = InboxFilterMemory{chosen, groups[static_cast<std::size_t>(chosen)].fingerprint};
}

InboxFilter InboxFilter::of(const std::vector<InboxDeviceGroup>& groups, int selectedIndex) {
  if (groups.size() < 2 || selectedIndex < 0 || selectedIndex >= static_cast<int>(groups.size())) return {};
  return InboxFilter{false, groups[static_cast<std::size_t>(selectedIndex)].fingerprint};
}

HistoryList inboxVisibleEntries(const HistoryList& history, const std::vector<InboxDeviceGroup>& groups,
                                int selectedIndex) {
  const InboxFilter filter = InboxFilter::of(groups, selectedIndex);
  // The list is handed back as it is, without copying entries one by one.
  if (filter.all) return history;
  std::vector<HistoryEntry> visible;
  std::copy_if(history.begin(), history.end(), std::back_inserter(visible),
               [&](const HistoryEntry& entry) { return filter.shows(entry); });
  return HistoryList(visible);
}

int inboxTotalUnread(const std::vector<InboxDeviceGroup>& groups) {
  int total = 0;
  for (const InboxDeviceGroup& group : groups) total += group.unreadCount;
  return total;
}

}  // namespace pelmora
