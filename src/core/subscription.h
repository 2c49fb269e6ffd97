#pragma once

#include <functional>
#include <utility>

namespace pelmora {

// A listener's registration: it ends when this goes, or on `reset`. Held as a member
// declared after whatever the listener touches, so it ends before they go.
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> end) : end_(std::move(end)) {}
  Subscription(Subscription&& other) noexcept : end_(std::exchange(other.end_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      end_ = std::exchange(other.end_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    if (const auto end = std::exchange(end_, nullptr)) end();
  }
  explicit operator bool() const { return bool(end_); }

 private:
  std::function<void()> end_;
};

}  // namespace pelmora
