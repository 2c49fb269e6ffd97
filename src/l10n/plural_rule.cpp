#include "l10n/plural_rule.h"

#include "core/logging/logger.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/ures.h>

#include <QList>

#include <array>
#include <cmath>

namespace pelmora {

namespace {

const Logger log("PluralRule");

// The lookup by name and integerCategories both walk this array: a category missing here would
// never be found, and the order here is the order of the resulting list.
constexpr std::array<PluralCategory, 6> kCategories{PluralCategory::zero, PluralCategory::one,
                                                    PluralCategory::two,  PluralCategory::few,
                                                    PluralCategory::many, PluralCategory::other};

icu::UnicodeString icuName(PluralCategory category) {
  const QString name = pluralCategoryName(category);
  return icu::UnicodeString::fromUTF8(name.toStdString());
}

}  // namespace

QString pluralCategoryName(PluralCategory category) {
  switch (category) {
    case PluralCategory::zero: return QStringLiteral("zero");
    case PluralCategory::one: return QStringLiteral("one");
    case PluralCategory::two: return QStringLiteral("two");
    case PluralCategory::few: return QStringLiteral("few");
    case PluralCategory::many: return QStringLiteral("many");
    case PluralCategory::other: return QStringLiteral("other");
  }
  // Reached only for a value outside the enumerators. The switch has no default, so a compiler can
  // point out a category that lacks a case.
  return QStringLiteral("other");
}

std::optional<PluralCategory> pluralCategoryFromName(const QString& name) {
  for (const PluralCategory category : kCategories) {
    if (pluralCategoryName(category) == name) return category;
  }
  return std::nullopt;
}

bool icuHasPluralRule(const QString& languageCode) {
  // ICU answers every language, falling back to the root's single "other" rule;
  // its plural table says which languages really have a rule.
  UErrorCode status = U_ZERO_ERROR;
  // An ICU call does nothing once status holds a failure, so the single check after the last call
  // covers all three. Only the presence of the language's key matters; the string found is not
  // used.
  UResourceBundle* plurals = ures_openDirect(nullptr, "plurals", &status);
  UResourceBundle* locales = ures_getByKey(plurals, "locales", nullptr, &status);
  int32_t length = 0;
  ures_getStringByKey(locales, languageCode.toLatin1().constData(), &length, &status);
  const bool found = U_SUCCESS(status);
  ures_close(locales);
  ures_close(plurals);
  return found;
}

PluralCategory fallbackPluralCategory(qint64 count) {
  if (count == 0) return PluralCategory::zero;
  if (count == 1) return PluralCategory::one;
  return PluralCategory::other;
}

PluralRule::PluralRule(QString languageCode, std::shared_ptr<icu::PluralRules> rules)
    : languageCode_(std::move(languageCode)), rules_(std::move(rules)) {}

PluralRule PluralRule::forLanguage(const QString& languageCode) {
  if (icuHasPluralRule(languageCode)) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(
        icu::Locale(languageCode.toLatin1().constData()), UPLURAL_TYPE_CARDINAL, status));
    if (U_SUCCESS(status) && rules) return PluralRule(languageCode, std::move(rules));
    log.warning(QStringLiteral("Plural rule of \"%1\" could not be read").arg(languageCode),
                QString::fromLatin1(u_errorName(status)));
  }
  log.warning(QStringLiteral("No plural rule for \"%1\"; 0 reads zero, 1 one, others other")
                  .arg(languageCode));
  return PluralRule(languageCode, nullptr);
}

PluralCategory PluralRule::select(qint64 count) const {
  if (!rules_) return fallbackPluralCategory(count);
  // ICU's plain number overloads take int32_t or double; the cast settles on double, because a
  // qint64 converts equally well to both and the call would be ambiguous.
  const icu::UnicodeString keyword = rules_->select(static_cast<double>(count));
  std::string name;
  keyword.toUTF8String(name);
  return pluralCategoryFromName(QString::fromStdString(name)).value_or(PluralCategory::other);
}

QList<PluralCategory> PluralRule::integerCategories() const {
  // Must stay in step with fallbackPluralCategory, which yields just these three.
  if (!rules_) return {PluralCategory::zero, PluralCategory::one, PluralCategory::other};
  QList<PluralCategory> result;
  for (const PluralCategory category : kCategories) {
    UErrorCode status = U_ZERO_ERROR;
    std::array<double, 64> samples{};
    const int32_t count =
        rules_->getSamples(icuName(category), samples.data(), samples.size(), status);
    if (U_FAILURE(status)) continue;
    for (int32_t i = 0; i < count; ++i) {
      const double value = samples[static_cast<std::size_t>(i)];
      // Decimal samples such as 1.0 come back as whole doubles; only a whole
      // number that really selects the category counts.
      if (std::floor(value) == value && select(static_cast<qint64>(value)) == category) {
        // For English "one" the sample 1 is whole and select(1) answers one, so the category is
        // added; the break keeps it from being added again for a later sample.
        result << category;
        break;
      }
    }
  }
  return result;
}

std::optional<qint64> PluralRule::soleIntegerOf(PluralCategory category) const {
  if (!rules_) {
    if (category == PluralCategory::zero) return 0;
    if (category == PluralCategory::one) return 1;
    return std::nullopt;
  }
  // CLDR lists every value of a finite category among its samples (Spanish "one":
  // 1, 1.0, 1.00, ...); a category of one number has one distinct sample value.
  UErrorCode status = U_ZERO_ERROR;
  std::array<double, 64> samples{};
  const int32_t count =
      rules_->getSamples(icuName(category), samples.data(), samples.size(), status);
  if (U_FAILURE(status) || count <= 0) return std::nullopt;
  const double first = samples[0];
  // French "one" covers both 0 and 1, so the second distinct sample ends the search with no sole
  // number.
  for (int32_t i = 1; i < count; ++i) {
    if (samples[static_cast<std::size_t>(i)] != first) return std::nullopt;
  }
  if (std::floor(first) != first) return std::nullopt;
  return static_cast<qint64>(first);
}

}  // namespace pelmora
