/*
 * Converts dotted IPv4 text to a 32-bit number and back, and builds on that number to read scan
 * ranges, test host addresses and pick one address per /24 network. Text that does not parse gives
 * none, false or an empty list, or is skipped, so one bad address does not stop a whole list.
 */
#include "discovery/scan_addresses.h"

#include <QStringList>

#include <set>

namespace pelmora {

namespace {

std::optional<qint64> parseInteger(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace

std::optional<quint32> ipv4ToInt(const QString& address) {
  const QStringList parts = address.split(QLatin1Char('.'));
  if (parts.size() < 4) return std::nullopt;
  // Unsigned arithmetic wraps modulo 2^64, which keeps the value modulo 2^32 exact.
  quint64 number = 0;
  for (int i = 0; i < 4; ++i) {
    const auto part = parseInteger(parts[i]);
    if (!part) return std::nullopt;
    number += quint64(*part) << (8 * (3 - i));
  }
  return quint32(number);
}

QString formatIPv4(quint32 number) {
  return QStringLiteral("%1.%2.%3.%4").arg(number >> 24).arg((number >> 16) & 255).arg((number >> 8) & 255).arg(number & 255);
}

std::vector<quint32> parseScanIpRange(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('-'));
  if (parts.size() != 2 || parts[0].split(QLatin1Char('.')).size() != 4) return {};
  const auto start = ipv4ToInt(parts[0].trimmed());
  if (!start) return {};
  quint32 end = 0;
  if (parts[1].contains(QLatin1Char('.'))) {
    const auto parsed = ipv4ToInt(parts[1].trimmed());
    if (!parsed) return {};
    end = *parsed;
  } else {
    const auto octet = parseInteger(parts[1]);
    if (!octet) return {};
    end = (*start & ~quint32(255)) | (quint32(*octet) & 255);
  }
  // The count is widened to 64 bits because the full IPv4 range holds 2^32 addresses, which would
  // wrap to 0 in 32 bits.
  if (end < *start || quint64(end) - *start + 1 > maxScanRangeAddresses) return {};
  return {*start, end};
}

bool isHostOctet(const QString& address) {
  const auto number = ipv4ToInt(address);
  if (!number) return false;
  const quint32 last = *number & 255;
  return last != 0 && last != 255;
}

std::vector<QString> groupBySubnet24(const std::vector<QString>& addresses) {
  std::vector<QString> first;
  std::set<quint32> seen;
  for (const QString& address : addresses) {
    const auto number = ipv4ToInt(address);
    if (!number) continue;
    if (seen.insert(*number & ~quint32(255)).second) first.push_back(address);
  }
  return first;
}

}  // namespace pelmora
