/*
 * Answers each text request from the locale's own catalogue first and from English second, and
 * fills the parameters into the template found. Count texts add a step: pluralForm picks the
 * catalogue, and the plural rule of that same catalogue's language picks the form. Texts that
 * exist nowhere degrade to the key, the bare number or an empty list, so a lookup has no failure
 * for callers to handle.
 */
#include "l10n/translations.h"

#include "core/logging/logger.h"

#include <QVarLengthArray>

namespace pelmora {

namespace {

const Logger log("Translations");

// Loaded on the first call and shared from then on by each root that build makes; the
// initialisation of a function-local static is thread-safe.
const std::shared_ptr<const Catalogue>& englishCatalogue() {
  static const std::shared_ptr<const Catalogue> english = Catalogue::load(AppLocale::en);
  return english;
}

// A form missing for the selected category gives way to "other", and without that to the bare
// number: with only "one" and "other" present, a count that selects "few" reads "other".
QString formOf(const PluralForms& forms, PluralCategory category, qint64 count) {
  if (const auto it = forms.constFind(category); it != forms.cend()) return it.value();
  if (const auto it = forms.constFind(PluralCategory::other); it != forms.cend()) return it.value();
  return QString::number(count);
}

}  // namespace

// Two rules are kept because the languages may sort the same count differently: 0 is "one" in
// French but "other" in English, so English forms chosen by the French rule would read wrongly.
Translations::Translations(AppLocale locale, std::shared_ptr<const Catalogue> texts,
                           std::shared_ptr<const Catalogue> english)
    : locale_(locale),
      texts_(std::move(texts)),
      english_(std::move(english)),
      rule_(PluralRule::forLanguage(languageCode(locale))),
      englishRule_(PluralRule::forLanguage(languageCode(AppLocale::en))) {}

std::shared_ptr<const Translations> Translations::build(AppLocale locale) {
  const auto& english = englishCatalogue();
  // The English root uses one catalogue as both its own texts and its fallback, so the file is not
  // loaded twice.
  auto texts = locale == AppLocale::en ? english : Catalogue::load(locale);
  return std::make_shared<const Translations>(locale, std::move(texts), english);
}

QString Translations::text(const QString& key) const {
  if (const QString* own = texts_->text(key)) return *own;
  if (const QString* english = english_->text(key)) return *english;
  log.warning(QStringLiteral("No text for %1").arg(key));
  return key;
}

QString Translations::format(const QString& key,
                             std::initializer_list<TextArgument> arguments) const {
  return fillTemplate(text(key), arguments);
}

QString Translations::plural(const QString& key, qint64 count,
                             std::initializer_list<TextArgument> arguments) const {
  const QString number = QString::number(count);
  // The count goes in as "n" beside the other arguments, in the same single pass.
  QVarLengthArray<TextArgument, 4> all{{u"n", number}};
  for (const TextArgument& argument : arguments) all.append(argument);
  if (const auto form = pluralForm(key, count)) {
    return fillTemplate(*form, std::span<const TextArgument>(all.data(), all.size()));
  }
  log.warning(QStringLiteral("No plural text for %1").arg(key));
  return number;
}

std::optional<QString> Translations::pluralForm(const QString& key, qint64 count) const {
  // A locale that lacks the key shows the English forms, chosen by the English rule.
  if (const PluralForms* own = texts_->pluralForms(key)) return formOf(*own, rule_.select(count), count);
  if (const PluralForms* english = english_->pluralForms(key)) {
    return formOf(*english, englishRule_.select(count), count);
  }
  return std::nullopt;
}

QString Translations::resolve(const UserText& text) const {
  if (text.key.isEmpty()) return text.plain;
  QVarLengthArray<TextArgument, 4> arguments;
  for (const auto& [name, value] : text.params) arguments.append(TextArgument{name, value});
  const std::span<const TextArgument> all(arguments.data(), arguments.size());
  if (const auto count = text.params.find(QStringLiteral("n")); count != text.params.end()) {
    bool isNumber = false;
    const qint64 n = count->second.toLongLong(&isNumber);
    // An "n" that is no whole number, such as "3.5", or a key without plural forms falls through
    // to the plain text below, where "n" is filled in like any other parameter.
    if (const auto form = isNumber ? pluralForm(text.key, n) : std::nullopt) return fillTemplate(*form, all);
  }
  return fillTemplate(this->text(text.key), all);
}

QStringList Translations::list(const QString& key) const {
  const QStringList* own = texts_->list(key);
  const QStringList* english = english_->list(key);
  // Callers index the list by enum position; a list of another length would be read
  // out of step, so only a complete one replaces English.
  if (own && english && own->size() == english->size()) return *own;
  if (english) return *english;
  return own ? *own : QStringList{};
}

}  // namespace pelmora
