#pragma once

#include "platform/window_geometry.h"

namespace pelmora {

class PersistenceService;

// Remembers where the main window was and puts it back there at the next start. It
// stores only positions that lie on a display, so a removed monitor never leaves the
// window out of reach.
class WindowPlacement {
 public:
  explicit WindowPlacement(PersistenceService& persistence) : persistence_(persistence) {}

  // Where the window opens on these displays, from what is stored.
  WindowPlacementPlan restore(const std::vector<DisplayArea>& displays, qsizetype primaryIndex,
                              const QMarginsF& frame = {}) const;

  // Stores the frame position and client size when the position lies on a display and
  // the size is usable; answers whether it did. Store failures reach the caller.
  bool save(QPointF framePosition, QSizeF size, const std::vector<DisplayArea>& displays);

 private:
  PersistenceService& persistence_;
};

// The displays Qt knows now, and the index of the primary one among them.
std::vector<DisplayArea> currentDisplayAreas();
qsizetype primaryDisplayIndex();

}  // namespace pelmora
