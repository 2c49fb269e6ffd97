#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace pelmora {

// A running timer of discovery; dropping the handle stops it, also from inside its own
// callback.
class DiscoveryTimer {
 public:
  virtual ~DiscoveryTimer() = default;
};

// Starts a timer that calls `fire` after `delay`, and again every `delay` when repeating.
// The program runs them on the event loop; a test runs them on a clock it moves itself,
// so minutes of heartbeats pass at once.
using DiscoveryTimers =
    std::function<std::unique_ptr<DiscoveryTimer>(std::chrono::milliseconds delay, bool repeating,
                                                  std::function<void()> fire)>;

DiscoveryTimers eventLoopTimers();

}  // namespace pelmora
