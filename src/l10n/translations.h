#pragma once

#include "core/models/user_text.h"
#include "l10n/app_locale.h"
#include "l10n/catalogue.h"
#include "l10n/plural_rule.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <optional>

namespace pelmora {

// The catalogue root of one locale: every user-visible text, one accessor per key.
// A key the locale's file lacks answers the English text of that key. Count texts
// pick their form by the CLDR rule of the locale's language.
//
// The accessors are generated from assets/i18n/en.json, so a key that English does
// not have does not compile. A text with one parameter takes it directly; a text with
// several takes a struct whose fields are the parameter names in alphabetical order
// (`t.transferStats({.size = s, .speed = v, .time = d})`).
class Translations {
 public:
  Translations(AppLocale locale, std::shared_ptr<const Catalogue> texts,
               std::shared_ptr<const Catalogue> english);

  // The root of a locale built from its catalogue file in the resources.
  static std::shared_ptr<const Translations> build(AppLocale locale);

  AppLocale locale() const { return locale_; }
  const PluralRule& pluralRule() const { return rule_; }

#include "l10n/translation_accessors.inc"

  // A text the engine names by key and parameters, in this locale: a count text takes
  // its count from the "n" parameter; an error's own text is shown as it is.
  QString resolve(const UserText& text) const;

 private:
  QString text(const QString& key) const;
  QString format(const QString& key, std::initializer_list<TextArgument> arguments) const;
  QString plural(const QString& key, qint64 count,
                 std::initializer_list<TextArgument> arguments) const;
  QStringList list(const QString& key) const;
  std::optional<QString> pluralForm(const QString& key, qint64 count) const;

  AppLocale locale_;
  std::shared_ptr<const Catalogue> texts_;
  std::shared_ptr<const Catalogue> english_;
  PluralRule rule_;
  PluralRule englishRule_;
};

}  // namespace pelmora
