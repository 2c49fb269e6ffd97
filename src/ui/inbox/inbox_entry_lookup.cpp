#include "ui/inbox/inbox_entry_lookup.h"

#include <algorithm>

namespace pelmora {

std::optional<HistoryEntry> findHistoryEntry(const HistoryList& history, const QString& id) {
  const auto found = std::find_if(history.begin(), history.end(), [&](const HistoryEntry& e) { return e.id == id; });
  if (found == history.end()) return std::nullopt;
  return *found;
}

std::vector<HistoryEntry> findHistoryEntries(const HistoryList& history, const QStringList& ids) {
  std::vector<HistoryEntry> entries;
  for (const QString& id : ids) {
    if (std::optional<HistoryEntry> entry = findHistoryEntry(history, id)) entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace pelmora
