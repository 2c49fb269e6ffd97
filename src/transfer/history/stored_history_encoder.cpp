/*
 * Builds the stored JSON text of one history entry by appending its pieces to a string the caller
 * owns, so whatever that string already holds stays in front. Texts are escaped directly into its
 * buffer, and times are split into calendar fields with integer arithmetic. The order of the
 * appends is the order of the keys.
 */
#include "transfer/history/stored_history_encoder.h"

#include "core/models/json_codec.h"
#include "core/persistence/json_text_list.h"

#include <array>
#include <cstdint>

namespace pelmora {

namespace {

void appendJsonString(std::string_view utf8, std::string& out) {
  const std::size_t start = out.size();
  // The string first grows to the largest size the escaped text can need, then shrinks to where
  // the writer stopped. The write pointer must be taken after this resize, which may move the
  // buffer.
  out.resize(start + maxJsonStringSize(utf8.size()));
  out.resize(std::size_t(writeJsonString(utf8, out.data() + start) - out.data()));
}

void appendText(const QString& text, std::string& out) {
  // QString's UTF-8 is always well formed (a lone surrogate becomes a replacement), as
  // the codec's own conversion makes it.
  const QByteArray utf8 = text.toUtf8();
  appendJsonString(std::string_view(utf8.constData(), std::size_t(utf8.size())), out);
}

// Digits are gathered lowest first and appended in reverse, so 7 with width 3 gives "007". The
// width pads but never cuts, and the value must not be negative.
void appendDigits(std::int64_t value, int width, std::string& out) {
  std::array<char, 20> digits{};
  int count = 0;
  do {
    digits[std::size_t(count++)] = char('0' + value % 10);
    value /= 10;
  } while (value > 0 || count < width);
  while (count > 0) out += digits[std::size_t(--count)];
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
  // Counting from 1 March of year 0 puts the leap day at the end of a year. Day 0 becomes 719468:
  // era 4, year 369 of it, day 306, shifted month 10, hence 1 January 1970.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
  day = int(dayOfYear - (153 * shifted + 2) / 5 + 1);
  month = int(shifted < 10 ? shifted + 3 : shifted - 9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// "yyyy-MM-ddTHH:mm:ss.zzzZ" in UTC, as the codec writes a time; years beyond four
// digits and invalid times go through the codec itself.
void appendTimestamp(const QDateTime& time, std::string& out) {
  if (time.isValid()) {
    constexpr std::int64_t msPerDay = 86'400'000;
    const std::int64_t ms = time.toMSecsSinceEpoch();
    // Division rounds toward zero, so times before 1970 need the shift to land on the earlier day:
    // -1 ms gives day -1 and 86,399,999 ms within it, or 23:59:59.999.
    const std::int64_t days = (ms >= 0 ? ms : ms - (msPerDay - 1)) / msPerDay;
    const std::int64_t inDay = ms - days * msPerDay;
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, year, month, day);
    if (year >= 1 && year <= 9999) {
      out += '"';
      appendDigits(year, 4, out);
      out += '-';
      appendDigits(month, 2, out);
      out += '-';
      appendDigits(day, 2, out);
      out += 'T';
      appendDigits(inDay / 3'600'000, 2, out);
      out += ':';
      appendDigits(inDay / 60'000 % 60, 2, out);
      out += ':';
      appendDigits(inDay / 1000 % 60, 2, out);
      out += '.';
      appendDigits(inDay % 1000, 3, out);
      out += "Z\"";
      return;
    }
  }
  out += codec::ValueCodec<QDateTime>::encode(time).dump();
}

void appendOptionalText(const std::optional<QString>& text, std::string& out) {
  if (text) {
    appendText(*text, out);
  } else {
    // Null keeps an absent text distinct from an empty one, which is written as "".
    out += "null";
  }
}

}  // namespace

void appendStoredHistoryText(const HistoryEntry& entry, std::string& out) {
  out += "{\"id\":";
  appendText(entry.id, out);
  out += ",\"fileName\":";
  appendText(entry.fileName, out);
  out += ",\"fileType\":";
  const auto& typeNames = EnumTraits<FileType>::names;
  const auto typeIndex = std::size_t(entry.fileType);
  // A value outside the name table is written as an empty string instead of reading past the
  // table.
  appendJsonString(typeIndex < typeNames.size() ? std::string_view(typeNames[typeIndex]) : std::string_view(), out);
  out += ",\"fileSize\":";
  out += std::to_string(entry.fileSize);
  out += ",\"timestamp\":";
  appendTimestamp(entry.timestamp, out);
  out += ",\"fingerprint\":";
  appendOptionalText(entry.fingerprint, out);
  out += ",\"alias\":";
  appendOptionalText(entry.alias, out);
  out += entry.unread ? ",\"unread\":true}" : ",\"unread\":false}";
}

}  // namespace pelmora
