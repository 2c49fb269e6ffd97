#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <array>
#include <optional>

namespace pelmora {

// The user-interface languages, in the order every list of locales shows them.
enum class AppLocale {
  en,
  ar,
  cs,
  de,
  el,
  es,
  fi,
  fr,
  id,
  it,
  ja,
  ko,
  nl,
  pl,
  pt,
  ro,
  ru,
  sv,
  tr,
  uk,
  zhHans,
  zhHant,
};

inline constexpr AppLocale kBaseAppLocale = AppLocale::en;

const std::array<AppLocale, 22>& allAppLocales();

QString languageCode(AppLocale locale);
std::optional<QString> scriptCode(AppLocale locale);
// No locale of the catalogue is tied to a country; kept for the tag's shape.
std::optional<QString> countryCode(AppLocale locale);

// Language, script and country codes that are present, joined by "-": "en", "zh-Hans".
QString languageTag(AppLocale locale);

// The value's name, as written in code: "en", "zhHans".
QString appLocaleName(AppLocale locale);

// "AppLocale." and the value's name.
QString toText(AppLocale locale);

// One toolkit locale per value, in the order above.
QList<QLocale> supportedLocales();

}  // namespace pelmora
