#pragma once

#include "platform/firewall_outcome.h"

#include <qcoro/qcorotask.h>

namespace pelmora {

// Opens the firewall for the server port, the multicast port and mDNS, from the port
// and multicast fields of the port dialog as they read now. Never fails: the outcome
// says what happened.
class FirewallRules {
 public:
  virtual ~FirewallRules() = default;
  virtual QCoro::Task<FirewallOutcome> addFirewallRules(QString portText, QString multicastText) = 0;
};

}  // namespace pelmora
