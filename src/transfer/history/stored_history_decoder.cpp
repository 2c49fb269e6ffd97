/*
 * Turns the stored text of one history entry into a HistoryEntry, first by a single forward pass
 * over the characters and, when that pass meets something it does not handle, by the record codec.
 * The pass may give up with the entry half filled, which does no harm because the codec's result
 * then replaces the whole entry. On both paths the fingerprint and alias go through a small cache
 * kept between calls, so entries decoded one after another by the same decoder can share those
 * strings.
 */
#include "transfer/history/stored_history_decoder.h"

#include "core/persistence/json_text_list.h"

#include <array>
#include <cstring>

namespace pelmora {

namespace {

// Most histories come from a few senders; a longer memory finds nothing more to share.
constexpr std::size_t rememberedSenderTexts = 8;

// The values double as bit positions in the mask of keys already seen, so `unknown` stays last and
// never gets a bit.
enum class Key { id, fileName, fileType, fileSize, timestamp, fingerprint, alias, unread, unknown };

Key keyOf(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, Key>, 8> keys{{
      {"id", Key::id},
      {"fileName", Key::fileName},
      {"fileType", Key::fileType},
      {"fileSize", Key::fileSize},
      {"timestamp", Key::timestamp},
      {"fingerprint", Key::fingerprint},
      {"alias", Key::alias},
      {"unread", Key::unread},
  }};
  for (const auto& [text, key] : keys) {
    if (text == name) return key;
  }
  return Key::unknown;
}

bool literal(const char*& at, const char* end, std::string_view word) {
  // The length is compared first, so memcmp never reads past `end`; on a mismatch `at` stays where
  // it was.
  if (std::size_t(end - at) < word.size() || std::memcmp(at, word.data(), word.size()) != 0) return false;
  at += word.size();
  return true;
}

// A whole number as JSON writes one (no fraction, no exponent) that surely fits.
bool wholeNumber(const char*& at, const char* end, qint64& value) {
  const bool negative = at != end && *at == '-';
  const char* digits = negative ? at + 1 : at;
  const char* p = digits;
  while (p != end && *p >= '0' && *p <= '9') ++p;
  const std::ptrdiff_t count = p - digits;
  // A leading zero before more digits is no JSON number; 18 digits always fit.
  if (count == 0 || count > 18 || (digits[0] == '0' && count > 1)) return false;
  // "12.5" and "1e3" are refused here with `at` and `value` untouched, which sends the text to the
  // codec.
  if (p != end && (*p == '.' || *p == 'e' || *p == 'E')) return false;
  // At most 18 digits get here, so the magnitude stays below 10^18 and neither the sum nor the
  // negation can overflow.
  qint64 magnitude = 0;
  for (const char* d = digits; d != p; ++d) magnitude = magnitude * 10 + (*d - '0');
  value = negative ? -magnitude : magnitude;
  at = p;
  return true;
}

// A name's position in the table becomes the enum value, so the table must keep the enumerators'
// order; a name that is not in it gets the traits' fallback.
std::optional<FileType> fileTypeNamed(std::string_view name) {
  const auto& names = EnumTraits<FileType>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (name == names[i]) return FileType(i);
  }
  return EnumTraits<FileType>::fallback;
}

QString qstringOf(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

}  // namespace

HistoryEntry StoredHistoryDecoder::decode(std::string_view text) {
  HistoryEntry entry;
  if (decodeWrittenForm(text, entry)) return entry;
  entry = fromJsonUtf8<HistoryEntry>(text);
  shareSenderTexts(entry);
  return entry;
}

// False for anything but a flat object of texts, whole numbers, booleans and nulls with
// every required key once: the codec then decides, and names the failure if there is one.
bool StoredHistoryDecoder::decodeWrittenForm(std::string_view text, HistoryEntry& entry) {
  const char* at = text.data();
  const char* end = at + text.size();
  at = skipJsonSpace(at, end);
  if (at == end || *at != '{') return false;
  ++at;
  unsigned seen = 0;
  std::string key;
  while (true) {
    at = skipJsonSpace(at, end);
    key.clear();
    if (!scanJsonString(at, end, &key)) return false;
    at = skipJsonSpace(at, end);
    if (at == end || *at != ':') return false;
    ++at;
    at = skipJsonSpace(at, end);
    if (at == end) return false;
    const Key field = keyOf(key);
    if (field != Key::unknown) {
      // For example `fileSize` is 3 and takes bit 8; unknown keys are not tracked and may repeat.
      const unsigned bit = 1u << unsigned(field);
      // A repeated key: the codec's rule (the last value) stays the codec's.
      if (seen & bit) return false;
      seen |= bit;
    }
    // The first character settles the kind of value. A known key with the wrong kind ends the
    // pass, while an unknown key's plain value is scanned to move past it and then dropped.
    const char first = *at;
    if (first == '"') {
      scratch_.clear();
      if (!scanJsonString(at, end, &scratch_)) return false;
      switch (field) {
        case Key::id: entry.id = qstringOf(scratch_); break;
        case Key::fileName: entry.fileName = qstringOf(scratch_); break;
        case Key::fileType: entry.fileType = *fileTypeNamed(scratch_); break;
        case Key::timestamp: {
          std::optional<QDateTime> timestamp = codec::parseWrittenUtcForm(scratch_);
          if (!timestamp) return false;
          entry.timestamp = *timestamp;
          break;
        }
        case Key::fingerprint: entry.fingerprint = senderText(scratch_); break;
        case Key::alias: entry.alias = senderText(scratch_); break;
        case Key::unknown: break;
        default: return false;
      }
    } else if (first == 't' || first == 'f') {
      const bool value = first == 't';
      if (!literal(at, end, value ? "true" : "false")) return false;
      if (field == Key::unread) {
        entry.unread = value;
      } else if (field != Key::unknown) {
        return false;
      }
    } else if (first == 'n') {
      if (!literal(at, end, "null")) return false;
      switch (field) {
        case Key::fingerprint: entry.fingerprint.reset(); break;
        case Key::alias: entry.alias.reset(); break;
        // A null `unread` reads as true, whereas a null under a required key falls to the default
        // case and leaves the text to the codec.
        case Key::unread: entry.unread = true; break;
        case Key::unknown: break;
        default: return false;
      }
    } else if (first == '-' || (first >= '0' && first <= '9')) {
      qint64 number = 0;
      if (!wholeNumber(at, end, number)) return false;
      if (field == Key::fileSize) {
        entry.fileSize = number;
      } else if (field != Key::unknown) {
        return false;
      }
    } else {
      // Nested objects and arrays end the pass, even under an unknown key.
      return false;
    }
    at = skipJsonSpace(at, end);
    if (at == end) return false;
    if (*at == '}') {
      ++at;
      break;
    }
    if (*at != ',') return false;
    ++at;
  }
  at = skipJsonSpace(at, end);
  constexpr unsigned required = (1u << unsigned(Key::id)) | (1u << unsigned(Key::fileName)) |
                                (1u << unsigned(Key::fileType)) | (1u << unsigned(Key::fileSize)) |
                                (1u << unsigned(Key::timestamp));
  // The required keys hold bits 0 to 4, so the mask is 31. Fingerprint, alias and unread may be
  // absent and then keep the entry's defaults; anything but space after the closing brace fails.
  return at == end && (seen & required) == required;
}

QString StoredHistoryDecoder::senderText(std::string_view utf8) {
  for (std::size_t i = 0; i < senderTexts_.size(); ++i) {
    if (senderTexts_[i].first == utf8) {
      // A hit moves one place forward, so texts in frequent use drift away from the end, where
      // entries are dropped. A hit at index 3 changes places with index 2 and is returned from
      // there.
      if (i > 0) std::swap(senderTexts_[i], senderTexts_[i - 1]);
      return senderTexts_[i > 0 ? i - 1 : 0].second;
    }
  }
  // Dropping the last text before the insert keeps the cache at eight or fewer.
  if (senderTexts_.size() == rememberedSenderTexts) senderTexts_.pop_back();
  senderTexts_.insert(senderTexts_.begin(), {std::string(utf8), qstringOf(utf8)});
  return senderTexts_.front().second;
}

void StoredHistoryDecoder::shareSenderTexts(HistoryEntry& entry) {
  for (std::optional<QString>* text : {&entry.fingerprint, &entry.alias}) {
    // The cache is keyed by UTF-8 bytes, hence the conversion; an absent text stays absent.
    if (*text) *text = senderText(text->value().toStdString());
  }
}

}  // namespace pelmora
