#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace pelmora {

// The group the discovery announcements go to, and their UDP port when it is not the
// server's.
struct MulticastEndpoint {
  QString group;
  std::optional<int> port;

  friend bool operator==(const MulticastEndpoint&, const MulticastEndpoint&) = default;
};

// Which half of "group[:port]" could not be used.
enum class MulticastTextError { group, port };

// True for a dotted IPv4 address (four decimal parts, each 0 to 255) in 224.0.0.0/4.
bool isMulticastGroup(const QString& address);

// "group" or "group:port" after trimming; one colon at most.
std::variant<MulticastEndpoint, MulticastTextError> parseMulticastText(const QString& text);

// The field's text for a stored endpoint: the group, and ":port" when one is set.
QString multicastText(const MulticastEndpoint& endpoint);

}  // namespace pelmora
