/*
 * Turns JSON text into an ordered tree and converts between JSON values and the Qt types that
 * records hold. The parse functions drive OrderedBuilder through the library's event parser, which
 * fills the tree or hands the entries of one chosen member to a callback as each completes. The
 * ValueCodec functions then decode single values, reporting trouble as a DecodeFailure with a key
 * path. The parse functions turn such a failure, or a library error, into a CodecError that also
 * names the record. When a number overflows, the text is read a second time by OverflowLocator to
 * find its key.
 */
#include "core/models/json_codec.h"

#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <unordered_map>

namespace pelmora {

namespace {

// Record "Device" with path "port" gives "Device.port: cause"; with an empty path it gives
// "Device: cause".
QString describe(const QString& record, const QString& path, const QString& cause) {
  return path.isEmpty() ? record + QStringLiteral(": ") + cause
                        : record + QStringLiteral(".") + path + QStringLiteral(": ") + cause;
}

// The result is a view into the argument, which must outlive it. Blank text gives an empty view,
// which parseFully then rejects.
std::string_view trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string_view(text).substr(first, last - first + 1);
}

// A full-match parse, so "12abc" is not a number.
template <class T>
std::optional<T> parseFully(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // An overflow sets ec, as does text without a number; leftover characters leave ptr short of the
  // end.
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

// from_chars takes no leading plus, so one is dropped first. It does accept "inf" and "nan", so
// both callers check that the result is finite. The error quotes the text untrimmed.
double parseRealText(const std::string& text, const std::string& path) {
  std::string_view number = trimmed(text);
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  const auto value = parseFully<double>(number);
  if (!value) throw codec::DecodeFailure{path, QStringLiteral("invalid number \"%1\"").arg(QString::fromStdString(text))};
  return *value;
}

std::int64_t checkedRange(std::int64_t value, std::int64_t min, std::int64_t max, const std::string& path) {
  if (value < min || value > max) {
    throw codec::DecodeFailure{path, QStringLiteral("number %1 out of range").arg(value)};
  }
  return value;
}

std::int64_t roundToWhole(double value, std::int64_t min, std::int64_t max, const std::string& path) {
  // This check and the next must come before the cast below, because converting a double that does
  // not fit an int64 is undefined.
  if (!std::isfinite(value)) throw codec::DecodeFailure{path, QStringLiteral("number is not finite")};
  const double rounded = std::round(value);  // halves away from zero
  // 2^63 is exact as a double; anything at or beyond it cannot be an int64.
  if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0) {
    throw codec::DecodeFailure{path, QStringLiteral("number %1 out of range").arg(value)};
  }
  // The limits apply after rounding: with a maximum of 255, 255.4 passes as 255 and 255.5 fails as
  // 256.
  return checkedRange(std::int64_t(rounded), min, max, path);
}

// Replays a text that failed on a number overflow to find the key path of that number,
// so the error names the key like every other decoding error.
class OverflowLocator : public nlohmann::json_sax<Json> {
 public:
  // In {"a":[1,{"b":1e999}]} the failing number leaves three frames: key "a", an array whose
  // current is 1, and key "b", giving "a[1].b". In {"a":[1,1e999]} the array is innermost. The
  // number was never counted as a value, so its index is next, giving "a[1]".
  std::string path() const {
    std::string result;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      const Frame& frame = frames_[i];
      const bool innermost = i + 1 == frames_.size();
      if (frame.isArray) {
        result = codec::joinPath(result, innermost ? frame.next : frame.current);
      } else {
        result = codec::joinPath(result, frame.key.c_str());
      }
    }
    return result;
  }

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(false); }
  bool key(string_t& name) override {
    frames_.back().key = name;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_array() override { return close(); }
  // Returning false stops the parse at once, leaving the frames as they were at the failing number
  // for path() to read.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // An object uses only the key. For an array, current is the element last begun and next is the
  // one to follow.
  struct Frame {
    bool isArray = false;
    std::string key;
    std::size_t current = 0;
    std::size_t next = 0;
  };

  bool value() {
    if (!frames_.empty() && frames_.back().isArray) frames_.back().current = frames_.back().next++;
    return true;
  }
  bool open(bool isArray) {
    // The container is itself an element of its parent, so it must be counted there before its own
    // frame goes on top.
    value();
    Frame frame;
    frame.isArray = isArray;
    frames_.push_back(std::move(frame));
    return true;
  }
  bool close() {
    frames_.pop_back();
    return true;
  }

  std::vector<Frame> frames_;
};

constexpr int kNumberOverflowError = 406;

// No record nests more than a few levels. A body of brackets alone would otherwise
// build millions of empty values, in memory and in time, before any record is checked.
constexpr std::size_t maxJsonNesting = 16;

// Builds the same value as Json::parse, but finds repeated keys through an index: the
// ordered map's own insert scans every earlier key, which made an object of 100,000
// entries take minutes. A repeated key keeps its first place and takes the last value.
class OrderedBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // Both pointers are kept as given, so what they point to must outlive the builder. Without a
  // streamed member everything goes into the tree.
  explicit OrderedBuilder(const char* recordName, const StreamedMember* streamed = nullptr)
      : recordName_(recordName), streamed_(streamed) {}

  Json take() { return std::move(root_); }

  bool null() { return putScalar(Json(nullptr)); }
  bool boolean(bool value) { return putScalar(Json(value)); }
  bool number_integer(number_integer_t value) { return putScalar(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return putScalar(Json(value)); }
  bool number_float(number_float_t value, const string_t&) { return putScalar(Json(value)); }
  bool string(string_t& value) { return putScalar(Json(std::move(value))); }
  bool binary(binary_t& value) { return putScalar(Json::binary(std::move(value))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool key(string_t& name) {
    // The name waits here until its value arrives and put() moves it into the entry.
    frames_.back().key = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // Being a template keeps the exception's real type when it is thrown, which lets
  // parseJsonObjectUtf8 tell a number overflow from a syntax error.
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    throw error;
  }

 private:
  struct Frame {
    Json* value;
    std::string key;
    // Maps a key to its position among the entries; stays empty until the object has more than
    // maxUnindexedKeys.
    std::unordered_map<std::string, std::size_t> index;
    // The streamed member: each entry leaves it once read.
    bool streamed = false;
  };

  bool open(Json container) {
    // The root counts as a level: with 16 containers open, the next one is refused before it is
    // added.
    if (frames_.size() >= maxJsonNesting) {
      throw CodecError(QString::fromLatin1(recordName_), {}, QStringLiteral("nested too deeply"));
    }
    // Only an object directly under the root matches; the same key deeper down, or holding a list,
    // is built as usual. The key must be compared before put() below moves it away.
    const bool streamed = streamed_ && frames_.size() == 1 && container.is_object() &&
                          frames_.front().key == streamed_->key;
    frames_.push_back(Frame{put(std::move(container)), {}, {}, streamed});
    // Runs at each opening of the member, before its first entry, so a repeated member key calls
    // it again.
    if (streamed && streamed_->restart) streamed_->restart();
    return true;
  }

  bool putScalar(Json value) {
    put(std::move(value));
    handOffEntry();
    return true;
  }

  bool close() {
    // The pop comes first because the container just closed may be a finished entry of its parent,
    // and handOffEntry looks at the top frame. When the streamed member itself closes, it stays in
    // the root as an empty object.
    frames_.pop_back();
    handOffEntry();
    return true;
  }

  // A value just completed in the streamed member goes to its reader, not into the tree.
  void handOffEntry() {
    // With "files" streamed, {"files":{"a":{"n":1}}} hands over nothing at 1, whose frame is "a";
    // closing "a" hands over "a" with {"n":1}. The flag is set only when streamed_ is not null, so
    // the call below needs no check of its own.
    if (frames_.empty() || !frames_.back().streamed) return;
    auto& entries = static_cast<Json::object_t::Container&>(frames_.back().value->get_ref<Json::object_t&>());
    // The entry leaves the tree before its reader runs, so the member never holds more than one at
    // a time.
    const auto entry = std::move(entries.back());
    entries.pop_back();
    streamed_->entry(entry.first, entry.second);
  }

  // Where the value went. A container's place stays put while it is being filled: its
  // parent grows only after it is complete.
  Json* put(Json value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = frames_.back();
    if (frame.value->is_array()) {
      frame.value->push_back(std::move(value));
      return &frame.value->back();
    }
    // The ordered map is a vector of pairs underneath. Appending through that type avoids the
    // map's own search for the key.
    auto& entries = static_cast<Json::object_t::Container&>(frame.value->get_ref<Json::object_t&>());
    if (frame.streamed) {
      // Entries leave as they come, so a repeated key is for the reader to settle.
      entries.emplace_back(std::move(frame.key), std::move(value));
      return &entries.back().second;
    }
    if (const auto at = positionOf(frame, entries)) {
      // The earlier value is replaced whole, not merged: {"a":{"x":1},"a":{"y":2}} keeps only "y".
      entries[*at].second = std::move(value);
      return &entries[*at].second;
    }
    entries.emplace_back(std::move(frame.key), std::move(value));
    if (!frame.index.empty()) {
      // The key was just moved into the entry, so it is read back from there.
      frame.index.emplace(entries.back().first, entries.size() - 1);
    } else if (entries.size() > maxUnindexedKeys) {
      // The 17th key indexes every entry so far and each later one adds itself, so an index, once
      // begun, is complete.
      for (std::size_t i = 0; i < entries.size(); ++i) frame.index.emplace(entries[i].first, i);
    }
    return &entries.back().second;
  }

  // A record's few keys are compared one by one; an index is built only for an object
  // with more, where that would cost the square of its size. Building one for every
  // small object cost more than the rest of its parse (an offer has one per file).
  static constexpr std::size_t maxUnindexedKeys = 16;

  static std::optional<std::size_t> positionOf(const Frame& frame, const Json::object_t::Container& entries) {
    // An empty index means none was built, and the few entries are compared one by one instead.
    if (!frame.index.empty()) {
      const auto found = frame.index.find(frame.key);
      return found == frame.index.end() ? std::nullopt : std::optional(found->second);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].first == frame.key) return i;
    }
    return std::nullopt;
  }

  const char* recordName_;
  const StreamedMember* streamed_;
  Json root_;
  std::vector<Frame> frames_;
};
}  // namespace

CodecError::CodecError(const QString& record, const QString& path, const QString& cause)
    : std::runtime_error(describe(record, path, cause).toStdString()), record_(record), path_(path), cause_(cause) {}

Json parseJsonObject(const QByteArray& text, const char* recordName) {
  return parseJsonObjectUtf8(std::string_view(text.constData(), std::size_t(text.size())), recordName);
}

Json parseJsonObjectUtf8(std::string_view text, const char* recordName) {
  return parseJsonObjectUtf8(text, recordName, nullptr);
}

// Streamed entries may already have reached their reader when an error is thrown, so the caller
// must not treat them as final until this returns.
Json parseJsonObjectUtf8(std::string_view text, const char* recordName, const StreamedMember* streamed) {
  Json value;
  try {
    OrderedBuilder builder(recordName, streamed);
    // The builder's handlers return true and its errors are thrown, so the returned bool tells
    // nothing more.
    Json::sax_parse(text.begin(), text.end(), &builder);
    value = builder.take();
  } catch (const codec::DecodeFailure& failure) {
    // A DecodeFailure here comes from the streamed member's callbacks; the builder itself throws
    // CodecError.
    throw codec::recordError(recordName, failure);
  } catch (const Json::out_of_range& error) {
    if (error.id != kNumberOverflowError) throw CodecError(QString::fromLatin1(recordName), {}, QString::fromUtf8(error.what()));
    OverflowLocator locator;
    // The replay goes to the locator alone, so the streamed callbacks do not run again.
    Json::sax_parse(text.begin(), text.end(), &locator);
    throw CodecError(QString::fromLatin1(recordName), QString::fromStdString(locator.path()),
                     QStringLiteral("number out of range"));
  } catch (const Json::exception& error) {
    throw CodecError(QString::fromLatin1(recordName), {}, QString::fromUtf8(error.what()));
  }
  if (!value.is_object()) {
    throw CodecError(QString::fromLatin1(recordName), {},
                     QStringLiteral("expected map, got %1").arg(codec::jsonTypeName(value)));
  }
  return value;
}

namespace codec {

std::string joinPath(const std::string& path, const char* key) { return path.empty() ? key : path + "." + key; }

std::string joinPath(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

QString jsonTypeName(const Json& value) {
  // is_number() holds for reals too, so they must be tested first.
  if (value.is_number_float()) return QStringLiteral("real number");
  if (value.is_number()) return QStringLiteral("whole number");
  if (value.is_object()) return QStringLiteral("map");
  if (value.is_array()) return QStringLiteral("list");
  return QString::fromLatin1(value.type_name());
}

// Always throws, which lets a decoder end with this call instead of a return.
void failType(const std::string& path, const char* expected, const Json& actual) {
  throw DecodeFailure{path, QStringLiteral("expected %1, got %2").arg(QLatin1String(expected), jsonTypeName(actual))};
}

Json ValueCodec<QString>::encode(const QString& value) { return value.toStdString(); }

QString ValueCodec<QString>::decode(const Json& value, const std::string& path) {
  if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
  // A number or boolean is taken as its JSON text, so 12 becomes "12"; null, lists and maps fail.
  if (value.is_number() || value.is_boolean()) return QString::fromStdString(value.dump());
  failType(path, "text", value);
}

// Never fails. Any number but zero is true; among strings only the exact "true" is, so "1" and
// "TRUE" give false, as do null, lists and maps.
bool ValueCodec<bool>::decode(const Json& value, const std::string&) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_float()) return value.get<double>() != 0.0;
  if (value.is_number()) return value.dump() != "0";
  return value.is_string() && value.get_ref<const std::string&>() == "true";
}

std::int64_t decodeWholeNumber(const Json& value, const std::string& path, std::int64_t min, std::int64_t max) {
  // is_number_integer() is true for unsigned values as well, so this case must come first. Its
  // check against the int64 maximum precedes the cast, which would otherwise turn large values
  // negative.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
      throw DecodeFailure{path, QStringLiteral("number %1 out of range").arg(number)};
    }
    return checkedRange(std::int64_t(number), min, max, path);
  }
  if (value.is_number_integer()) return checkedRange(value.get<std::int64_t>(), min, max, path);
  if (value.is_number_float()) return roundToWhole(value.get<double>(), min, max, path);
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    std::string_view number = trimmed(text);
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    // Whole text is read as an integer first, because a double cannot hold every one beyond 2^53:
    // 9007199254740993 would end in 2. Text such as "1e3" or "2.5" takes the real path and gives
    // 1000 or 3.
    if (const auto whole = parseFully<std::int64_t>(number)) return checkedRange(*whole, min, max, path);
    return roundToWhole(parseRealText(text, path), min, max, path);
  }
  failType(path, "whole number", value);
}

double ValueCodec<double>::decode(const Json& value, const std::string& path) {
  double number = 0;
  if (value.is_number()) {
    number = value.get<double>();
  } else if (value.is_string()) {
    number = parseRealText(value.get_ref<const std::string&>(), path);
  } else {
    failType(path, "real number", value);
  }
  // Stops "inf" and "nan", which can arrive as strings.
  if (!std::isfinite(number)) throw DecodeFailure{path, QStringLiteral("number is not finite")};
  return number;
}

QString ValueCodec<double>::text(double value) { return QString::fromStdString(Json(value).dump()); }

Json ValueCodec<QDateTime>::encode(const QDateTime& value) {
  // parseWrittenUtcForm recognises exactly this form. If the two drift apart, stored times still
  // decode, but through the slower general parser. The "Z" is literal text, so the conversion to
  // UTC must come first.
  return value.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'")).toStdString();
}

// Qt's general parser costs more than the rest of a stored history entry.
std::optional<QDateTime> parseWrittenUtcForm(std::string_view text) {
  // Each "d" stands for one digit and every other character for itself. The offsets used below are
  // positions in this shape.
  constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (text.size() != shape.size()) return std::nullopt;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return std::nullopt;
  }
  const auto number = [text](std::size_t at, std::size_t digits) {
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const QDate date(number(0, 4), number(5, 2), number(8, 2));
  const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
  // The shape alone admits month 13 or hour 25. Those return nothing here, and the caller leaves
  // the verdict to Qt's parser.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time, Qt::UTC);
}

QDateTime ValueCodec<QDateTime>::decode(const Json& value, const std::string& path) {
  if (value.is_string()) {
    if (std::optional<QDateTime> own = parseWrittenUtcForm(value.get_ref<const std::string&>())) return *own;
    const QString text = QString::fromStdString(value.get_ref<const std::string&>());
    // Other ISO forms end up here, such as one with a numeric offset; a time without an offset is
    // read as local.
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) throw DecodeFailure{path, QStringLiteral("invalid date-time \"%1\"").arg(text)};
    return parsed;
  }
  if (value.is_number()) {
    // A number counts milliseconds since the start of 1970 in UTC, and a fraction is rounded:
    // 1500.6 becomes 1501. The result is in local time where the quick form gives UTC, but
    // QDateTime compares by instant.
    const std::int64_t millis = decodeWholeNumber(value, path, -8'640'000'000'000'000, 8'640'000'000'000'000);
    return QDateTime::fromMSecsSinceEpoch(millis);
  }
  failType(path, "date-time", value);
}

QString ValueCodec<QDateTime>::text(const QDateTime& value) { return value.toString(Qt::ISODateWithMs); }

Json ValueCodec<QByteArray>::encode(const QByteArray& value) {
  Json array = Json::array();
  // char may be signed, so without the cast byte 0xFF would be written as -1, which decode
  // refuses.
  for (const char byte : value) array.push_back(int(static_cast<unsigned char>(byte)));
  return array;
}

QByteArray ValueCodec<QByteArray>::decode(const Json& value, const std::string& path) {
  if (!value.is_array()) failType(path, "list", value);
  QByteArray bytes;
  bytes.reserve(qsizetype(value.size()));
  // The index goes into the path, so 300 as the third item of "bytes" fails at "bytes[2]". Items
  // follow the whole-number rules, so "12" and 12.4 both give byte 12.
  for (std::size_t i = 0; i < value.size(); ++i) bytes.append(char(decodeWholeNumber(value[i], joinPath(path, i), 0, 255)));
  return bytes;
}

// Gives only the number of bytes, which keeps a record's text short whatever it holds.
QString ValueCodec<QByteArray>::text(const QByteArray& value) { return QString::number(value.size()); }

}  // namespace codec
}  // namespace pelmora
