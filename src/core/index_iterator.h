#pragma once

#include <cstddef>
#include <iterator>

namespace pelmora {

// A forward iterator over anything that answers `operator[](std::size_t)`, for the
// shared-storage sequences whose elements are found by position.
template <typename Sequence, typename Value>
class IndexIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Value;
  using difference_type = std::ptrdiff_t;
  using pointer = const Value*;
  using reference = const Value&;

  IndexIterator(const Sequence* sequence, std::size_t index) : sequence_(sequence), index_(index) {}

  reference operator*() const { return (*sequence_)[index_]; }
  pointer operator->() const { return &**this; }
  IndexIterator& operator++() {
    ++index_;
    return *this;
  }
  IndexIterator operator++(int) {
    IndexIterator before = *this;
    ++index_;
    return before;
  }
  friend bool operator==(const IndexIterator& a, const IndexIterator& b) { return a.index_ == b.index_; }

 private:
  const Sequence* sequence_;
  std::size_t index_;
};

}  // namespace pelmora
