#pragma once

#include "platform/power_events.h"

#include <functional>

namespace pelmora {

class AppRuntime;

// What a power event sets going, each step awaited before the next.
struct PowerEventReactionDependencies {
  std::function<QCoro::Task<>()> announceExit;
  // Connectivity subscription and the local addresses, read afresh.
  std::function<QCoro::Task<>()> initNetworkState;
  std::function<QCoro::Task<>()> restartDiscovery;
  std::function<QCoro::Task<>()> forcedQuickScan;
  std::function<QCoro::Task<>()> exitApp;
};

// Sleep: the nearby devices learn at once that this one leaves. Wake-up: the network is
// read again, discovery restarts and a quick scan runs, also when the network did not
// change. Terminate: the program ends through the exit routine, whose announcement is
// the one the peers hear. A failing step ends that event's handling; it is logged and
// never reaches the power-event source.
PowerEventHandler powerEventReaction(PowerEventReactionDependencies steps);

PowerEventReactionDependencies programPowerEventSteps(AppRuntime& runtime, std::function<QCoro::Task<>()> exitApp);

}  // namespace pelmora
