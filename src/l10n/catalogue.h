#pragma once

#include "l10n/app_locale.h"
#include "l10n/plural_rule.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <span>
#include <variant>

namespace pelmora {

// The forms of a count text, by plural category.
using PluralForms = QMap<PluralCategory, QString>;

// The texts of one locale as its catalogue file gives them: a flat map from key to a
// text, a set of plural forms or a list of texts.
class Catalogue {
 public:
  using Entry = std::variant<QString, PluralForms, QStringList>;

  // Parses a catalogue file. A malformed file or entry is logged and left out, so
  // its keys fall back to English instead of taking the program down.
  static Catalogue parse(const QByteArray& json, const QString& origin);

  // The locale's file as compiled into the program's resources.
  static std::shared_ptr<const Catalogue> load(AppLocale locale);

  const Entry* entry(const QString& key) const;
  const QString* text(const QString& key) const;
  const PluralForms* pluralForms(const QString& key) const;
  const QStringList* list(const QString& key) const;

  QStringList keys() const { return entries_.keys(); }
  qsizetype size() const { return entries_.size(); }

 private:
  QHash<QString, Entry> entries_;
};

// The resource path of a locale's catalogue file: ":/i18n/<language tag>.json".
QString catalogueResourcePath(AppLocale locale);

// One value to put in place of "{name}" in a text.
struct TextArgument {
  QStringView name;
  QString value;
};

// Puts each argument in place of its "{name}" in one pass over the template; inserted
// values are never read again, so a value that itself holds "{x}" stays as it is.
// A mark without an argument stays in the text.
QString fillTemplate(const QString& text, std::span<const TextArgument> arguments);
inline QString fillTemplate(const QString& text, std::initializer_list<TextArgument> arguments) {
  return fillTemplate(text, std::span<const TextArgument>(arguments.begin(), arguments.size()));
}

}  // namespace pelmora
