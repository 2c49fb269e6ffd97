#pragma once

#include "transfer/history/history_entry.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace pelmora {

// The entry with this id as the history holds it now.
std::optional<HistoryEntry> findHistoryEntry(const std::vector<HistoryEntry>& history, const QString& id);
// The entries with these ids, in the order of `ids`; ids no entry has are skipped.
std::vector<HistoryEntry> findHistoryEntries(const std::vector<HistoryEntry>& history, const QStringList& ids);

}  // namespace pelmora
