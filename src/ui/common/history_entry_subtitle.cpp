/*
 * Joins size, date and time of a history entry into one line, led by the device name when there is
 * one.
 */
#include "ui/common/history_entry_subtitle.h"

#include "ui/common/display_text.h"
#include "ui/common/file_size_text.h"
#include "ui/common/short_date_time_format.h"

namespace pelmora {

namespace {

const QString kSeparator = QStringLiteral(" • ");

}  // namespace

QString historyEntrySubtitle(const HistoryEntry& entry, const std::optional<QString>& deviceName, AppLocale locale,
                             const std::optional<QTimeZone>& zone) {
  const ShortDateTimeFormat& format = ShortDateTimeFormat::forLocale(locale, zone);
  // Reads "Laptop • 2.0 MB • date time"; the size comes isolated, so right-to-left text beside it
  // does not reorder its number and unit.
  QString subtitle = fileSizeInText(entry.fileSize) + kSeparator + format.date(entry.timestamp) + u' ' +
                     format.clock(entry.timestamp);
  if (deviceName) subtitle = displayPeerText(*deviceName) + kSeparator + subtitle;
  return subtitle;
}

}  // namespace pelmora
