#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace pelmora {

// The owner of one piece of shared state. The value is replaced whole; listeners hear
// of a replacement only when the new value differs from the old one.
template <class T>
class Notifier {
 public:
  using Listener = std::function<void(const T& previous, const T& next)>;
  using ListenerId = std::uint64_t;

  Notifier() = default;
  explicit Notifier(T initial) : state_(std::move(initial)) {}
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;
  virtual ~Notifier() = default;

  const T& state() const { return state_; }

  ListenerId listen(Listener listener) {
    const ListenerId id = ++lastId_;
    listeners_.emplace_back(id, std::move(listener));
    return id;
  }

  void unlisten(ListenerId id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
  }

 protected:
  // Only the owner replaces the state: others change it through the owner's operations.
  void setState(T next) {
    if (next == state_) return;
    T previous = std::exchange(state_, std::move(next));
    // A listener may add or remove listeners; work on a snapshot.
    const auto snapshot = listeners_;
    for (const auto& entry : snapshot) {
      if (isListening(entry.first)) entry.second(previous, state_);
    }
  }

 private:
  bool isListening(ListenerId id) const {
    for (const auto& entry : listeners_) {
      if (entry.first == id) return true;
    }
    return false;
  }

  T state_{};
  std::vector<std::pair<ListenerId, Listener>> listeners_;
  ListenerId lastId_ = 0;
};

// A notifier that an object keeps as a private member and writes itself; it hands out
// only `Notifier<T>&`, which others can read and listen to but not write.
template <class T>
class WritableNotifier : public Notifier<T> {
 public:
  using Notifier<T>::Notifier;
  using Notifier<T>::setState;
};

}  // namespace pelmora
