#pragma once

#include <chrono>
#include <functional>

namespace pelmora {

// Liveness and throttles are measured on the wall clock. Taken as a function so that
// a test can fast-forward minutes of silence.
using WallTime = std::chrono::system_clock::time_point;
using WallClock = std::function<WallTime()>;

inline WallClock systemWallClock() {
  return [] { return std::chrono::system_clock::now(); };
}

}  // namespace pelmora
