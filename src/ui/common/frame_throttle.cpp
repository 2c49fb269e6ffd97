#include "ui/common/frame_throttle.h"

#include <QDeadlineTimer>

namespace pelmora {

namespace {

// Until the next step boundary of the monotonic clock: every throttle steps on the same
// beat, so the inbox rows, the card and the badge change in one frame, not in three.
std::chrono::milliseconds untilNextStep() {
  const qint64 now = QDeadlineTimer::current().deadline();
  const qint64 step = FrameThrottle::step.count();
  return std::chrono::milliseconds(step - now % step);
}

}  // namespace

FrameThrottle::FrameThrottle(std::function<void()> show) : show_(std::move(show)) {
  timer_.setSingleShot(true);
  timer_.callOnTimeout([this] {
    if (!waiting_) return;
    waiting_ = false;
    show_();
    timer_.start(untilNextStep());
  });
}

void FrameThrottle::request() {
  if (timer_.isActive()) {
    waiting_ = true;
    return;
  }
  show_();
  timer_.start(untilNextStep());
}

}  // namespace pelmora
