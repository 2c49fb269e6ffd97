#pragma once

#include "platform/firewall_outcome.h"

namespace pelmora {

class Translations;

// The sentence the firewall dialog shows for an outcome (for a field error, the text
// under that field).
QString firewallOutcomeText(const FirewallOutcome& outcome, const Translations& texts);

}  // namespace pelmora
