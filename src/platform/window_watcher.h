#pragma once

#include "core/subscription.h"
#include "platform/window_frame.h"
#include "platform/window_geometry.h"
#include "platform/window_placement.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QWindow;

namespace pelmora {

class DesktopWindow;
class SettingsService;

struct WindowWatcherDependencies {
  SettingsService& settings;
  WindowPlacement& placement;
  // Attached to its window before the watcher is made.
  DesktopWindow& window;
  // Whether a tray shows the icon the window can come back from.
  std::function<bool()> trayAvailable = [] { return false; };
  // The exit routine; its argument tells that the window is hidden already.
  std::function<QCoro::Task<>(bool windowHidden)> exitApp = {};
  // The desktop's light/dark preference.
  std::function<bool()> platformPrefersDark = [] { return false; };
  std::function<std::vector<DisplayArea>()> displays = currentDisplayAreas;
  std::function<void(QWindow&, bool dark)> setFrameDark = setWindowFrameDark;
};

// Watches the shell's window: the close button hides it to the tray (or minimises it
// when no tray is there) or ends the program, as close-to-tray says; its place and size
// are saved 300 ms after the last move or resize and on close; the frame follows the
// desktop's brightness while the theme does.
class WindowWatcher : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds saveDelay{300};

  explicit WindowWatcher(WindowWatcherDependencies dependencies, QObject* parent = nullptr);
  ~WindowWatcher() override;

  // Off: a close request closes the window as Qt would.
  void setPreventClose(bool on) { preventClose_ = on; }
  QCoro::Task<> onWindowClose();
  // Run on each change of the desktop's brightness.
  void followPlatformBrightness();
  // The frame's brightness from the theme mode in use.
  void updateWindowBrightness();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void schedulePersist();
  void persistWindowDimensions();

  WindowWatcherDependencies deps_;
  QTimer debounceTimer_;
  bool closing_ = false;
  bool preventClose_ = true;
  Subscription settingsListener_;
};

// Sizes and places the window from what is stored, before it is first shown: the
// minimum size, then the stored place when it is on a display, else the default size
// centred on the primary display.
void restoreWindowPlacement(QWindow& window, const WindowPlacement& placement,
                            const std::vector<DisplayArea>& displays = currentDisplayAreas());

// Wayland does not tell a window where it is nor let it choose: only its size counts.
bool windowPositionIsKnown();

}  // namespace pelmora
