#pragma once

#include "discovery/network_state.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace pelmora {

// Where the network state reads this machine's addresses from. The defaults ask the
// system; a test hands in the answers of a machine it cannot build, such as Wi-Fi.
// Both may be slow, and both may fail.
struct NetworkAddressSources {
  std::function<QCoro::Task<std::optional<QString>>()> wifiAddress;
  std::function<QCoro::Task<std::vector<NetworkInterfaceAddress>>()> interfaceAddresses;

  static NetworkAddressSources system();
};

// The first IPv4 address of the first wireless interface that is up.
std::optional<QString> systemWifiAddress();

// Every IPv4 address of every interface, with its prefix length and whether the
// interface is up and the address preferred.
std::vector<NetworkInterfaceAddress> listNetworkInterfaceAddresses();

}  // namespace pelmora
