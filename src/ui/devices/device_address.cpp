/*
 * Turns typed text into a host and a port, or into nothing when a part fails its check. The text
 * is trimmed and split at the colon, the host is judged as an IPv4 address or as a name, and the
 * port is read last.
 */
#include "ui/devices/device_address.h"

#include "core/models/port.h"

#include <QStringList>

#include <algorithm>

namespace pelmora {

namespace {

constexpr qsizetype kMaxHostLength = 253;
constexpr qsizetype kMaxLabelLength = 63;
constexpr qsizetype kMaxPortDigits = 5;
constexpr int kMaxOctet = 255;

// ASCII only: QChar::isDigit would also accept the digits of other scripts.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool isDigits(QStringView text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text) {
    if (!isAsciiDigit(c)) return false;
  }
  return true;
}

bool isIpv4(const QString& host) {
  const QStringList parts = host.split(u'.');
  if (parts.size() != 4) return false;
  for (const QString& part : parts) {
    // At most three digits, so toInt below cannot overflow. A lone "0" passes, while "01" fails on
    // the next line.
    if (!isDigits(part) || part.size() > 3) return false;
    if (part.size() > 1 && part.front() == u'0') return false;
    if (part.toInt() > kMaxOctet) return false;
  }
  return true;
}

bool isHostName(const QString& host) {
  if (host.isEmpty() || host.size() > kMaxHostLength) return false;
  for (const QString& label : host.split(u'.')) {
    // split keeps empty parts, so "a..b" and "nas." are refused here for their empty label.
    if (label.isEmpty() || label.size() > kMaxLabelLength) return false;
    for (const QChar c : label) {
      if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'-') return false;
    }
  }
  return true;
}

bool isValidHost(const QString& host) {
  // Digits and dots only are an IPv4 address or nothing: "010.0.0.1" must not reach a
  // resolver that reads it as octal.
  const bool numeric = !host.isEmpty() && std::all_of(host.begin(), host.end(), [](QChar c) {
    return isAsciiDigit(c) || c == u'.';
  });
  return numeric ? isIpv4(host) : isHostName(host);
}

}  // namespace

std::optional<DeviceAddress> parseDeviceAddress(const QString& text, int defaultPort) {
  const QString trimmed = text.trimmed();
  const QStringList parts = trimmed.split(u':');
  // "::1" splits into three parts and ends here. ":80" gets past this, but its empty host fails
  // the next check.
  if (parts.size() > 2) return std::nullopt;
  const QString& host = parts.front();
  if (!isValidHost(host)) return std::nullopt;
  DeviceAddress address{host, defaultPort};
  // "nas:8080" takes 8080, while "nas" and "nas:" both keep the default port, which is not checked
  // here.
  if (parts.size() == 2 && !parts[1].isEmpty()) {
    const QString& port = parts[1];
    // Five digits always fit an int. "70000" passes this line and is left to the range check.
    if (!isDigits(port) || port.size() > kMaxPortDigits) return std::nullopt;
    address.port = port.toInt();
    if (!isValidPort(address.port)) return std::nullopt;
  }
  return address;
}

}  // namespace pelmora
