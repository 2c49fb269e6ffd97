/*
 * Writes a moment as a short date or clock time with ICU. The constructor asks one pattern
 * generator for both patterns and keeps a formatter for each; a formatter that could not be built
 * stays null and its text comes out empty. forLocale() holds a single instance, so the reference
 * it returns is good only until a call with another locale or zone.
 */
#include "ui/common/short_date_time_format.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace pelmora {

namespace {

int made = 0;

icu::UnicodeString toIcu(const QString& text) {
  // Both string types hold UTF-16, so the code units pass over unconverted, in either direction.
  return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

std::unique_ptr<icu::SimpleDateFormat> formatterFor(icu::DateTimePatternGenerator* generator, const char* skeleton,
                                                    const icu::Locale& locale, const icu::TimeZone& zone) {
  if (!generator) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
  if (U_FAILURE(status)) return nullptr;
  auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return nullptr;
  // The formatter clones the zone, so the caller's may go once the constructor ends.
  format->setTimeZone(zone);
  return format;
}

QString formatted(const icu::SimpleDateFormat* format, const QDateTime& time) {
  if (!format) return {};
  icu::UnicodeString out;
  // Only the instant counts: the fields follow the formatter's zone, not the one the QDateTime
  // carries.
  format->format(UDate(time.toMSecsSinceEpoch()), out);
  return fromIcu(out);
}

}  // namespace

struct ShortDateTimeFormat::Formatters {
  std::unique_ptr<icu::SimpleDateFormat> date;
  std::unique_ptr<icu::SimpleDateFormat> clock;
};

ShortDateTimeFormat::ShortDateTimeFormat(AppLocale locale, const std::optional<QTimeZone>& zone)
    : locale_(locale), zone_(zone), formatters_(std::make_unique<Formatters>()) {
  ++made;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale icuLocale = icu::Locale::forLanguageTag(languageTag(locale).toStdString(), status);
  const std::unique_ptr<icu::TimeZone> icuZone(
      zone ? icu::TimeZone::createTimeZone(toIcu(QString::fromUtf8(zone->id()))) : icu::TimeZone::createDefault());
  // ICU calls do nothing when handed a failed status, so a language tag that did not parse must
  // not stop the generator.
  status = U_ZERO_ERROR;
  const std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icuLocale, status));
  if (U_FAILURE(status)) return;
  formatters_->date = formatterFor(generator.get(), "yMd", icuLocale, *icuZone);
  formatters_->clock = formatterFor(generator.get(), "jm", icuLocale, *icuZone);
}

ShortDateTimeFormat::~ShortDateTimeFormat() = default;

const ShortDateTimeFormat& ShortDateTimeFormat::forLocale(AppLocale locale, const std::optional<QTimeZone>& zone) {
  static std::unique_ptr<ShortDateTimeFormat> last;
  if (!last || last->locale_ != locale || last->zone_ != zone) last = std::make_unique<ShortDateTimeFormat>(locale, zone);
  return *last;
}

int ShortDateTimeFormat::madeCount() { return made; }

QString ShortDateTimeFormat::date(const QDateTime& time) const { return formatted(formatters_->date.get(), time); }

QString ShortDateTimeFormat::clock(const QDateTime& time) const { return formatted(formatters_->clock.get(), time); }

}  // namespace pelmora
