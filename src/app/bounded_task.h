#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>

namespace pelmora {

// Awaits `task` for at most `limit`: true when it ended in time. Its failure reaches the
// caller; a task cut off runs on by itself, and what it does later is not awaited.
QCoro::Task<bool> finishesWithin(QCoro::Task<> task, std::chrono::milliseconds limit);

}  // namespace pelmora
