/*
 * Turns wheel events into single page steps: 1 for the next page, -1 for the previous, 0 for none.
 * Pixel deltas give at most one step per gesture, while angle deltas add up in wheelUnits_ until a
 * notch is full. directionOf judges one event alone and leaves that state untouched.
 */
#include "ui/about/wheel_pager.h"

#include <cstdlib>

namespace pelmora {
namespace {

template <typename Point>
auto dominant(const Point& delta) {
  return std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : delta.x();
}

// Qt's deltas are positive for scrolling up or left: towards the previous page.
template <typename Value>
int stepOf(Value value) {
  return value > 0 ? -1 : value < 0 ? 1 : 0;
}

}  // namespace

int WheelPager::directionOf(const WheelInput& input) {
  return input.pixelDelta.isNull() ? stepOf(dominant(input.angleDelta)) : stepOf(dominant(input.pixelDelta));
}

int WheelPager::feed(const WheelInput& input) {
  switch (input.phase) {
    case ScrollPhase::momentum: return 0;
    case ScrollPhase::begin:
    case ScrollPhase::end:
      gestureStepped_ = false;
      lastPixelEventMs_ = -1;
      return 0;
    case ScrollPhase::none:
    case ScrollPhase::update: break;
  }

  if (!input.pixelDelta.isNull()) {
    // Without phases, a pause of kGestureGapMs since the last pixel event starts a new gesture; -1
    // means there was none yet. A long scroll without such a pause stays one gesture.
    if (input.phase == ScrollPhase::none &&
        (lastPixelEventMs_ < 0 || input.timestampMs - lastPixelEventMs_ >= kGestureGapMs)) {
      gestureStepped_ = false;
    }
    lastPixelEventMs_ = input.timestampMs;
    const int step = stepOf(dominant(input.pixelDelta));
    if (step == 0 || gestureStepped_) return 0;
    gestureStepped_ = true;
    return step;
  }

  const int units = dominant(input.angleDelta);
  if (units == 0) return 0;
  // A turn the other way starts counting afresh.
  if ((units > 0) != (wheelUnits_ > 0)) wheelUnits_ = 0;
  wheelUnits_ += units;
  if (std::abs(wheelUnits_) < kNotch) return 0;
  const int step = stepOf(wheelUnits_);
  // The remainder keeps its sign: one and a half notches give one step and leave half a notch for
  // the next.
  wheelUnits_ %= kNotch;
  return step;
}

}  // namespace pelmora
