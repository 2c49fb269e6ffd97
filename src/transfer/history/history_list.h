#pragma once

#include "transfer/history/history_entry.h"
#include "transfer/wire/persistent_vector.h"

#include <QHash>

#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace pelmora {

// The receive history, newest first. Held oldest first underneath so that an addition
// appends: each received file then costs a few shared nodes, not a copy of the whole
// history, which grows by one entry a file and is kept across sessions.
class HistoryList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = HistoryEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const HistoryEntry*;
    using reference = const HistoryEntry&;

    reference operator*() const { return (*list_)[index_]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

   private:
    friend class HistoryList;
    const_iterator(const HistoryList* list, std::size_t index) : list_(list), index_(index) {}
    const HistoryList* list_;
    std::size_t index_;
  };

  HistoryList() = default;
  // `entries` newest first, as stored.
  explicit HistoryList(const std::vector<HistoryEntry>& entries) {
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) append(*entry);
  }

  std::size_t size() const { return oldestFirst_.size(); }
  bool empty() const { return oldestFirst_.empty(); }
  const HistoryEntry& operator[](std::size_t index) const { return oldestFirst_[oldestFirst_.size() - 1 - index]; }
  const HistoryEntry& front() const { return (*this)[0]; }
  const HistoryEntry& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  bool holdsName(const QString& fileName) const {
    if (!names_) return false;
    for (auto [at, end] = std::as_const(*names_).equal_range(fileName); at != end; ++at) {
      if (*at < oldestFirst_.size() && oldestFirst_[*at].fileName == fileName) return true;
    }
    return false;
  }
  // Puts the entry in front of all others.
  void prepend(HistoryEntry entry) { append(std::move(entry)); }
  std::vector<HistoryEntry> toVector() const { return std::vector<HistoryEntry>(begin(), end()); }
  // For readers that want a plain list (a copy, newest first).
  operator std::vector<HistoryEntry>() const { return toVector(); }  // NOLINT(google-explicit-constructor)

  friend bool operator==(const HistoryList& a, const HistoryList& b) { return a.oldestFirst_ == b.oldestFirst_; }

 private:
  void append(HistoryEntry entry) {
    if (!names_) names_ = std::make_shared<QMultiHash<QString, std::size_t>>();
    names_->insert(entry.fileName, oldestFirst_.size());
    oldestFirst_.push_back(std::move(entry));
  }

  PersistentVector<HistoryEntry> oldestFirst_;
  // Where each name was appended. Shared by all copies and only ever growing: a copy
  // that appended other entries at the same positions leaves entries that the name
  // check in holdsName skips.
  std::shared_ptr<QMultiHash<QString, std::size_t>> names_;
};

}  // namespace pelmora
