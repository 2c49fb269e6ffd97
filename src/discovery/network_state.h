#pragma once

#include "core/models/json_codec.h"

#include <optional>
#include <vector>

namespace pelmora {

// This device's private IPv4 addresses, the Wi-Fi address first and router-like
// addresses (ending ".1") last.
struct NetworkState {
  std::vector<QString> localIps;
  bool initialized = false;

  friend bool operator==(const NetworkState&, const NetworkState&) = default;
};

template <>
struct RecordTraits<NetworkState> {
  static constexpr const char* name = "NetworkState";
  static auto fields() {
    return std::make_tuple(field("localIps", &NetworkState::localIps),
                           field("initialized", &NetworkState::initialized));
  }
};

// One IPv4 address of one network interface.
struct NetworkInterfaceAddress {
  QString address;
  QString interfaceName;
  int interfaceIndex = 0;
  std::optional<int> prefixLength;  // absent when the fallback listing supplied the entry
  bool isUp = false;
  bool isPreferred = false;

  // Whether the /24 around the address may be swept: a /32 (a point-to-point or VPN
  // address) has no neighbours to find.
  bool isSweepCandidate() const;

  // "<address>/<prefix> (<name> #<index>, up: <bool>, preferred: <bool>)".
  QString text() const;

  friend bool operator==(const NetworkInterfaceAddress&, const NetworkInterfaceAddress&) = default;
};

// 10/8, 172.16/12 and 192.168/16 only; IPv6, loopback, link-local, public and
// malformed text are not private.
bool isPrivateIPv4Address(const QString& text);

// The preferred (Wi-Fi) address first unless it ends with ".1"; addresses ending with
// ".1" last; otherwise the given order.
std::vector<QString> orderLocalIps(const std::vector<QString>& addresses, const std::optional<QString>& preferred);

// "[a, b]", the list form of the network-state log lines.
QString listForm(const QStringList& items);

}  // namespace pelmora
