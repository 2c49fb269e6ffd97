#include "ui/common/history_entry_subtitle.h"

#include "ui/common/display_text.h"
#include "ui/common/file_size_text.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace pelmora {

namespace {

const QString kSeparator = QStringLiteral(" • ");

icu::UnicodeString toIcu(const QString& text) {
  return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The locale's best pattern for a skeleton ("yMd", "jm"); ICU picks the field order,
// separators and 12- or 24-hour clock of the language.
QString formatWithSkeleton(const QDateTime& time, const char* skeleton, const icu::Locale& locale,
                           const icu::TimeZone& zone) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return {};
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
  if (U_FAILURE(status)) return {};
  icu::SimpleDateFormat format(pattern, locale, status);
  if (U_FAILURE(status)) return {};
  format.setTimeZone(zone);
  icu::UnicodeString out;
  format.format(UDate(time.toMSecsSinceEpoch()), out);
  return fromIcu(out);
}

}  // namespace

QString historyEntrySubtitle(const HistoryEntry& entry, const std::optional<QString>& deviceName, AppLocale locale,
                             const QTimeZone& zone) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale icuLocale = icu::Locale::forLanguageTag(languageTag(locale).toStdString(), status);
  // ICU's own default follows the system the way the rest of ICU does.
  std::unique_ptr<icu::TimeZone> icuZone(zone == QTimeZone::systemTimeZone()
                                             ? icu::TimeZone::createDefault()
                                             : icu::TimeZone::createTimeZone(toIcu(QString::fromUtf8(zone.id()))));
  const QString date = formatWithSkeleton(entry.timestamp, "yMd", icuLocale, *icuZone);
  const QString clock = formatWithSkeleton(entry.timestamp, "jm", icuLocale, *icuZone);
  QString subtitle = formatFileSize(entry.fileSize) + kSeparator + date + u' ' + clock;
  if (deviceName) subtitle = displayPeerText(*deviceName) + kSeparator + subtitle;
  return subtitle;
}

}  // namespace pelmora
