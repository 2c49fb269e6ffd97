#pragma once

#include "core/index_iterator.h"
#include "core/models/log_entry.h"
#include "core/persistent_vector.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace pelmora {

// The network log's lines, oldest first, the oldest dropped beyond a capacity. Copies
// share their lines: a new line costs a few shared nodes instead of a copy of every line
// kept, and the log takes several lines for each received file.
class NetworkLogLines {
 public:
  using const_iterator = IndexIterator<NetworkLogLines, LogEntry>;

  std::size_t size() const { return lines_.size() - first_; }
  bool empty() const { return size() == 0; }
  const LogEntry& operator[](std::size_t index) const { return lines_[first_ + index]; }
  const LogEntry& front() const { return (*this)[0]; }
  const LogEntry& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  // Adds the line last and drops the oldest beyond `capacity`. The dropped ones are let
  // go together once as many again have come, so each line is copied about once more.
  void append(LogEntry entry, std::size_t capacity) {
    lines_.push_back(std::move(entry));
    if (size() > capacity) first_ = lines_.size() - capacity;
    if (first_ >= std::max<std::size_t>(capacity, 1)) {
      PersistentVector<LogEntry> kept;
      for (std::size_t i = first_; i < lines_.size(); ++i) kept.push_back(lines_[i]);
      lines_ = std::move(kept);
      first_ = 0;
    }
  }

  friend bool operator==(const NetworkLogLines& a, const NetworkLogLines& b) {
    if (a.size() != b.size()) return false;
    if (a.first_ == b.first_ && a.lines_ == b.lines_) return true;
    return std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  PersistentVector<LogEntry> lines_;
  std::size_t first_ = 0;
};

}  // namespace pelmora
