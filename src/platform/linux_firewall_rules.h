#pragma once

#include "platform/firewall_command_runner.h"
#include "platform/firewall_detector.h"
#include "platform/firewall_rules.h"

namespace pelmora {

// firewalld or ufw through one pkexec call; nothing at all when neither is active.
class LinuxFirewallRules : public FirewallRules {
 public:
  explicit LinuxFirewallRules(FirewallDetector detector = FirewallDetector(),
                              std::shared_ptr<FirewallCommandRunner> runner = std::make_shared<FirewallCommandRunner>());

  QCoro::Task<FirewallOutcome> addFirewallRules(QString portText, QString multicastText) override;

 private:
  QCoro::Task<FirewallOutcome> openPorts(QString portText, QString multicastText);

  FirewallDetector detector_;
  std::shared_ptr<FirewallCommandRunner> runner_;
};

}  // namespace pelmora
