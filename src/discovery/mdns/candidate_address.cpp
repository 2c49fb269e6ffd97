/*
 * Parses, classifies and ranks the IPv4 addresses a peer may be reached at. The range checks and
 * the score work on the number from parseIPv4(), so a network test is a shift and a comparison,
 * and text that does not parse belongs to no range.
 */
#include "discovery/mdns/candidate_address.h"

#include <arpa/inet.h>

namespace pelmora {

std::optional<std::uint32_t> parseIPv4(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return std::nullopt;
  std::uint32_t value = 0;
  for (const QString& part : parts) {
    // At most three digits, so toInt() cannot overflow; "010" is read as decimal 10.
    if (part.isEmpty() || part.size() > 3) return std::nullopt;
    for (const QChar c : part) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    }
    const int byte = part.toInt();
    if (byte > 255) return std::nullopt;
    value = (value << 8) | std::uint32_t(byte);
  }
  return value;
}

bool isPrivateIPv4(const QString& text) {
  const auto value = parseIPv4(text);
  if (!value) return false;
  return (*value >> 24) == 10 || (*value >> 20) == ((172u << 4) | 1u) || (*value >> 16) == ((192u << 8) | 168u);
}

bool isLinkLocalIPv4(const QString& text) {
  const auto value = parseIPv4(text);
  return value && (*value >> 16) == ((169u << 8) | 254u);
}

bool isIPv4Literal(const QString& text) {
  // The C parser would stop at an embedded NUL and take the text before it.
  if (text.contains(QChar(u'\0'))) return false;
  in_addr address{};
  return inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
}

bool isReachableCandidateAddress(const QString& text) {
  const auto value = parseIPv4(text);
  if (!value) return false;
  const std::uint32_t first = *value >> 24;
  return first != 0 && first != 127 && first < 224;
}

int scoreCandidateAddress(const QString& address, const QStringList& localIps,
                          const std::optional<QString>& knownIp) {
  // Compared as text, so a known address wins even if it is not IPv4.
  if (knownIp && address == *knownIp) return 1000;
  const auto candidate = parseIPv4(address);
  if (candidate) {
    for (qsizetype j = 0; j < localIps.size(); ++j) {
      const auto local = parseIPv4(localIps[j]);
      if (local && (*local >> 8) == (*candidate >> 8)) return 900 - int(j);
    }
    for (qsizetype j = 0; j < localIps.size(); ++j) {
      const auto local = parseIPv4(localIps[j]);
      if (local && (*local >> 16) == (*candidate >> 16)) return 700 - int(j);
    }
  }
  if (isPrivateIPv4(address) && !isLinkLocalIPv4(address)) return 300;
  if (isLinkLocalIPv4(address)) return 100;
  return 0;
}

}  // namespace pelmora
