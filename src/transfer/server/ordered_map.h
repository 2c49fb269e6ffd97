#pragma once

#include "core/models/json_codec.h"

#include <utility>
#include <vector>

namespace pelmora {

// A JSON object whose entries keep the order they were written in: an offer lists its
// files in the sender's order, which std::map would sort away.
template <class T>
struct OrderedMap {
  std::vector<std::pair<QString, T>> entries;

  const T* find(const QString& key) const {
    for (const auto& entry : entries) {
      if (entry.first == key) return &entry.second;
    }
    return nullptr;
  }
  bool contains(const QString& key) const { return find(key) != nullptr; }
  std::size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
  // A repeated key replaces the earlier value in place.
  void insert(const QString& key, T value) {
    for (auto& entry : entries) {
      if (entry.first == key) {
        entry.second = std::move(value);
        return;
      }
    }
    entries.emplace_back(key, std::move(value));
  }
  auto begin() const { return entries.begin(); }
  auto end() const { return entries.end(); }

  friend bool operator==(const OrderedMap&, const OrderedMap&) = default;
};

namespace codec {

template <class T>
struct ValueCodec<OrderedMap<T>> {
  static Json encode(const OrderedMap<T>& values) {
    Json object = Json::object();
    for (const auto& [key, value] : values.entries) object[key.toStdString()] = ValueCodec<T>::encode(value);
    return object;
  }
  static OrderedMap<T> decode(const Json& value, const std::string& path) {
    if (!value.is_object()) failType(path, "map", value);
    OrderedMap<T> values;
    for (const auto& [key, element] : value.items()) {
      values.insert(QString::fromStdString(key), ValueCodec<T>::decode(element, joinPath(path, key.c_str())));
    }
    return values;
  }
  static QString text(const OrderedMap<T>& values) {
    QStringList parts;
    for (const auto& [key, value] : values.entries) parts << key + QStringLiteral(": ") + ValueCodec<T>::text(value);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
  }
};

}  // namespace codec
}  // namespace pelmora
