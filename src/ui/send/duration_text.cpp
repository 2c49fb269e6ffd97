#include "ui/send/duration_text.h"

#include "l10n/translations.h"

#include <algorithm>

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

}  // namespace pelmora
