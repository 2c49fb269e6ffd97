#pragma once

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>

namespace pelmora {

// Waits that tests replace so they can run minutes of waiting at once.
using Delay = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

inline Delay timerDelay() {
  return [](std::chrono::milliseconds duration) -> QCoro::Task<> { co_await QCoro::sleepFor(duration); };
}

}  // namespace pelmora
