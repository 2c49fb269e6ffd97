#pragma once

#include "core/notifier.h"
#include "l10n/app_locale.h"
#include "l10n/translations.h"

#include <QStringList>

#include <map>
#include <memory>

namespace pelmora {

// The current user-interface language of the process, and the catalogue roots built
// so far. English is built at creation and current until something else is chosen;
// a root, once built, is kept for the life of the process.
class LocaleSettings {
 public:
  static LocaleSettings& instance();

  // Makes the locale current and stops following the operating system.
  void setAppLocale(AppLocale locale);
  // Makes the best match of the operating system's preferred languages current
  // (English when none is in the catalogue) and follows the operating system.
  void useDeviceLocale();
  // The same, from an explicit list of preferred languages, most wanted first.
  void useDeviceLocale(const QStringList& preferredLanguages);
  // Makes the locale a stored tag names current (English when it names none) and
  // stops following the operating system.
  void setLocaleFromTag(const QString& tag);

  AppLocale currentLocale() const { return current_.state(); }
  bool followsDeviceLocale() const { return followsDevice_; }

  // The root of the current locale; every text of the user interface is read from it.
  const Translations& currentTranslations();
  // The root of any locale, built on first use.
  std::shared_ptr<const Translations> translationsFor(AppLocale locale);
  // Builds the roots of all 22 locales now, so no later switch parses a file.
  void preloadAllLocales();

  // Told after each change of the current locale, with the previous and the new one.
  Subscription listen(Notifier<AppLocale>::Listener listener) { return current_.listen(std::move(listener)); }

 private:
  LocaleSettings();
  void makeCurrent(AppLocale locale, bool followDevice);

  std::map<AppLocale, std::shared_ptr<const Translations>> roots_;
  WritableNotifier<AppLocale> current_{kBaseAppLocale};
  bool followsDevice_ = false;
};

// Shorthands for code that has no reason to hold the settings object.
inline AppLocale currentAppLocale() { return LocaleSettings::instance().currentLocale(); }
inline const Translations& currentTranslations() {
  return LocaleSettings::instance().currentTranslations();
}
inline void setAppLocale(AppLocale locale) { LocaleSettings::instance().setAppLocale(locale); }
inline void useDeviceLocale() { LocaleSettings::instance().useDeviceLocale(); }
inline void setLocaleFromTag(const QString& tag) { LocaleSettings::instance().setLocaleFromTag(tag); }

}  // namespace pelmora
