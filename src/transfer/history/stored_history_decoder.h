#pragma once

#include "transfer/history/history_entry.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmora {

// Decodes the stored history's texts, one entry each, to exactly what the record codec
// makes of them. The form the program writes (a flat object of plain values) is read in
// one pass without building a JSON value; any other text goes to the codec. Entries from
// one sender share one copy of its fingerprint and alias.
class StoredHistoryDecoder {
 public:
  // Throws what fromJsonUtf8<HistoryEntry> throws for the same text.
  HistoryEntry decode(std::string_view text);

 private:
  bool decodeWrittenForm(std::string_view text, HistoryEntry& entry);
  QString senderText(std::string_view utf8);
  void shareSenderTexts(HistoryEntry& entry);

  // A string's value, reused from text to text.
  std::string scratch_;
  // The last few distinct sender texts, newest first.
  std::vector<std::pair<std::string, QString>> senderTexts_;
};

}  // namespace pelmora
