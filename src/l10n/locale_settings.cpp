/*
 * Keeps the current interface language and a cache of the translations built so far. Each change
 * of language runs through makeCurrent, which also records whether the choice follows the device.
 * An explicit locale or tag turns following off; the device's languages turn it on.
 */
#include "l10n/locale_settings.h"

#include "core/logging/logger.h"
#include "l10n/locale_matcher.h"

namespace pelmora {

namespace {

const Logger log("LocaleSettings");

}  // namespace

LocaleSettings& LocaleSettings::instance() {
  static LocaleSettings settings;
  return settings;
}

LocaleSettings::LocaleSettings() { roots_.emplace(kBaseAppLocale, Translations::build(kBaseAppLocale)); }

std::shared_ptr<const Translations> LocaleSettings::translationsFor(AppLocale locale) {
  auto it = roots_.find(locale);
  // Each locale is built on its first request and then reused.
  if (it == roots_.end()) it = roots_.emplace(locale, Translations::build(locale)).first;
  return it->second;
}

void LocaleSettings::preloadAllLocales() {
  for (const AppLocale locale : allAppLocales()) translationsFor(locale);
}

const Translations& LocaleSettings::currentTranslations() {
  return *translationsFor(current_.state());
}

void LocaleSettings::makeCurrent(AppLocale locale, bool followDevice) {
  // The root is built before the change is told, so listeners read the new texts.
  translationsFor(locale);
  // Set ahead of setState, so a listener told of the change already reads the new mode.
  followsDevice_ = followDevice;
  // Compared before setState, after which old and new would be equal.
  if (locale != current_.state()) log.info(QStringLiteral("Locale: %1").arg(languageTag(locale)));
  current_.setState(locale);
}

void LocaleSettings::setAppLocale(AppLocale locale) { makeCurrent(locale, false); }

void LocaleSettings::useDeviceLocale() { useDeviceLocale(deviceLanguageTags()); }

void LocaleSettings::useDeviceLocale(const QStringList& preferredLanguages) {
  // Without a match this becomes English and still follows the device.
  makeCurrent(matchPreferredLanguages(preferredLanguages), true);
}

void LocaleSettings::setLocaleFromTag(const QString& tag) {
  makeCurrent(matchLanguageTag(tag).value_or(kBaseAppLocale), false);
}

}  // namespace pelmora
