#pragma once

#include <QPoint>
#include <QPointF>

namespace pelmora {

// Where in a track-pad gesture an event falls; `none` where the window system sends
// no phases (most X11 wheels and some track-pads).
enum class ScrollPhase { none, begin, update, end, momentum };

struct WheelInput {
  QPoint angleDelta = {};   // eighths of a degree; 120 per notch of a plain wheel
  QPointF pixelDelta = {};  // track-pads and smooth-scrolling mice
  ScrollPhase phase = ScrollPhase::none;
  qint64 timestampMs = 0;
};

// Turns wheel and track-pad input into page steps: one per wheel notch (a
// high-resolution wheel's small steps add up to it), one per track-pad gesture, so a
// single swipe never skips a page. The larger of the two components counts, the
// vertical one when they are equal; scrolling down or right is the next page.
class WheelPager {
 public:
  static constexpr int kNotch = 120;
  // Without phases, a pause this long ends a track-pad gesture.
  static constexpr qint64 kGestureGapMs = 200;

  // +1 for the next page, -1 for the previous one, 0 for none.
  int feed(const WheelInput& input);
  // The way the input points, whether or not it makes a step yet.
  static int directionOf(const WheelInput& input);

 private:
  int wheelUnits_ = 0;
  bool gestureStepped_ = false;
  qint64 lastPixelEventMs_ = -1;
};

}  // namespace pelmora
