#pragma once

#include "core/window_control.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <functional>

namespace pelmora {

// The program's one window as the engine and the tray see it. The window is attached
// once the screens are loaded; until then nothing is mounted and a request to show it
// is only logged.
class DesktopWindow : public QObject, public WindowControl {
  Q_OBJECT

 public:
  // A click on the tray icon takes the focus from the window before the click arrives;
  // a window that had it this recently still counts as in front.
  static constexpr std::chrono::milliseconds recentlyActive{500};

  explicit DesktopWindow(std::function<bool()> isMounted = {}, QObject* parent = nullptr);

  void attach(QWindow* window);
  QWindow* window() const { return window_; }

  bool isDesktopPlatform() const override { return true; }
  bool isMounted() const override;
  // Visible, not minimised, and active now or a moment ago.
  bool isInForeground() const override;
  // A minimised window is restored first.
  QCoro::Task<> showAndFocusWindow() override;
  void showAndFocus();
  void hideWindow();
  void minimizeWindow();

 private:
  void onActiveChanged();

  std::function<bool()> isMounted_;
  QPointer<QWindow> window_;
  QElapsedTimer sinceActive_;
};

// The first showing: shown unless the start asked to stay in the tray; with no tray to
// come back from it starts minimised instead, so it is never out of reach.
void showWindowAtStart(DesktopWindow& window, bool startHidden, bool trayAvailable);

}  // namespace pelmora
