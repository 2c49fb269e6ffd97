/*
 * Yields through a zero-length timer, then restarts the clock so other events' time is not
 * counted.
 */
#include "core/timing/time_slice.h"

#include <qcoro/qcorotimer.h>

namespace pelmora {

QCoro::Task<> TimeSlice::giveWay() {
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  start_ = Clock::now();
}

}  // namespace pelmora
