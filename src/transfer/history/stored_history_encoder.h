#pragma once

#include "transfer/history/history_entry.h"

#include <string>

namespace pelmora {

// An entry as the store keeps it: the same text, byte for byte, as the record codec
// writes (keys in field order, every key present, the JSON writer's escapes), written
// straight into `out` without building a JSON value. Saving a long history writes
// every entry, and building a value each cost more than the rest of the write.
void appendStoredHistoryText(const HistoryEntry& entry, std::string& out);

}  // namespace pelmora
