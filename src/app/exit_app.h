#pragma once

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace pelmora {

class AppContainer;
class AppRuntime;

// The steps of the one way the program ends. Each may be left empty where a caller has
// no such part (no window, no tray).
struct ExitAppDependencies {
  // Writes the receive history's pending entries, so what arrived is in the inbox.
  std::function<void()> flushHistory;
  std::function<void()> hideWindow;
  std::function<void()> removeTrayIcon;
  // Tells the nearby devices at once that this one leaves.
  std::function<QCoro::Task<>()> announceExit;
  std::function<QCoro::Task<>()> stopServer;
  std::function<void()> quit = [] { QCoreApplication::exit(0); };
  std::chrono::milliseconds announceLimit{400};
  // The server's stop: it ends running transfers and writes what they left.
  std::chrono::milliseconds cleanupLimit{2000};
};

// The one routine that ends the application: SIGTERM and SIGINT, a shutdown of the
// machine, the tray's close entry, the quit shortcut and a close with close-to-tray off
// all come here. It runs once; later requests return at once. Every step's failure is
// logged and the next step runs, so the process always ends, with exit code 0.
class ExitApp {
 public:
  explicit ExitApp(ExitAppDependencies dependencies) : steps_(std::move(dependencies)) {}

  // `windowHidden`: the caller has hidden the window already.
  QCoro::Task<> run(bool windowHidden = false);
  bool isExiting() const { return exiting_; }

 private:
  void flushHistory();

  ExitAppDependencies steps_;
  bool exiting_ = false;
};

// The history, the announcement and the server of the running program; the caller adds
// the window's and the tray's steps.
ExitAppDependencies programExitSteps(AppContainer& container, AppRuntime& runtime);

}  // namespace pelmora
