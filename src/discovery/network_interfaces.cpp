#include "discovery/network_interfaces.h"

#include <QFileInfo>
#include <QDeadlineTimer>
#include <QNetworkInterface>


namespace pelmora {

NetworkAddressSources NetworkAddressSources::system() {
  // The system answers at once; the listing reads rtnetlink synchronously.
  return {[]() -> QCoro::Task<std::optional<QString>> { co_return systemWifiAddress(); },
          []() -> QCoro::Task<std::vector<NetworkInterfaceAddress>> { co_return listNetworkInterfaceAddresses(); }};
}

namespace {

bool isWireless(const QNetworkInterface& interface) {
  if (interface.type() == QNetworkInterface::Wifi) return true;
  // Linux reports most Wi-Fi adapters as Ethernet; sysfs tells them apart.
  const QString base = QStringLiteral("/sys/class/net/") + interface.name();
  return QFileInfo::exists(base + QStringLiteral("/wireless")) || QFileInfo::exists(base + QStringLiteral("/phy80211"));
}

bool isIPv4(const QNetworkAddressEntry& entry) {
  return entry.ip().protocol() == QAbstractSocket::IPv4Protocol;
}

}  // namespace

std::optional<QString> systemWifiAddress() {
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    if (!interface.flags().testFlag(QNetworkInterface::IsUp) || !isWireless(interface)) continue;
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
      if (isIPv4(entry)) return entry.ip().toString();
    }
  }
  return std::nullopt;
}

std::vector<NetworkInterfaceAddress> listNetworkInterfaceAddresses() {
  std::vector<NetworkInterfaceAddress> addresses;
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    const auto flags = interface.flags();
    // "Up" as a peer would see it: administratively up and with a carrier.
    const bool up = flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
      if (!isIPv4(entry)) continue;
      // An address whose preferred lifetime ran out is deprecated: it still answers
      // but is about to go, and new connections should not start from it.
      const bool preferred = !entry.isLifetimeKnown() || !entry.preferredLifetime().hasExpired();
      addresses.push_back({entry.ip().toString(), interface.name(), interface.index(), entry.prefixLength(), up,
                           preferred});
    }
  }
  return addresses;
}

}  // namespace pelmora
