#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

namespace pelmora {

// Brings a stream of changes to a view at most once a step: the first change after a
// quiet step is shown at once, the ones that follow within the step together at its
// end. The source keeps every change; only the view skips what lies between. A step is
// longer than a frame: each change drawn costs the software renderer a frame on the one
// thread that also serves the network, and ten a second read as continuous progress.
class FrameThrottle {
 public:
  static constexpr std::chrono::milliseconds step{100};

  explicit FrameThrottle(std::function<void()> show);

  void request();

 private:
  std::function<void()> show_;
  QTimer timer_;
  bool waiting_ = false;
};

}  // namespace pelmora
