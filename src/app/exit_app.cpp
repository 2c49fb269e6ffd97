/*
 * Ends the program in a fixed order: save the history, hide the window and tray icon, announce the
 * exit to nearby devices, stop the server, save again and quit. Each step is optional and is
 * skipped when its function is empty. Standard exceptions and time-outs are logged without
 * stopping the rest, so a failing step does not keep the program open.
 */
#include "app/exit_app.h"

#include "app/app_runtime.h"
#include "app/bounded_task.h"
#include "core/logging/logger.h"
#include "transfer/history/receive_history_notifier.h"

namespace pelmora {

namespace {

const Logger log("TrayHelper");

QString textOf(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

void ExitApp::flushHistory() {
  if (!steps_.flushHistory) return;
  try {
    steps_.flushHistory();
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Failed to write the receive history while exiting"), textOf(error));
  }
}

QCoro::Task<> ExitApp::run(bool windowHidden) {
  // Set before the first await and never cleared. A second call made while the first is waiting
  // returns at once and does not wait for it.
  if (exiting_) co_return;
  exiting_ = true;

  // Saved before the steps that may take long, so the history so far does not depend on them.
  flushHistory();
  if (!windowHidden && steps_.hideWindow) {
    try {
      steps_.hideWindow();
    } catch (const std::exception& error) {
      log.warning(QStringLiteral("Failed to hide window while exiting"), textOf(error));
    }
  }

  try {
    if (steps_.removeTrayIcon) steps_.removeTrayIcon();
    // Stays true without an announce step, so a missing step is not logged as a time-out.
    bool announced = true;
    if (steps_.announceExit) announced = co_await finishesWithin(steps_.announceExit(), steps_.announceLimit);
    if (!announced) log.warning(QStringLiteral("Exit cleanup did not complete"), QStringLiteral("time-out"));
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Exit cleanup did not complete"), textOf(error));
  }

  if (steps_.stopServer) {
    try {
      // Past its limit the stop runs on unawaited, and the exit continues without it.
      const bool stopped = co_await finishesWithin(steps_.stopServer(), steps_.cleanupLimit);
      if (!stopped) log.warning(QStringLiteral("Stopping the server did not complete"), QStringLiteral("time-out"));
    } catch (const std::exception& error) {
      log.warning(QStringLiteral("Stopping the server failed"), textOf(error));
    }
  }
  // Files that finished while the server stopped.
  flushHistory();
  if (steps_.quit) steps_.quit();
}

// Fills in only what the engine can do. The window and tray steps are left for the caller to add.
ExitAppDependencies programExitSteps(AppContainer& container, AppRuntime& runtime) {
  ExitAppDependencies steps;
  steps.flushHistory = [&container] { container.get<ReceiveHistoryNotifier>().flush(); };
  steps.announceExit = [&runtime] { return runtime.discovery().nearbyDevices().announceExit(); };
  steps.stopServer = [&runtime] { return runtime.server().stopServer(); };
  return steps;
}

}  // namespace pelmora
