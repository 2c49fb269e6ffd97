/*
 * Turns a power event into an ordered run of awaited steps. The handler starts a guarded
 * coroutine, which owns a copy of the steps and logs what they throw, and inside it the event
 * selects the steps to run.
 */
#include "app/power_event_reaction.h"

#include "app/app_runtime.h"
#include "core/logging/logger.h"

namespace pelmora {

namespace {

const Logger log("HomePage");

// A step left empty is skipped, as calling an empty function would throw and end the event's
// remaining steps.
QCoro::Task<> runStep(const std::function<QCoro::Task<>()>& step) {
  if (step) co_await step();
}

// The reference stays valid across the awaits because the guarded caller holds the steps in its
// own frame until this ends.
QCoro::Task<> react(const PowerEventReactionDependencies& steps, PowerEvent event) {
  switch (event) {
    case PowerEvent::sleep:
      co_await runStep(steps.announceExit);
      co_return;
    case PowerEvent::wakeUp:
      // The order matters, and a throw stops the rest: if reading the network state fails, neither
      // the restart nor the scan runs.
      co_await runStep(steps.initNetworkState);
      co_await runStep(steps.restartDiscovery);
      co_await runStep(steps.forcedQuickScan);
      co_return;
    case PowerEvent::terminate:
      co_await runStep(steps.exitApp);
      co_return;
  }
}

// The steps are copied into the frame: the handler may go while a step is awaited.
QCoro::Task<> reactGuarded(PowerEventReactionDependencies steps, PowerEvent event) {
  try {
    co_await react(steps, event);
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Handling a power event failed"), QString::fromUtf8(error.what()));
  }
}

}  // namespace

PowerEventHandler powerEventReaction(PowerEventReactionDependencies steps) {
  return [steps = std::move(steps)](PowerEvent event) { return reactGuarded(steps, event); };
}

PowerEventReactionDependencies programPowerEventSteps(AppRuntime& runtime, std::function<QCoro::Task<>()> exitApp) {
  DiscoveryStack& discovery = runtime.discovery();
  return {
      .announceExit = [&discovery] { return discovery.nearbyDevices().announceExit(); },
      .initNetworkState = [&discovery] { return discovery.networkState().init(); },
      .restartDiscovery = [&discovery] { return discovery.controller().requestRestart(); },
      .forcedQuickScan = [&discovery] { return discovery.controller().quickScan(true); },
      .exitApp = std::move(exitApp),
  };
}

}  // namespace pelmora
