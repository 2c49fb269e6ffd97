#pragma once

#include <QString>

#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class PluralRules;
U_NAMESPACE_END

namespace pelmora {

// CLDR plural categories.
enum class PluralCategory { zero, one, two, few, many, other };

QString pluralCategoryName(PluralCategory category);
std::optional<PluralCategory> pluralCategoryFromName(const QString& name);

// The cardinal plural rule of one language. Languages that ICU knows use their CLDR
// rule; for any other language a simple rule stands in (0 zero, 1 one, else other),
// with a warning, so a count text still comes out.
class PluralRule {
 public:
  static PluralRule forLanguage(const QString& languageCode);

  PluralCategory select(qint64 count) const;

  // The categories that some whole count selects: the forms a count text of this
  // language must give.
  QList<PluralCategory> integerCategories() const;

  // The one whole count a category stands for, when it stands for exactly one
  // (Spanish "one" is 1 alone); such a form may spell the number out.
  std::optional<qint64> soleIntegerOf(PluralCategory category) const;

  bool isCldrRule() const { return rules_ != nullptr; }
  const QString& languageCode() const { return languageCode_; }

 private:
  PluralRule(QString languageCode, std::shared_ptr<icu::PluralRules> rules);

  QString languageCode_;
  std::shared_ptr<icu::PluralRules> rules_;
};

// Whether ICU carries plural data of its own for the language.
bool icuHasPluralRule(const QString& languageCode);

// The stand-in rule for languages without CLDR data.
PluralCategory fallbackPluralCategory(qint64 count);

}  // namespace pelmora
