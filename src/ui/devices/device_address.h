#pragma once

#include <QString>

#include <optional>

namespace pelmora {

// A peer's address as the user typed it for the add-device dialog.
struct DeviceAddress {
  QString host;
  int port = 0;

  friend bool operator==(const DeviceAddress&, const DeviceAddress&) = default;
};

// Blanks around the text are dropped. The host is a dotted IPv4 address (four decimal
// parts 0 to 255, no leading zeros, which resolvers read as octal) or a host name
// (ASCII letters, digits, "-" and "." in labels of 1 to 63, at most 253 in all); then
// optionally ":" and a port 1 to 65535, where a bare ":" means the default. Anything
// else, an IPv6 address among them (the server listens on IPv4 only), gives none, so
// only checked text ever reaches a URL.
std::optional<DeviceAddress> parseDeviceAddress(const QString& text, int defaultPort);

}  // namespace pelmora
