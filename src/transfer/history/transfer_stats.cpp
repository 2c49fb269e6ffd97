/*
 * Boils a session's file list down to one summary line of byte totals, file counts, duration and
 * average rate. formatTransferStats totals the files in a single pass, takes the elapsed time from
 * durationBetween and has each byte figure written by formatByteSize, which callers may also use
 * alone. Nothing is kept between calls.
 */
#include "transfer/history/transfer_stats.h"

#include "transfer/history/saturating.h"

#include <algorithm>
#include <array>

namespace pelmora {

namespace {

constexpr qint64 maxDurationMs = qint64(1) << 62;

qint64 durationBetween(qint64 startMs, qint64 endMs) {
  qint64 difference = 0;
  // On overflow the order of the two times decides: the upper limit, or 0 when the end precedes
  // the start. The clamp below likewise turns a negative difference into 0.
  if (__builtin_sub_overflow(endMs, startMs, &difference)) return endMs > startMs ? maxDurationMs : 0;
  return std::clamp<qint64>(difference, 0, maxDurationMs);
}

}  // namespace

QString formatTransferStats(const QString& alias, const QString& direction, qint64 endMs,
                            const std::vector<FileStat>& stats, const QString& outcome,
                            std::optional<qint64> startMs) {
  qint64 offeredBytes = 0;
  qint64 okBytes = 0;
  int ok = 0;
  int failed = 0;
  int skipped = 0;
  for (const FileStat& stat : stats) {
    // Must precede the counted check, since skipped files carry counted = false and would never be
    // tallied after it.
    if (stat.status == FileStatus::skipped) ++skipped;
    if (!stat.counted) continue;
    offeredBytes = saturatingAdd(offeredBytes, stat.size);
    if (stat.status == FileStatus::finished) {
      ++ok;
      okBytes = saturatingAdd(okBytes, stat.size);
    } else if (stat.status == FileStatus::failed) {
      ++failed;
    }
  }
  const qint64 durationMs = startMs ? durationBetween(*startMs, endMs) : 0;
  // A missing start or zero duration gives rate 0 instead of dividing by zero; 2048 bytes in 500
  // ms give 4096 bytes per second.
  const qint64 rate = durationMs >= 1 ? roundToBytes(double(okBytes) * 1000.0 / double(durationMs)) : 0;
  // Concatenated, not arg()-chained: an alias holding "%7" must stay as it is.
  return direction + QLatin1Char(' ') + outcome + QStringLiteral(" with ") + alias +
         QStringLiteral(": ") + formatByteSize(okBytes) + QLatin1Char('/') + formatByteSize(offeredBytes) +
         QStringLiteral(" transferred, ") + QString::number(ok) + QStringLiteral(" ok, ") + QString::number(failed) +
         QStringLiteral(" failed, ") + QString::number(skipped) + QStringLiteral(" skipped, ") +
         QString::number(durationMs) + QStringLiteral("ms, ") + formatByteSize(rate) + QStringLiteral("/s");
}

QString formatByteSize(qint64 bytes) {
  static constexpr std::array units{"B", "KiB", "MiB", "GiB"};
  double value = double(bytes);
  std::size_t unit = 0;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  if (unit == 0) return QString::number(bytes) + QStringLiteral(" B");
  // Tenths rounded with halves going up, then written as digits so no binary rounding shows.
  const qint64 tenths = roundToBytes(std::floor(value * 10 + 0.5));
  // 1280 bytes are 1.25 KiB, so 12.5 + 0.5 gives 13 tenths: "1.3 KiB". The unit is fixed before
  // rounding, so 1048575 bytes read "1024.0 KiB".
  return QStringLiteral("%1.%2 %3").arg(tenths / 10).arg(tenths % 10).arg(QLatin1String(units[unit]));
}

}  // namespace pelmora
