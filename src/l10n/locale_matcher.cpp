/*
 * Picks the interface language for a language tag or for a list of preferred ones.
 * matchLanguageTag cuts and splits the tag, sorts its parts into language, script and region, and
 * then chooses a locale. matchPreferredLanguages tries tags in order and stops at the first match.
 */
#include "l10n/locale_matcher.h"

#include <QLocale>

namespace pelmora {

namespace {

// Accepts ASCII letters alone, as language codes use no others; an empty part is refused.
bool isAlpha(QStringView part) {
  for (const QChar c : part) {
    if (!(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z')) return false;
  }
  return !part.isEmpty();
}

bool isDigits(QStringView part) {
  for (const QChar c : part) {
    if (!(c >= u'0' && c <= u'9')) return false;
  }
  return !part.isEmpty();
}

}  // namespace

std::optional<AppLocale> matchLanguageTag(QStringView tag) {
  // POSIX names carry an encoding and a modifier that say nothing about language.
  const qsizetype cut = [&] {
    const qsizetype dot = tag.indexOf(u'.');
    const qsizetype at = tag.indexOf(u'@');
    // A missing mark is -1, which min would choose, so those cases come first. "pt_BR.UTF-8@euro"
    // has its marks at 5 and 11 and is cut to "pt_BR".
    if (dot < 0) return at;
    if (at < 0) return dot;
    return std::min(dot, at);
  }();
  if (cut >= 0) tag = tag.left(cut);

  QString normalised = tag.trimmed().toString();
  normalised.replace(u'_', u'-');
  const QStringList parts = normalised.split(u'-', Qt::SkipEmptyParts);
  if (parts.isEmpty() || !isAlpha(parts.first())) return std::nullopt;

  QString language = parts.first().toLower();
  QString script;
  QString region;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString& part = parts[i];
    // A script counts just ahead of the region. Its case is normalised for the comparisons below:
    // "zh-hant-tw" gives "Hant" and "TW".
    if (script.isEmpty() && region.isEmpty() && part.size() == 4 && isAlpha(part)) {
      script = part.left(1).toUpper() + part.mid(1).toLower();
    } else if (region.isEmpty() && ((part.size() == 2 && isAlpha(part)) ||
                                    (part.size() == 3 && isDigits(part)))) {
      region = part.toUpper();
    }
  }

  // Older systems still report Indonesian by its withdrawn code.
  if (language == u"in") language = QStringLiteral("id");

  // The script outranks the region, so "zh-Hans-HK" is Simplified.
  if (language == u"zh") {
    if (script == u"Hant") return AppLocale::zhHant;
    if (script == u"Hans") return AppLocale::zhHans;
    if (region == u"TW" || region == u"HK" || region == u"MO") return AppLocale::zhHant;
    return AppLocale::zhHans;
  }
  // Other languages match by language alone: "pt-BR" gives pt.
  for (const AppLocale locale : allAppLocales()) {
    if (languageCode(locale) == language) return locale;
  }
  return std::nullopt;
}

AppLocale matchPreferredLanguages(const QStringList& tags) {
  for (const QString& tag : tags) {
    if (const auto match = matchLanguageTag(tag)) return *match;
  }
  return kBaseAppLocale;
}

QStringList deviceLanguageTags() { return QLocale::system().uiLanguages(); }

}  // namespace pelmora
