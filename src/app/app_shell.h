#pragma once

#include "app/exit_app.h"
#include "app/ui_root.h"
#include "core/models/user_text.h"
#include "platform/desktop_window.h"
#include "platform/power_events.h"
#include "platform/tray.h"
#include "platform/window_placement.h"
#include "platform/window_watcher.h"
#include "platform/xdg_autostart.h"

#include <QObject>

#include <memory>

namespace pelmora {

class AppContainer;
class AppRuntime;

struct AppShellDependencies {
  AppContainer& container;
  AppRuntime& runtime;
  // The window the runtime was given; the shell attaches the screens' window to it.
  DesktopWindow& window;
  // Started at login ("/startup"): the window stays in the tray.
  bool startHidden = false;
};

// The screens and the desktop around them: the tray, the window's watcher and place,
// the power events, the login start and the one exit routine.
class AppShell : public QObject {
  Q_OBJECT

 public:
  explicit AppShell(AppShellDependencies dependencies);
  ~AppShell() override;

  // Loads the screens hidden, puts the window where it was and shows it (unless the
  // start asked for the tray); the start-up tasks follow the first frame. False when
  // the screens could not be loaded (logged).
  bool start();
  bool isMounted() const;

  // The one way the program ends; later calls change nothing.
  QCoro::Task<> exitApp(bool windowHidden = false);

  // How long after the start-up tasks the login start is made to follow the setting.
  static constexpr std::chrono::milliseconds autostartDelay{2000};

 signals:
  void startupDone();

 private:
  QCoro::Task<> afterFirstFrame();
  void showNotice(const UserNotice& notice);

  AppShellDependencies deps_;
  WindowPlacement placement_;
  XdgAutostart autostart_;
  TrayAvailability trayAvailability_;
  Tray tray_;
  std::unique_ptr<UiRoot> ui_;
  std::unique_ptr<WindowWatcher> watcher_;
  std::unique_ptr<TrayWatcher> trayWatcher_;
  std::unique_ptr<PowerEvents> powerEvents_;
  ExitApp exit_;
  bool firstFrameSeen_ = false;
};

}  // namespace pelmora
