#pragma once

#include "core/subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pelmora {

// The owner of one piece of shared state. The value is replaced whole; listeners hear
// of a replacement only when the new value differs from the old one. A listener hears
// for as long as the Subscription that `listen` returns lives; one that outlives its
// notifier ends as nothing.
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

  Subscription listen(Listener listener) {
    const ListenerId id = ++registry_->lastId;
    registry_->listeners.emplace_back(id, std::move(listener));
    return Subscription([weak = std::weak_ptr<Registry>(registry_), id] {
      if (const auto registry = weak.lock()) {
        std::erase_if(registry->listeners, [id](const auto& entry) { return entry.first == id; });
      }
    });
  }

 protected:
  // Only the owner replaces the state: others change it through the owner's operations.
  void setState(T next) {
    if (next == state_) return;
    T previous = std::exchange(state_, std::move(next));
    // A listener may add or remove listeners; work on a snapshot.
    const std::shared_ptr<Registry> registry = registry_;
    const auto snapshot = registry->listeners;
    for (const auto& entry : snapshot) {
      if (registry->isListening(entry.first)) entry.second(previous, state_);
    }
  }

 private:
  // Shared with the subscriptions, which may outlive the notifier.
  struct Registry {
    std::vector<std::pair<ListenerId, Listener>> listeners;
    ListenerId lastId = 0;

    bool isListening(ListenerId id) const {
      for (const auto& entry : listeners) {
        if (entry.first == id) return true;
      }
      return false;
    }
  };

  T state_{};
  std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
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
