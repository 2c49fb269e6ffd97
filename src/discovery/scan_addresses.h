#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace pelmora {

// The address arithmetic of the scans. An IPv4 address's number is a·2^24 + b·2^16 +
// c·2^8 + d of its parts, taken modulo 2^32; a /24 network is the number with its low
// 8 bits cleared.

// The most addresses one user-given range may hold: a /16. A larger range would keep
// a sweep running for hours.
inline constexpr quint64 maxScanRangeAddresses = 65536;

// Fails (none) on text with fewer than four parts or a part that is not an integer;
// parts beyond the fourth are ignored and no part is tested against 0..255.
std::optional<quint32> ipv4ToInt(const QString& address);

QString formatIPv4(quint32 number);

// "a.b.c.d-e.f.g.h" or "a.b.c.d-n" (n replaces the last octet); answers [start, end],
// or an empty list for text that does not parse, an end below the start, or a range
// of more than maxScanRangeAddresses addresses.
std::vector<quint32> parseScanIpRange(const QString& text);

// False for an address whose last part is 0 or 255, or that does not parse.
bool isHostOctet(const QString& address);

// The first address of each /24 network, in the order of first appearance.
std::vector<QString> groupBySubnet24(const std::vector<QString>& addresses);

}  // namespace pelmora
