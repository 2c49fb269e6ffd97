/*
 * Classifies and orders this machine's IPv4 addresses and words them for the log. Results depend
 * on the arguments alone, so no call needs another before it. Ordering first merges the preferred
 * address into the list and then leaves the ranking to one stable sort.
 */
#include "discovery/network_state.h"

#include <QHostAddress>

#include <algorithm>

namespace pelmora {

// An absent prefix length compares unequal to 32, so an entry without one still counts.
bool NetworkInterfaceAddress::isSweepCandidate() const { return isUp && isPreferred && prefixLength != 32; }

QString NetworkInterfaceAddress::text() const {
  const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
  return QStringLiteral("%1/%2 (%3 #%4, up: %5, preferred: %6)")
      .arg(address, prefixLength ? QString::number(*prefixLength) : QStringLiteral("null"), interfaceName,
           QString::number(interfaceIndex), flag(isUp), flag(isPreferred));
}

bool isPrivateIPv4Address(const QString& text) {
  QHostAddress address;
  // QHostAddress accepts forms like "10" or "0x0a000001"; only a dotted quad counts.
  if (text.count(QLatin1Char('.')) != 3 || !address.setAddress(text) ||
      address.protocol() != QAbstractSocket::IPv4Protocol) {
    return false;
  }
  const quint32 value = address.toIPv4Address();
  const int a = int(value >> 24);
  const int b = int((value >> 16) & 0xff);
  return a == 10 || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31);
}

namespace {

std::vector<QString> rankSort(std::vector<QString> addresses, const std::optional<QString>& preferred) {
  const auto rank = [&](const QString& address) {
    if (preferred && address == *preferred) return 10;
    return address.endsWith(QLatin1String(".1")) ? 0 : 1;
  };
  // Stable, so that addresses of equal rank keep the order they came in.
  std::stable_sort(addresses.begin(), addresses.end(),
                   [&](const QString& a, const QString& b) { return rank(a) > rank(b); });
  return addresses;
}

}  // namespace

std::vector<QString> orderLocalIps(const std::vector<QString>& addresses, const std::optional<QString>& preferred) {
  if (!preferred) return rankSort(addresses, std::nullopt);
  if (addresses.empty()) return {*preferred};
  std::vector<QString> unique{*preferred};
  for (const QString& address : addresses) {
    if (std::find(unique.begin(), unique.end(), address) == unique.end()) unique.push_back(address);
  }
  if (preferred->endsWith(QLatin1String(".1"))) return rankSort(std::move(unique), std::nullopt);
  return rankSort(std::move(unique), preferred);
}

QString listForm(const QStringList& items) {
  return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace pelmora
