#pragma once

#include "l10n/app_locale.h"

#include <QStringList>
#include <QStringView>

#include <optional>

namespace pelmora {

// The catalogue locale a language tag asks for, or none when the catalogue has no
// such language. Accepts BCP 47 ("zh-Hant-TW") and POSIX ("pt_BR.UTF-8@euro") forms.
// Chinese without a script follows the region: TW, HK and MO read Traditional,
// everything else Simplified.
std::optional<AppLocale> matchLanguageTag(QStringView tag);

// The first of the user's preferred languages that the catalogue has, else English.
AppLocale matchPreferredLanguages(const QStringList& tags);

// The operating system's preferred languages, most wanted first (on Linux this
// follows LANGUAGE, then LC_ALL, LC_MESSAGES and LANG).
QStringList deviceLanguageTags();

}  // namespace pelmora
