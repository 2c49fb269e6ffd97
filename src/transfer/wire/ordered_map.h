#pragma once

#include "core/models/json_codec.h"

#include <QHash>

#include <utility>
#include <vector>

namespace pelmora {

// A JSON object whose entries keep the order they were written in: an offer lists its
// files in the sender's order, which std::map would sort away.
template <class T>
class OrderedMap {
 public:
  const T* find(const QString& key) const {
    const auto at = index_.constFind(key);
    return at == index_.cend() ? nullptr : &entries_[*at].second;
  }
  T* find(const QString& key) {
    const auto at = index_.constFind(key);
    return at == index_.cend() ? nullptr : &entries_[*at].second;
  }
  bool contains(const QString& key) const { return index_.contains(key); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // A repeated key replaces the earlier value in place. The index beside the entries
  // keeps this constant-time: an offer may list many thousands of files.
  void insert(const QString& key, T value) {
    if (T* existing = find(key)) {
      *existing = std::move(value);
      return;
    }
    index_.insert(key, entries_.size());
    entries_.emplace_back(key, std::move(value));
  }
  const std::vector<std::pair<QString, T>>& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.entries_ == b.entries_; }

 private:
  std::vector<std::pair<QString, T>> entries_;
  QHash<QString, std::size_t> index_;
};

namespace codec {

template <class T>
struct ValueCodec<OrderedMap<T>> {
  static Json encode(const OrderedMap<T>& values) {
    Json object = Json::object();
    // Keys are unique already; the JSON object's own insert would search every earlier one.
    auto& entries = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    entries.reserve(values.size());
    for (const auto& [key, value] : values.entries()) entries.emplace_back(key.toStdString(), ValueCodec<T>::encode(value));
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
    for (const auto& [key, value] : values.entries()) parts << key + QStringLiteral(": ") + ValueCodec<T>::text(value);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
  }
};

}  // namespace codec
}  // namespace pelmora
