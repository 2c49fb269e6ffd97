/*
 * Carries the window's frame position and client size between the persistence service and the
 * geometry rules, and turns Qt's screens into the display list those rules use.
 */
#include "platform/window_placement.h"

#include "core/persistence/persistence_service.h"

#include <QGuiApplication>
#include <QScreen>

namespace pelmora {

WindowPlacementPlan WindowPlacement::restore(const std::vector<DisplayArea>& displays, qsizetype primaryIndex,
                                             const QMarginsF& frame) const {
  return placementFor(persistence_.getWindowDimensions(), displays, primaryIndex, frame);
}

bool WindowPlacement::save(QPointF framePosition, QSizeF size, const std::vector<DisplayArea>& displays) {
  const WindowDimensions readable = readableDimensions({framePosition, size});
  // A NaN coordinate or a size such as 0 × 300 is absent from `readable`; either one leaves the
  // earlier stored values untouched.
  if (!readable.size || !isOnScreen(readable.position, displays)) return false;
  persistence_.setWindowDimensions(framePosition, size);
  return true;
}

std::vector<DisplayArea> currentDisplayAreas() {
  std::vector<DisplayArea> areas;
  for (const QScreen* screen : QGuiApplication::screens()) {
    areas.push_back({QRectF(screen->geometry()), QRectF(screen->availableGeometry())});
  }
  return areas;
}

qsizetype primaryDisplayIndex() {
  // indexOf gives -1 when the primary screen is not listed; the clamp makes that 0, even for an
  // empty list.
  return std::max<qsizetype>(0, QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen()));
}

}  // namespace pelmora
