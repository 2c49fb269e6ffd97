#pragma once

#include <qcoro/qcorotask.h>

namespace pelmora {

// The window of this instance, as far as a second start of the program may ask for it.
class InstanceWindow {
 public:
  virtual ~InstanceWindow() = default;

  virtual bool isDesktopPlatform() const = 0;
  virtual QCoro::Task<> showAndFocusWindow() = 0;
};

}  // namespace pelmora
