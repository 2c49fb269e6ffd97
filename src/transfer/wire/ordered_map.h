#pragma once

#include "core/models/json_codec.h"
#include "core/persistent_vector.h"

#include <QHash>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace pelmora {

// A JSON object whose entries keep the order they were written in: an offer lists its
// files in the sender's order, which std::map would sort away. Copies share their
// entries (see PersistentVector), so a session record of many thousands of files is
// copied and changed one file at a time at little cost.
template <class T>
class OrderedMap {
 public:
  using Entries = PersistentVector<std::pair<QString, T>>;

  const T* find(const QString& key) const {
    const auto at = positionOf(key);
    return at ? &entries_[*at].second : nullptr;
  }
  // Copies what this map shares with others on the way to the entry.
  T* find(const QString& key) {
    const auto at = positionOf(key);
    return at ? &entries_.mutableAt(*at).second : nullptr;
  }
  const T& at(const QString& key) const {
    if (const T* value = find(key)) return *value;
    throw std::out_of_range("OrderedMap::at");
  }
  bool contains(const QString& key) const { return positionOf(key).has_value(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // A repeated key replaces the earlier value in place. The index beside the entries
  // keeps this constant-time: an offer may list many thousands of files.
  void insert(const QString& key, T value) {
    if (T* existing = find(key)) {
      *existing = std::move(value);
      return;
    }
    if (!index_) index_ = std::make_shared<QMultiHash<QString, std::size_t>>();
    index_->insert(key, entries_.size());
    entries_.push_back(std::pair<QString, T>(key, std::move(value)));
  }
  // Room in the index for `count` keys, made before a large map is filled: growing the
  // index rehashes every key already in it at once.
  void reserve(std::size_t count) {
    if (!index_) index_ = std::make_shared<QMultiHash<QString, std::size_t>>();
    if (index_.use_count() == 1) index_->reserve(qsizetype(count));
  }
  // Calls `change(key, value)` on the entries at positions `from` up to `to` in order,
  // changing the values in place: the keys and their index stay shared with the copies
  // this map was made from.
  template <class Change>
  void changeRange(std::size_t from, std::size_t to, Change change) {
    for (std::size_t i = from; i < std::min(to, entries_.size()); ++i) {
      auto& entry = entries_.mutableAt(i);
      change(std::as_const(entry.first), entry.second);
    }
  }
  const Entries& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // Where the key stands among the entries, in the order they were written.
  std::optional<std::size_t> positionOf(const QString& key) const {
    // The index is shared by every copy and only ever grows: a copy that added other
    // keys than this one at the same positions leaves entries that the check skips.
    if (!index_) return std::nullopt;
    for (auto [at, end] = std::as_const(*index_).equal_range(key); at != end; ++at) {
      if (*at < entries_.size() && entries_[*at].first == key) return *at;
    }
    return std::nullopt;
  }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.entries_ == b.entries_; }

 private:
  Entries entries_;
  std::shared_ptr<QMultiHash<QString, std::size_t>> index_;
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
    values.reserve(value.size());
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
