#pragma once

#include "core/settings/port_discovery_values.h"
#include "core/settings/settings_state.h"

#include <QString>

#include <variant>

namespace pelmora {

// The port and discovery dialog's fields as the user left them.
struct PortDiscoveryFields {
  QString portText;
  QString multicastText;  // "group[:port]"
  QString scanIpRangeText;
  bool multicastScan = true;
  bool mdnsScan = true;
  bool fullNetScan = true;

  friend bool operator==(const PortDiscoveryFields&, const PortDiscoveryFields&) = default;
};

// Which fields hold text that cannot be stored; each shows its error under it.
struct PortDiscoveryErrors {
  bool port = false;
  bool multicast = false;
  bool scanIpRange = false;

  bool any() const { return port || multicast || scanIpRange; }
  friend bool operator==(const PortDiscoveryErrors&, const PortDiscoveryErrors&) = default;
};

using PortDiscoveryReading = std::variant<PortDiscoveryValues, PortDiscoveryErrors>;

// From the dialog's texts and switches to the values to store. The port is always
// checked; the multicast and range fields are checked while their switch is on. A
// switched-off field's text is taken when it is valid, and otherwise the stored value
// stays, so a half-typed field that is not in use never blocks the dialog.
class PortDiscoveryForm {
 public:
  // The fields as the dialog opens over the stored settings.
  static PortDiscoveryFields fieldsOf(const SettingsState& settings);
  static PortDiscoveryReading read(const PortDiscoveryFields& fields, const SettingsState& stored);
};

}  // namespace pelmora
