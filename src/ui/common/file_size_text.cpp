#include "ui/common/file_size_text.h"

namespace pelmora {

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = kKiB * 1024;
constexpr qint64 kGiB = kMiB * 1024;

// bytes / unit × scale, rounded half up, without floating point (a double would print
// 2560 bytes as "2 KB") and without overflow for any positive count.
qint64 scaledQuotient(qint64 bytes, qint64 unit, qint64 scale) {
  const qint64 whole = bytes / unit;
  const qint64 rest = bytes % unit;
  return whole * scale + (rest * scale + unit / 2) / unit;
}

QString withOneDecimal(qint64 tenths, const char* unit) {
  return QStringLiteral("%1.%2 %3").arg(tenths / 10).arg(tenths % 10).arg(QLatin1String(unit));
}

}  // namespace

QString formatFileSize(qint64 bytes) {
  if (bytes < kKiB) return QStringLiteral("%1 B").arg(bytes);
  if (bytes < kMiB) return QStringLiteral("%1 KB").arg(scaledQuotient(bytes, kKiB, 1));
  if (bytes < kGiB) return withOneDecimal(scaledQuotient(bytes, kMiB, 10), "MB");
  return withOneDecimal(scaledQuotient(bytes, kGiB, 10), "GB");
}

QString fileSizeInText(qint64 bytes) { return QChar(0x2066) + formatFileSize(bytes) + QChar(0x2069); }

}  // namespace pelmora
