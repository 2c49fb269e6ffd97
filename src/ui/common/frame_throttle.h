#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

namespace pelmora {

// Brings a stream of changes to a view at most once a frame: the first change after a
// quiet frame is shown at once, the ones that follow within the frame together at its
// end. The source keeps every change; only the view skips the steps between frames.
class FrameThrottle {
 public:
  static constexpr std::chrono::milliseconds frame{16};

  explicit FrameThrottle(std::function<void()> show);

  void request();

 private:
  std::function<void()> show_;
  QTimer timer_;
  bool waiting_ = false;
};

}  // namespace pelmora
