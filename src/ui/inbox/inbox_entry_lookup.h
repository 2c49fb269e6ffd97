#pragma once

#include "transfer/history/history_entry.h"
#include "transfer/history/history_list.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace pelmora {

// The entry with this id as the history holds it now; the history is searched where it
// stands, never copied (it may hold tens of thousands of entries).
std::optional<HistoryEntry> findHistoryEntry(const HistoryList& history, const QString& id);
// The entries with these ids, in the order of `ids`; ids no entry has are skipped.
std::vector<HistoryEntry> findHistoryEntries(const HistoryList& history, const QStringList& ids);

}  // namespace pelmora
