/*
 * Brings up the desktop side of the program and ties it to the runtime. start() sets up the tray,
 * loads the screens, attaches their window and builds the watchers, then shows the window. The
 * first drawn frame, or the event loop when starting hidden, leads to afterFirstFrame(), which
 * runs the runtime's tasks, starts the power events and announces that start-up is done. The ways
 * out set up here, from the window, the tray, the screens and the power events, meet in exitApp().
 */
#include "app/app_shell.h"

#include "app/app_runtime.h"
#include "app/power_event_reaction.h"
#include "core/container/app_container.h"
#include "core/logging/logger.h"
#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"
#include "platform/apply_autostart_setting.h"
#include "ui/common/system_color_scheme.h"
#include "ui/common/user_prompts.h"
#include "ui/home/home_tab.h"

#include <QTimer>

namespace pelmora {

namespace {

const Logger log("Init");
const Logger homeLog("HomePage");

// Adds the window and tray steps to those the engine supplies. The lambdas keep references, so the
// window and the tray must outlive the exit routine; `tray_` is declared before `exit_` for that
// reason.
ExitAppDependencies exitSteps(AppContainer& container, AppRuntime& runtime, DesktopWindow& window, Tray& tray) {
  ExitAppDependencies steps = programExitSteps(container, runtime);
  steps.hideWindow = [&window] { window.hideWindow(); };
  steps.removeTrayIcon = [&tray] { tray.removeIcon(); };
  return steps;
}

}  // namespace

AppShell::AppShell(AppShellDependencies dependencies)
    : deps_(dependencies),
      placement_(deps_.container.persistence()),
      exit_(exitSteps(deps_.container, deps_.runtime, deps_.window, tray_)) {}

// The watchers go first, as they act on the window and the tray. The desktop window belongs to the
// caller and outlives the screens, so it is detached before `ui_` takes the real window with it.
AppShell::~AppShell() {
  trayWatcher_.reset();
  watcher_.reset();
  deps_.window.attach(nullptr);
  ui_.reset();
}

bool AppShell::isMounted() const { return ui_ && ui_->host().isMounted(); }

// A tray that fails to start is only logged, and the program goes on without it. Screens that fail
// to load end the start before any window is attached.
bool AppShell::start() {
  try {
    tray_.initTray();
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Initializing tray failed: ") + QString::fromUtf8(error.what()));
  }

  ui_ = std::make_unique<UiRoot>(UiRootDependencies{.container = deps_.container, .runtime = deps_.runtime});
  if (!ui_->load()) return false;
  QQuickWindow& window = *ui_->window();
  deps_.window.attach(&window);
  restoreWindowPlacement(window, placement_);

  SystemColorScheme& systemColors = ui_->systemColors();
  watcher_ = std::make_unique<WindowWatcher>(WindowWatcherDependencies{
      .settings = deps_.container.settings(),
      .placement = placement_,
      .window = deps_.window,
      .trayAvailable = [this] { return trayAvailability_.isAvailable(); },
      .exitApp = [this](bool windowHidden) { return exitApp(windowHidden); },
      .platformPrefersDark = [&systemColors] { return systemColors.prefersDark(); },
  });
  // The signal tells only of later changes, so the brightness is also set once by hand.
  connect(&systemColors, &SystemColorScheme::changed, watcher_.get(), &WindowWatcher::followPlatformBrightness);
  watcher_->updateWindowBrightness();
  trayWatcher_ = std::make_unique<TrayWatcher>(tray_, deps_.window, [this] { return exitApp(); });
  connect(&ui_->host(), &UiHost::quitRequested, this, [this] { exitApp(); });

  // A hidden window draws no frame: a start at login must still start the server.
  if (deps_.startHidden) {
    // Runs from the event loop, after start() has returned.
    QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
  } else {
    // Connected before the window is shown, so the first frame cannot be missed. The signal comes
    // with every frame, and the flag lets only the first one through.
    connect(&window, &QQuickWindow::frameSwapped, this, [this] {
      if (firstFrameSeen_) return;
      firstFrameSeen_ = true;
      afterFirstFrame();
    });
  }
  showWindowAtStart(deps_.window, deps_.startHidden, trayAvailability_.isAvailable());
  return true;
}

QCoro::Task<> AppShell::exitApp(bool windowHidden) { co_await exit_.run(windowHidden); }

QCoro::Task<> AppShell::afterFirstFrame() {
  ui_->home().selectTab(indexOf(HomeTab::send));
  try {
    co_await deps_.runtime.runStartupTasks([this](UserNotice notice) { showNotice(notice); });
  } catch (const std::exception& error) {
    // Start-up goes on after a failure: power events and the done signal still follow.
    homeLog.warning(QStringLiteral("Start-up tasks failed"), QString::fromUtf8(error.what()));
  }
  powerEvents_ = std::make_unique<PowerEvents>(
      powerEventReaction(programPowerEventSteps(deps_.runtime, [this] { return exitApp(); })));
  co_await powerEvents_->start();
  if (ui_) ui_->home().setStartupDone();
  log.info(QStringLiteral("Start-up done"));
  emit startupDone();
  // The settings are read when the timer fires, so a change made during the delay counts. The
  // timer is dropped if the shell is destroyed first.
  QTimer::singleShot(autostartDelay, this, [this] {
    applyAutostartSetting(autostart_, deps_.container.settings().state());
  });
}

void AppShell::showNotice(const UserNotice& notice) {
  // Before the screens are up, or once they are gone, the notice is dropped.
  if (isMounted()) pelmora::showNotice(ui_->host(), notice);
}

}  // namespace pelmora
