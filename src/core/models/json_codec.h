#pragma once

// The one set of rules by which every record of the system becomes JSON and back:
// keys in field order, nulls written, unknown keys ignored, the lenient conversions
// peers and older stored files rely on, and errors that name the failing key path.
//
// A record opts in with a RecordTraits specialisation listing its fields; an enum with
// an EnumTraits specialisation listing its value names.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <array>
#include <concepts>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace pelmora {

using Json = nlohmann::ordered_json;

// A decode or encode failure: which record, which key path inside it, and why.
class CodecError : public std::runtime_error {
 public:
  CodecError(const QString& record, const QString& path, const QString& cause);
  const QString& record() const { return record_; }
  const QString& path() const { return path_; }
  const QString& cause() const { return cause_; }

 private:
  QString record_;
  QString path_;
  QString cause_;
};

namespace codec {

// Raised below the record level; the outermost record adds its name.
struct DecodeFailure {
  std::string path;
  QString cause;
};

// The failure as the record named `record` reports it.
inline CodecError recordError(const char* record, const DecodeFailure& failure) {
  return CodecError(QString::fromLatin1(record), QString::fromStdString(failure.path), failure.cause);
}

std::string joinPath(const std::string& path, const char* key);
std::string joinPath(const std::string& path, std::size_t index);
QString jsonTypeName(const Json& value);
[[noreturn]] void failType(const std::string& path, const char* expected, const Json& actual);

template <class T>
struct ValueCodec;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

}  // namespace codec

// Enum opt-in: typeName, names (index order), and the value unknown names decode to.
template <class E>
struct EnumTraits;

// Record opt-in: name and fields(), a tuple of field(...) entries in declaration order.
template <class R>
struct RecordTraits;

template <class E>
concept CodecEnum = std::is_enum_v<E> && requires { EnumTraits<E>::names; };

template <class R>
concept CodecRecord = requires { RecordTraits<R>::name; RecordTraits<R>::fields(); };

template <class R, class V>
struct Field {
  const char* key;
  V R::*member;
  std::optional<V> fallback;  // taken when the key is absent or null
};

template <class R, class V>
Field<R, V> field(const char* key, V R::*member) {
  return {key, member, std::nullopt};
}

template <class R, class V, class D>
Field<R, V> field(const char* key, V R::*member, D fallback) {
  return {key, member, V(std::move(fallback))};
}

template <CodecEnum E>
QString enumName(E value) {
  const auto& names = EnumTraits<E>::names;
  const auto index = std::size_t(value);
  return index < names.size() ? QString::fromLatin1(names[index]) : QString();
}

// "<EnumName>.<value>", as enums appear in text forms and diagnostics.
template <CodecEnum E>
QString enumText(E value) {
  return QString::fromLatin1(EnumTraits<E>::typeName) + QLatin1Char('.') + enumName(value);
}

template <CodecEnum E>
E enumFromName(const QString& name) {
  const auto& names = EnumTraits<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (name == QLatin1String(names[i])) return E(i);
  }
  return EnumTraits<E>::fallback;
}

namespace codec {

template <>
struct ValueCodec<QString> {
  static Json encode(const QString& value);
  static QString decode(const Json& value, const std::string& path);
  static QString text(const QString& value) { return value; }
};

template <>
struct ValueCodec<bool> {
  static Json encode(bool value) { return value; }
  static bool decode(const Json& value, const std::string& path);
  static QString text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
};

// Whole numbers: the nearest integer of a number or numeric text, halves away from zero,
// and an error (never wrap-around) when it does not fit.
std::int64_t decodeWholeNumber(const Json& value, const std::string& path, std::int64_t min, std::int64_t max);

template <std::integral I>
  requires(!std::same_as<I, bool>)
struct ValueCodec<I> {
  static Json encode(I value) { return value; }
  static I decode(const Json& value, const std::string& path) {
    return I(decodeWholeNumber(value, path, std::numeric_limits<I>::min(), std::numeric_limits<I>::max()));
  }
  static QString text(I value) { return QString::number(value); }
};

template <>
struct ValueCodec<double> {
  static Json encode(double value) { return value; }
  static double decode(const Json& value, const std::string& path);
  static QString text(double value);
};

template <>
struct ValueCodec<QDateTime> {
  static Json encode(const QDateTime& value);
  static QDateTime decode(const Json& value, const std::string& path);
  static QString text(const QDateTime& value);
};

// Bytes travel as an array of numbers 0-255.
template <>
struct ValueCodec<QByteArray> {
  static Json encode(const QByteArray& value);
  static QByteArray decode(const Json& value, const std::string& path);
  static QString text(const QByteArray& value);
};

// The form date-times are written in ("yyyy-MM-ddTHH:mm:ss.zzzZ"), read without Qt's
// general parser; none for any other text, which the date-time codec reads its own way.
std::optional<QDateTime> parseWrittenUtcForm(std::string_view text);

template <CodecEnum E>
struct ValueCodec<E> {
  static Json encode(E value) { return enumName(value).toStdString(); }
  static E decode(const Json& value, const std::string& path) {
    return enumFromName<E>(ValueCodec<QString>::decode(value, path));
  }
  static QString text(E value) { return enumText(value); }
};

template <class T>
struct ValueCodec<std::optional<T>> {
  static Json encode(const std::optional<T>& value) { return value ? ValueCodec<T>::encode(*value) : Json(nullptr); }
  static std::optional<T> decode(const Json& value, const std::string& path) {
    if (value.is_null()) return std::nullopt;
    return ValueCodec<T>::decode(value, path);
  }
  static QString text(const std::optional<T>& value) {
    return value ? ValueCodec<T>::text(*value) : QStringLiteral("null");
  }
};

template <class T>
struct ValueCodec<std::vector<T>> {
  static Json encode(const std::vector<T>& values) {
    Json array = Json::array();
    for (const auto& value : values) array.push_back(ValueCodec<T>::encode(value));
    return array;
  }
  static std::vector<T> decode(const Json& value, const std::string& path) {
    if (!value.is_array()) failType(path, "list", value);
    std::vector<T> values;
    values.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) values.push_back(ValueCodec<T>::decode(value[i], joinPath(path, i)));
    return values;
  }
  static QString text(const std::vector<T>& values) {
    QStringList parts;
    for (const auto& value : values) parts << ValueCodec<T>::text(value);
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
};

template <class T>
struct ValueCodec<std::map<QString, T>> {
  static Json encode(const std::map<QString, T>& values) {
    Json object = Json::object();
    for (const auto& [key, value] : values) object[key.toStdString()] = ValueCodec<T>::encode(value);
    return object;
  }
  static std::map<QString, T> decode(const Json& value, const std::string& path) {
    if (!value.is_object()) failType(path, "map", value);
    std::map<QString, T> values;
    for (const auto& [key, element] : value.items()) {
      values.emplace(QString::fromStdString(key), ValueCodec<T>::decode(element, joinPath(path, key.c_str())));
    }
    return values;
  }
  static QString text(const std::map<QString, T>& values) {
    QStringList parts;
    for (const auto& [key, value] : values) parts << key + QStringLiteral(": ") + ValueCodec<T>::text(value);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
  }
};

template <CodecRecord R>
struct ValueCodec<R> {
  static Json encode(const R& record) {
    Json object = Json::object();
    std::apply([&](const auto&... fields) { ((object[fields.key] = encodeField(record, fields)), ...); },
               RecordTraits<R>::fields());
    return object;
  }

  static R decode(const Json& value, const std::string& path) {
    if (!value.is_object()) failType(path, "map", value);
    R record{};
    std::apply([&](const auto&... fields) { (decodeField(record, value, path, fields), ...); },
               RecordTraits<R>::fields());
    return record;
  }

  static QString text(const R& record) {
    QStringList parts;
    std::apply(
        [&](const auto&... fields) {
          ((parts << QString::fromLatin1(fields.key) + QStringLiteral(": ") + textOf(record.*(fields.member))), ...);
        },
        RecordTraits<R>::fields());
    return QString::fromLatin1(RecordTraits<R>::name) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) +
           QLatin1Char(')');
  }

 private:
  template <class V>
  static QString textOf(const V& value) {
    return ValueCodec<V>::text(value);
  }

  template <class V>
  static Json encodeField(const R& record, const Field<R, V>& field) {
    return ValueCodec<V>::encode(record.*(field.member));
  }

  template <class V>
  static void decodeField(R& record, const Json& object, const std::string& path, const Field<R, V>& field) {
    const std::string fieldPath = joinPath(path, field.key);
    const auto found = object.find(field.key);
    if (found == object.end() || found->is_null()) {
      if (field.fallback) {
        record.*(field.member) = *field.fallback;
      } else if constexpr (IsOptional<V>::value) {
        record.*(field.member) = std::nullopt;
      } else {
        throw DecodeFailure{fieldPath, QStringLiteral("missing parameter")};
      }
      return;
    }
    record.*(field.member) = ValueCodec<V>::decode(*found, fieldPath);
  }
};

}  // namespace codec

// The record as a JSON object, keys in field order, every key present.
template <CodecRecord R>
Json toMap(const R& record) {
  return codec::ValueCodec<R>::encode(record);
}

template <CodecRecord R>
QString toJson(const R& record) {
  return QString::fromStdString(toMap(record).dump());
}

template <CodecRecord R>
R fromMap(const Json& object) {
  try {
    return codec::ValueCodec<R>::decode(object, {});
  } catch (const codec::DecodeFailure& failure) {
    throw codec::recordError(RecordTraits<R>::name, failure);
  }
}

// Parses JSON text; anything but an object is a type error.
Json parseJsonObject(const QByteArray& text, const char* recordName);
Json parseJsonObjectUtf8(std::string_view text, const char* recordName);

// A member of the parsed object whose entries, when it is an object, go one by one to
// `entry` as each is read and leave it empty: an object of many entries is then never
// held whole. Where the key repeats, its last value counts: `restart` is called as each
// begins. A DecodeFailure that `entry` throws fails the parse as the record's error.
struct StreamedMember {
  const char* key;
  std::function<void()> restart;
  std::function<void(const std::string& key, const Json& value)> entry;
};
Json parseJsonObjectUtf8(std::string_view text, const char* recordName, const StreamedMember* streamed);

template <CodecRecord R>
R fromJson(const QByteArray& text) {
  return fromMap<R>(parseJsonObject(text, RecordTraits<R>::name));
}

// UTF-8 text as the store keeps it.
template <CodecRecord R>
R fromJsonUtf8(std::string_view text) {
  return fromMap<R>(parseJsonObjectUtf8(text, RecordTraits<R>::name));
}

template <CodecRecord R>
R fromJson(const QString& text) {
  return fromJson<R>(text.toUtf8());
}

// "Name(field: value, ...)".
template <CodecRecord R>
QString toText(const R& record) {
  return codec::ValueCodec<R>::text(record);
}

}  // namespace pelmora
