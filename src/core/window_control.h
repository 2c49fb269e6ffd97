#pragma once

#include <qcoro/qcorotask.h>

namespace pelmora {

// This instance's window as the engine may ask for it: a second start of the program
// wants it shown, arriving files or a pairing request bring it forward, and questions
// are only asked while a screen is mounted. The screens implement it.
class WindowControl {
 public:
  virtual ~WindowControl() = default;

  virtual bool isDesktopPlatform() const = 0;
  // Whether a user interface is mounted that can show notices and ask questions.
  virtual bool isMounted() const = 0;
  // Visible, not minimised and focused.
  virtual bool isInForeground() const = 0;
  virtual QCoro::Task<> showAndFocusWindow() = 0;
};

}  // namespace pelmora
