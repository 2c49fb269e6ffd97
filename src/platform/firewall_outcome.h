#pragma once

#include "platform/firewall_plan.h"

#include <QString>

#include <optional>

namespace pelmora {

enum class FirewallResult {
  fieldError,      // a field's text is not a port; nothing ran
  noFirewall,      // no active firewall: nothing needs opening
  updated,         // our ports are open
  nothingChanged,  // the user did not allow the change
  failed,          // the command ran and failed, or could not start
};

struct FirewallOutcome {
  FirewallResult result;
  std::optional<FirewallField> field;  // set with fieldError
  QString output;                      // what the command printed, for the dialog
  friend bool operator==(const FirewallOutcome&, const FirewallOutcome&) = default;
};

}  // namespace pelmora
