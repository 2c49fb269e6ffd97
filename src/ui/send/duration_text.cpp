#include "ui/send/duration_text.h"

#include "l10n/translations.h"
#include "ui/common/file_size_text.h"

#include <algorithm>
#include <limits>

namespace pelmora {

QString formatDuration(qint64 ms, const Translations& texts) {
  ms = std::max<qint64>(0, ms);
  const qint64 hours = ms / 3'600'000;
  const qint64 minutes = (ms / 60'000) % 60;
  const qint64 seconds = ms / 1000 - (ms / 60'000) * 60;
  if (hours > 0) return texts.durationHourMinSec({.h = hours, .m = minutes, .s = seconds});
  if (minutes > 0) return texts.durationMinSec({.m = minutes, .s = seconds});
  if (seconds < 1) return texts.durationMillis(ms);
  return texts.durationSec(seconds);
}

qint64 uploadSpeed(qint64 totalBytes, qint64 durationMs) {
  if (durationMs < 1) return 0;
  constexpr qint64 noOverflow = std::numeric_limits<qint64>::max() / 1000;
  if (totalBytes > noOverflow) return totalBytes / durationMs * 1000;
  return totalBytes * 1000 / durationMs;
}

QString uploadSummaryStats(qint64 totalBytes, qint64 durationMs, const Translations& texts) {
  return texts.transferStats({.size = fileSizeInText(totalBytes),
                              .speed = fileSizeInText(uploadSpeed(totalBytes, durationMs)),
                              .time = formatDuration(durationMs, texts)});
}

}  // namespace pelmora
