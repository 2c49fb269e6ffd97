#pragma once

#include "core/persistence/persistence_service.h"

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace pelmora {

// One display in logical pixels: its whole area and the part without panels.
struct DisplayArea {
  QRectF geometry;
  QRectF available;
  friend bool operator==(const DisplayArea&, const DisplayArea&) = default;
};

inline constexpr QSizeF minimumWindowSize{400, 500};
inline constexpr QSizeF preferredWindowSize{820, 680};

// Where the window opens: its frame's top-left corner and its client size.
struct WindowPlacementPlan {
  QPointF framePosition;
  QSizeF size;
  bool restored = false;  // false: the default size, centred on the primary display
  friend bool operator==(const WindowPlacementPlan&, const WindowPlacementPlan&) = default;
};

// 820 × 680, but never larger than the primary display's free area nor smaller than
// the minimum size.
QSizeF defaultWindowSize(const DisplayArea& primary);

// A position is on screen when some display contains it, wherever the displays lie
// (left of or above the primary one too). NaN and infinite coordinates never are.
bool isOnScreen(const std::optional<QPointF>& position, const std::vector<DisplayArea>& displays);

// The stored values that can be used: non-finite members and sizes that are not
// positive count as absent.
WindowDimensions readableDimensions(const WindowDimensions& stored);

// The stored placement when its position is on a display, with the size capped to that
// display's free area (not below the minimum) and the frame moved inside it; else the
// default size centred on the primary display. `frame` is the window manager's frame
// around the client area.
WindowPlacementPlan placementFor(const WindowDimensions& stored, const std::vector<DisplayArea>& displays,
                                 qsizetype primaryIndex, const QMarginsF& frame = {});

}  // namespace pelmora
