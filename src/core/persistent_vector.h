#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace pelmora {

// A sequence whose copies share their storage: a tree of 32-wide nodes indexed by
// position. Copying costs one pointer; changing one element of a copy copies only the
// few nodes on its path; comparing two versions of one sequence skips every subtree
// they share. State records are replaced whole on each change, and a session may hold
// tens of thousands of files: with a plain vector each change would copy all of them.
template <class T>
class PersistentVector {
  static constexpr unsigned bits = 5;
  static constexpr std::size_t width = std::size_t(1) << bits;
  static constexpr std::size_t mask = width - 1;

  struct Node {
    std::vector<std::shared_ptr<Node>> children;  // inner nodes
    std::vector<T> values;                        // leaves
  };
  using NodePtr = std::shared_ptr<Node>;

 public:
  using value_type = T;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    reference operator*() const { return leaf()->values[index_ & mask]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      ++index_;
      if ((index_ & mask) == 0) leaf_ = nullptr;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

   private:
    friend class PersistentVector;
    const_iterator(const PersistentVector* owner, std::size_t index) : owner_(owner), index_(index) {}
    const Node* leaf() const {
      if (!leaf_) leaf_ = owner_->leafOf(index_);
      return leaf_;
    }

    const PersistentVector* owner_ = nullptr;
    std::size_t index_ = 0;
    mutable const Node* leaf_ = nullptr;
  };

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t index) const { return leafOf(index)->values[index & mask]; }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

  void push_back(T value) {
    if (!root_) {
      root_ = std::make_shared<Node>();
    } else if (size_ == (width << shift_)) {
      auto grown = std::make_shared<Node>();
      grown->children.push_back(std::move(root_));
      root_ = std::move(grown);
      shift_ += bits;
    }
    Node* node = owned(root_);
    for (unsigned shift = shift_; shift > 0; shift -= bits) {
      const std::size_t slot = (size_ >> shift) & mask;
      if (slot == node->children.size()) node->children.push_back(std::make_shared<Node>());
      node = owned(node->children[slot]);
    }
    // A leaf fills to its full width; growing it step by step moved its elements five
    // times over, which for large records cost more than the rest of building them.
    if (node->values.empty()) node->values.reserve(width);
    node->values.push_back(std::move(value));
    ++size_;
  }

  // The element to change in place; nodes shared with other copies are copied first.
  T& mutableAt(std::size_t index) {
    Node* node = owned(root_);
    for (unsigned shift = shift_; shift > 0; shift -= bits) node = owned(node->children[(index >> shift) & mask]);
    return node->values[index & mask];
  }

  friend bool operator==(const PersistentVector& a, const PersistentVector& b) {
    return a.size_ == b.size_ && sameNodes(a.root_.get(), b.root_.get(), a.shift_);
  }

 private:
  // A node that only this copy holds may change in place; a shared one is copied.
  static Node* owned(NodePtr& node) {
    if (node.use_count() > 1) node = std::make_shared<Node>(*node);
    return node.get();
  }

  const Node* leafOf(std::size_t index) const {
    const Node* node = root_.get();
    for (unsigned shift = shift_; shift > 0; shift -= bits) node = node->children[(index >> shift) & mask].get();
    return node;
  }

  // Two sequences of one size have the same shape, so they compare node by node.
  static bool sameNodes(const Node* a, const Node* b, unsigned shift) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (shift == 0) return a->values == b->values;
    if (a->children.size() != b->children.size()) return false;
    for (std::size_t i = 0; i < a->children.size(); ++i) {
      if (!sameNodes(a->children[i].get(), b->children[i].get(), shift - bits)) return false;
    }
    return true;
  }

  NodePtr root_;
  std::size_t size_ = 0;
  unsigned shift_ = 0;
};

}  // namespace pelmora
