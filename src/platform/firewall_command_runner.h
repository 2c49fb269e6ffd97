#pragma once

#include "platform/firewall_plan.h"

#include <qcoro/qcorotask.h>

namespace pelmora {

struct CommandResult {
  bool started = false;
  int exitCode = -1;  // -1 when it did not start or crashed
  QString output;     // standard output and error, in the order printed
};

// Runs a plan's elevated command and collects what it prints.
class FirewallCommandRunner {
 public:
  virtual ~FirewallCommandRunner() = default;
  virtual QCoro::Task<CommandResult> run(FirewallPlan plan);
};

}  // namespace pelmora
