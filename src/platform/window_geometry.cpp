/*
 * Works out where the window opens and how large, from stored dimensions and the current displays.
 * Unreadable stored values are dropped first, then the display holding the stored position is
 * looked up. If there is one, size and position are fitted into its free area; if not, the window
 * is centred on the primary display at the default size. Positions refer to the outer frame, sizes
 * to the content without it.
 */
#include "platform/window_geometry.h"

#include <algorithm>
#include <cmath>

namespace pelmora {

namespace {

bool isFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

bool isUsableSize(QSizeF s) {
  return std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() > 0 && s.height() > 0;
}

// QRectF::contains counts the right and bottom edges in; the next display starts there.
bool containsPoint(const QRectF& area, QPointF p) {
  return p.x() >= area.left() && p.x() < area.left() + area.width() && p.y() >= area.top() &&
         p.y() < area.top() + area.height();
}

// Falls back to the full geometry when no usable available area is given.
QRectF freeArea(const DisplayArea& display) {
  return display.available.isValid() ? display.available : display.geometry;
}

// Start of a span of `length` inside [low, low + room): pinned to `low` when it does not fit.
double keepInside(double start, double length, double low, double room) {
  // With low 0 and room 1920, a start of 1800 and length 400 gives 1520. A length of 2000 gives
  // -80, which max lifts to 0, so the window's start stays visible.
  return std::max(low, std::min(start, low + room - length));
}

}  // namespace

QSizeF defaultWindowSize(const DisplayArea& primary) {
  // The minimum is applied last and so wins even over a smaller display.
  const QSizeF free = freeArea(primary).size();
  return {std::max(minimumWindowSize.width(), std::min(preferredWindowSize.width(), free.width())),
          std::max(minimumWindowSize.height(), std::min(preferredWindowSize.height(), free.height()))};
}

bool isOnScreen(const std::optional<QPointF>& position, const std::vector<DisplayArea>& displays) {
  if (!position || !isFinite(*position)) return false;
  return std::any_of(displays.begin(), displays.end(),
                     [&](const DisplayArea& display) { return containsPoint(display.geometry, *position); });
}

// Position and size are judged separately: a stored size of 800 by 0 is dropped while a finite
// position beside it is kept.
WindowDimensions readableDimensions(const WindowDimensions& stored) {
  WindowDimensions readable;
  if (stored.position && isFinite(*stored.position)) readable.position = stored.position;
  if (stored.size && isUsableSize(*stored.size)) readable.size = stored.size;
  return readable;
}

WindowPlacementPlan placementFor(const WindowDimensions& stored, const std::vector<DisplayArea>& displays,
                                 qsizetype primaryIndex, const QMarginsF& frame) {
  if (displays.empty()) return {QPointF(0, 0), preferredWindowSize, false};
  // An index out of range is pulled to the nearest display: with two displays, -1 becomes 0 and 5
  // becomes 1. The clamp needs the empty list handled above.
  const DisplayArea& primary = displays[std::clamp<qsizetype>(primaryIndex, 0, qsizetype(displays.size()) - 1)];
  const WindowDimensions readable = readableDimensions(stored);
  const QSizeF frameExtra(frame.left() + frame.right(), frame.top() + frame.bottom());

  const auto home = !readable.position ? displays.end()
                                        : std::find_if(displays.begin(), displays.end(), [&](const DisplayArea& d) {
                                            // The full geometry is searched, so a position under a
                                            // panel still finds its display; keepInside later
                                            // moves it into the free area.
                                            return containsPoint(d.geometry, *readable.position);
                                          });
  if (home == displays.end()) {
    const QSizeF size = defaultWindowSize(primary);
    const QRectF free = freeArea(primary);
    const QSizeF outer = size + frameExtra;
    // Centres the outer frame: a 900 by 600 window with 2 by 38 of frame in a free area of 1920 by
    // 1040 at the origin lands at 509, 201. A stored size is not used here.
    return {QPointF(free.left() + (free.width() - outer.width()) / 2, free.top() + (free.height() - outer.height()) / 2),
            size, false};
  }

  const QRectF free = freeArea(*home);
  const QSizeF wanted = readable.size.value_or(defaultWindowSize(primary));
  // The frame is taken off the free area first: 1040 high with 38 of frame leaves at most 1002 for
  // the content, unless the minimum is larger.
  const QSizeF size(std::max(minimumWindowSize.width(), std::min(wanted.width(), free.width() - frameExtra.width())),
                    std::max(minimumWindowSize.height(), std::min(wanted.height(), free.height() - frameExtra.height())));
  const QSizeF outer = size + frameExtra;
  return {QPointF(keepInside(readable.position->x(), outer.width(), free.left(), free.width()),
                  keepInside(readable.position->y(), outer.height(), free.top(), free.height())),
          size, true};
}

}  // namespace pelmora
