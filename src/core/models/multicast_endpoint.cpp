/*
 * Converts between "group:port" text and an endpoint, with parsing and the public group test
 * sharing one strict address check.
 */
#include "core/models/multicast_endpoint.h"

#include "core/models/port.h"

#include <QStringList>

namespace pelmora {

namespace {

constexpr int kFirstMulticastOctet = 224;
constexpr int kLastMulticastOctet = 239;
constexpr int kMaxOctet = 255;
constexpr int kMaxOctetDigits = 3;

// Only the plain dotted form: the shorthand forms inet_aton takes ("224.1", hex, octal)
// would store a text that other builds read differently.
std::optional<int> firstOctetOf(const QString& address) {
  const QStringList parts = address.split(u'.');
  if (parts.size() != 4) return std::nullopt;
  for (const QString& part : parts) {
    // The length limit also keeps toInt below from overflowing, which would yield 0 and pass the
    // range check.
    if (part.isEmpty() || part.size() > kMaxOctetDigits) return std::nullopt;
    if (!std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) return std::nullopt;
    if (part.toInt() > kMaxOctet) return std::nullopt;
  }
  return parts.front().toInt();
}

}  // namespace

bool isMulticastGroup(const QString& address) {
  const std::optional<int> first = firstOctetOf(address);
  return first && *first >= kFirstMulticastOctet && *first <= kLastMulticastOctet;
}

std::variant<MulticastEndpoint, MulticastTextError> parseMulticastText(const QString& text) {
  const QStringList parts = text.trimmed().split(u':');
  // Even empty text splits into one part, so front() is valid; when both halves are bad, the group
  // error wins.
  if (!isMulticastGroup(parts.front())) return MulticastTextError::group;
  if (parts.size() == 1) return MulticastEndpoint{parts.front(), std::nullopt};
  const std::optional<int> port = parts.size() == 2 ? portFromText(parts[1]) : std::nullopt;
  if (!port) return MulticastTextError::port;
  return MulticastEndpoint{parts.front(), port};
}

// Checks nothing itself; a valid group and port parse back to an equal endpoint.
QString multicastText(const MulticastEndpoint& endpoint) {
  if (!endpoint.port) return endpoint.group;
  return endpoint.group + u':' + QString::number(*endpoint.port);
}

}  // namespace pelmora
