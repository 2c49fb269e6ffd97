/*
 * Builds an id by cutting a 60-bit tick count into three fields, adding random clock sequence and
 * node bits, and writing it all as hex. Two calls for the same moment therefore still differ in
 * their random parts.
 */
#include "transfer/pairing/pairing_id.h"

#include <QRandomGenerator>

#include <array>
#include <cstdint>

namespace pelmora {

namespace {

// 100-nanosecond intervals between 1582-10-15 (the start of UUID time) and 1970-01-01.
constexpr std::uint64_t gregorianToUnixTicks = 0x01B21DD213814000ULL;

}  // namespace

QString pairingIdAt(const QDateTime& time) {
  const std::uint64_t ticks = std::uint64_t(time.toMSecsSinceEpoch()) * 10000ULL + gregorianToUnixTicks +
                              QRandomGenerator::system()->bounded(10000u);  // sub-millisecond part
  // At the Unix epoch with a sub-millisecond part of 0, the three time fields are 13814000, 1dd2
  // and 11b2; the leading 1 of the last is the version, set over the cleared top four bits.
  const std::uint32_t timeLow = std::uint32_t(ticks & 0xFFFFFFFFULL);
  const std::uint16_t timeMid = std::uint16_t((ticks >> 32) & 0xFFFFU);
  const std::uint16_t timeHiAndVersion = std::uint16_t(((ticks >> 48) & 0x0FFFU) | 0x1000U);

  auto* random = QRandomGenerator::system();
  const std::uint16_t clockSeq = std::uint16_t((random->generate() & 0x3FFFU) | 0x8000U);  // variant 10
  std::array<std::uint8_t, 6> node{};
  for (auto& byte : node) byte = std::uint8_t(random->bounded(256u));
  // The multicast bit marks a node that is not a hardware address.
  node[0] |= 0x01U;

  // Fixed widths keep leading zeros; without them the id could fall short of 32 digits.
  QString text = QStringLiteral("%1%2%3%4")
                     .arg(timeLow, 8, 16, QLatin1Char('0'))
                     .arg(timeMid, 4, 16, QLatin1Char('0'))
                     .arg(timeHiAndVersion, 4, 16, QLatin1Char('0'))
                     .arg(clockSeq, 4, 16, QLatin1Char('0'));
  for (const auto byte : node) text += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
  return text;
}

QString newPairingId() { return pairingIdAt(QDateTime::currentDateTimeUtc()); }

}  // namespace pelmora
