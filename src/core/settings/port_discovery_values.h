#pragma once

#include <QString>

#include <optional>

namespace pelmora {

// The server port and the discovery settings, as the port and discovery dialog stores
// them together.
struct PortDiscoveryValues {
  int port = 0;
  QString multicastGroup;
  std::optional<int> multicastPort;  // none: the server port
  bool multicastScan = true;
  bool mdnsScan = true;
  bool fullNetScan = true;
  std::optional<QString> scanIpRange;

  friend bool operator==(const PortDiscoveryValues&, const PortDiscoveryValues&) = default;
};

}  // namespace pelmora
