/*
 * Reads a locale's JSON texts into a lookup by key and fills named marks in them. load passes the
 * resource's bytes to parse, which sorts each member of the root object by its JSON type into a
 * text, plural forms or a list. The typed lookups return null both for an absent key and for a key
 * of another kind. The pointers they return point into the catalogue, so they must not outlive it.
 */
#include "l10n/catalogue.h"

#include "core/logging/logger.h"

#include <nlohmann/json.hpp>

#include <QFile>

namespace pelmora {

namespace {

const Logger log("Catalogue");

// get throws on a value that is not a string, so callers test is_string() first.
QString fromJson(const nlohmann::json& value) {
  return QString::fromStdString(value.get<std::string>());
}

}  // namespace

Catalogue Catalogue::parse(const QByteArray& json, const QString& origin) {
  Catalogue catalogue;
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(json.begin(), json.end());
  } catch (const nlohmann::json::exception& error) {
    log.warning(QStringLiteral("Catalogue %1 is not valid JSON").arg(origin),
                QString::fromUtf8(error.what()));
    return catalogue;
  }
  // items() would also walk an array, with "0", "1" and so on as keys, so anything but an object
  // is turned away here.
  if (!root.is_object()) {
    log.warning(QStringLiteral("Catalogue %1 is not a JSON object").arg(origin));
    return catalogue;
  }
  for (const auto& [name, value] : root.items()) {
    const QString key = QString::fromStdString(name);
    if (value.is_string()) {
      catalogue.entries_.insert(key, fromJson(value));
    } else if (value.is_object()) {
      PluralForms forms;
      // An empty object has no form to show, so it counts as malformed.
      bool valid = !value.empty();
      for (const auto& [categoryName, form] : value.items()) {
        const auto category = pluralCategoryFromName(QString::fromStdString(categoryName));
        // One unknown category or non-text form rejects the whole key, including forms already
        // read, so no partial set is stored.
        if (!category || !form.is_string()) {
          valid = false;
          break;
        }
        forms.insert(*category, fromJson(form));
      }
      if (valid) {
        catalogue.entries_.insert(key, forms);
      } else {
        log.warning(QStringLiteral("Catalogue %1: plural forms of %2 are malformed").arg(origin, key));
      }
    } else if (value.is_array()) {
      QStringList items;
      // Unlike plural forms, an empty array is valid and is stored as an empty list.
      bool valid = true;
      for (const auto& item : value) {
        if (!item.is_string()) {
          valid = false;
          break;
        }
        items << fromJson(item);
      }
      if (valid) {
        catalogue.entries_.insert(key, items);
      } else {
        log.warning(QStringLiteral("Catalogue %1: list %2 holds a non-text").arg(origin, key));
      }
    } else {
      log.warning(QStringLiteral("Catalogue %1: %2 is neither text, plural nor list").arg(origin, key));
    }
  }
  return catalogue;
}

QString catalogueResourcePath(AppLocale locale) {
  return QStringLiteral(":/i18n/%1.json").arg(languageTag(locale));
}

std::shared_ptr<const Catalogue> Catalogue::load(AppLocale locale) {
  const QString path = catalogueResourcePath(locale);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    log.warning(QStringLiteral("Catalogue %1 is missing from the resources").arg(path));
    // An absent file still gives a catalogue, just an empty one, so the caller gets no null
    // pointer.
    return std::make_shared<const Catalogue>();
  }
  return std::make_shared<const Catalogue>(parse(file.readAll(), path));
}

const Catalogue::Entry* Catalogue::entry(const QString& key) const {
  const auto it = entries_.constFind(key);
  return it == entries_.cend() ? nullptr : &it.value();
}

const QString* Catalogue::text(const QString& key) const {
  const Entry* found = entry(key);
  return found ? std::get_if<QString>(found) : nullptr;
}

const PluralForms* Catalogue::pluralForms(const QString& key) const {
  const Entry* found = entry(key);
  return found ? std::get_if<PluralForms>(found) : nullptr;
}

const QStringList* Catalogue::list(const QString& key) const {
  const Entry* found = entry(key);
  return found ? std::get_if<QStringList>(found) : nullptr;
}

QString fillTemplate(const QString& text, std::span<const TextArgument> arguments) {
  QString result;
  result.reserve(text.size() + 16);
  qsizetype pos = 0;
  while (pos < text.size()) {
    const qsizetype open = text.indexOf(u'{', pos);
    if (open < 0) break;
    const qsizetype close = text.indexOf(u'}', open + 1);
    if (close < 0) break;
    const QStringView name = QStringView(text).mid(open + 1, close - open - 1);
    const TextArgument* match = nullptr;
    // The first argument of a given name wins; later duplicates are not reached.
    for (const TextArgument& argument : arguments) {
      if (argument.name == name) {
        match = &argument;
        break;
      }
    }
    if (match) {
      result += QStringView(text).mid(pos, open - pos);
      result += match->value;
      pos = close + 1;
    } else {
      // For an unknown mark just the text up to and including "{" is copied, and the search
      // resumes right behind it. This finds a mark nested in the unknown one: "{a{name}" with name
      // "Bo" gives "{aBo".
      result += QStringView(text).mid(pos, open + 1 - pos);
      pos = open + 1;
    }
  }
  // Adds what follows the last mark, or the whole text when it has no complete mark.
  result += QStringView(text).mid(pos);
  return result;
}

}  // namespace pelmora
