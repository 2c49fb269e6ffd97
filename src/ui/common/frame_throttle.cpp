#include "ui/common/frame_throttle.h"

namespace pelmora {

FrameThrottle::FrameThrottle(std::function<void()> show) : show_(std::move(show)) {
  timer_.setSingleShot(true);
  timer_.setInterval(frame);
  timer_.callOnTimeout([this] {
    if (!waiting_) return;
    waiting_ = false;
    show_();
    timer_.start();
  });
}

void FrameThrottle::request() {
  if (timer_.isActive()) {
    waiting_ = true;
    return;
  }
  show_();
  timer_.start();
}

}  // namespace pelmora
