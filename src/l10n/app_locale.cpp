/*
 * Derives the codes, names, tags and toolkit locales of the interface languages from one table.
 * The lookups go through codesOf, and languageTag and supportedLocales are put together from those
 * lookups. Adding a language therefore means an enum value, a table row at the same position and a
 * larger array size.
 */
#include "l10n/app_locale.h"

namespace pelmora {

namespace {

struct LocaleCodes {
  AppLocale locale;
  const char* name;
  const char* language;
  const char* script;  // empty when the locale has none
};

// Row order must equal the enum's order, because codesOf uses the enum value as the index: zhHans
// is value 20 and has to be row 20. A swapped pair would compile and give both locales the wrong
// codes.
constexpr std::array<LocaleCodes, 22> kCodes{{
    {AppLocale::en, "en", "en", ""},         {AppLocale::ar, "ar", "ar", ""},
    {AppLocale::cs, "cs", "cs", ""},         {AppLocale::de, "de", "de", ""},
    {AppLocale::el, "el", "el", ""},         {AppLocale::es, "es", "es", ""},
    {AppLocale::fi, "fi", "fi", ""},         {AppLocale::fr, "fr", "fr", ""},
    {AppLocale::id, "id", "id", ""},         {AppLocale::it, "it", "it", ""},
    {AppLocale::ja, "ja", "ja", ""},         {AppLocale::ko, "ko", "ko", ""},
    {AppLocale::nl, "nl", "nl", ""},         {AppLocale::pl, "pl", "pl", ""},
    {AppLocale::pt, "pt", "pt", ""},         {AppLocale::ro, "ro", "ro", ""},
    {AppLocale::ru, "ru", "ru", ""},         {AppLocale::sv, "sv", "sv", ""},
    {AppLocale::tr, "tr", "tr", ""},         {AppLocale::uk, "uk", "uk", ""},
    {AppLocale::zhHans, "zhHans", "zh", "Hans"}, {AppLocale::zhHant, "zhHant", "zh", "Hant"},
}};

const LocaleCodes& codesOf(AppLocale locale) { return kCodes[static_cast<std::size_t>(locale)]; }

}  // namespace

const std::array<AppLocale, 22>& allAppLocales() {
  // Built once, on the first call; the static storage keeps the returned reference valid for later
  // callers.
  static const std::array<AppLocale, 22> locales = [] {
    std::array<AppLocale, 22> result{};
    for (std::size_t i = 0; i < kCodes.size(); ++i) result[i] = kCodes[i].locale;
    return result;
  }();
  return locales;
}

QString languageCode(AppLocale locale) { return QString::fromLatin1(codesOf(locale).language); }

std::optional<QString> scriptCode(AppLocale locale) {
  const char* script = codesOf(locale).script;
  // An empty script becomes none, so languageTag adds no empty part and "en" does not turn into
  // "en-".
  if (*script == '\0') return std::nullopt;
  return QString::fromLatin1(script);
}

std::optional<QString> countryCode(AppLocale) { return std::nullopt; }

// Catalogue file names are built from this tag, so a change to its shape must go with a renaming
// of those resources.
QString languageTag(AppLocale locale) {
  QStringList parts{languageCode(locale)};
  if (const auto script = scriptCode(locale)) parts << *script;
  if (const auto country = countryCode(locale)) parts << *country;
  return parts.join(u'-');
}

QString appLocaleName(AppLocale locale) { return QString::fromLatin1(codesOf(locale).name); }

QString toText(AppLocale locale) { return QStringLiteral("AppLocale.") + appLocaleName(locale); }

QList<QLocale> supportedLocales() {
  QList<QLocale> result;
  for (const AppLocale locale : allAppLocales()) {
    const QLocale::Language language = QLocale::codeToLanguage(languageCode(locale));
    const auto script = scriptCode(locale);
    // Without a script of its own the locale leaves the choice to QLocale; the Chinese pair needs
    // the explicit script, as both share the language "zh".
    const QLocale::Script scriptValue =
        script ? QLocale::codeToScript(*script) : QLocale::AnyScript;
    result << QLocale(language, scriptValue, QLocale::AnyTerritory);
  }
  return result;
}

}  // namespace pelmora
