// Checks every catalogue file against the English one: the files are hand-written
// and a lost key, a dropped parameter or a missing plural form would otherwise only
// show on a screen in one language.

#include "l10n/app_locale.h"
#include "l10n/catalogue.h"
#include "l10n/plural_rule.h"
#include "l10n/translations.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace pelmora;
using Json = nlohmann::ordered_json;

namespace {

// Does not throw on a bad file: one that cannot be opened gives a null value and one that does not
// parse gives a discarded value. Both fail is_object(), which is how initTestCase() and the key
// test notice them.
Json readCatalogue(AppLocale locale) {
  QFile file(catalogueResourcePath(locale));
  if (!file.open(QIODevice::ReadOnly)) return Json();
  const QByteArray bytes = file.readAll();
  return Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
}

// Throws if the value is not a string, so check the kind first where a catalogue may differ.
QString str(const Json& value) { return QString::fromStdString(value.get<std::string>()); }

// Gives the names without braces: "{done} of {total}" yields done and total. Being a set, it
// ignores order and repetition, so a translation may move a parameter or use it twice.
QSet<QString> parametersOf(const QString& text) {
  static const QRegularExpression mark(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
  QSet<QString> names;
  for (const auto& match : mark.globalMatch(text)) names << match.captured(1);
  return names;
}

// For a plural entry the names of all forms are united, so "one file" beside "{n} files" gives n.
// A list entry gives an empty set.
QSet<QString> parametersOf(const Json& entry) {
  if (entry.is_string()) return parametersOf(str(entry));
  QSet<QString> names;
  if (entry.is_object()) {
    for (const auto& [category, form] : entry.items()) names |= parametersOf(str(form));
  }
  return names;
}

// Locales where a text may read exactly as in English because the word is the same
// in that language (or the text is an example, a unit or a name).
const QHash<QString, QStringList>& sameAsEnglish() {
  // Maps a key to locale names as appLocaleName() writes them, with "*" for every locale. An entry
  // only permits the English text and does not demand it, unlike the pair tables below, which are
  // checked in both directions.
  static const QHash<QString, QStringList> table{
      {"maskedPassword", {"*"}},
      {"productName", {"*"}},
      {"gifLabel", {"*"}},
      {"percent", {"*"}},
      {"ipLabel", QString("ar cs de el es fr id it ja ko nl pl pt ro ru sv tr uk zhHant").split(' ')},
      {"osLabel", QString("cs fr id ja nl ro tr").split(' ')},
      {"fileUpper", {"id", "it"}},
      {"versionLabel", {"de", "sv"}},
      {"deviceOffline", {"nl"}},
      {"durationHourMinSec", QString("cs de el es fr it ja pl pt ro sv").split(' ')},
      {"durationMinSec", QString("cs de el es fr it ja nl pl pt ro sv").split(' ')},
      {"durationSec", QString("cs de el es fr it ja nl pl pt ro sv").split(' ')},
      {"durationMillis", QString("cs de el es fr id it ja ko nl pl pt ro sv tr").split(' ')},
      {"okLabel", QString("cs de el fi fr id it ja nl pl pt ro sv").split(' ')},
      {"menu", QString("fr id it nl pl pt").split(' ')},
      {"errorLabel", {"es"}},
      {"no", {"es", "it"}},
      {"photo", {"fr"}},
      {"images", {"fr"}},
      {"imageLabel", {"fr"}},
      {"videoLabel", QString("cs de id it nl ro sv tr").split(' ')},
      {"videos", {"de"}},
      {"audioLabel", QString("cs de es fr id it nl pl ro").split(' ')},
      {"inbox", {"id", "it", "nl", "ro"}},
      {"uploadAction", {"id", "nl"}},
      {"uploadLabel", {"id", "nl"}},
      {"systemOption", {"de", "sv"}},
      {"systemLabel", {"de", "sv"}},
      {"palette", {"de", "fr"}},
      {"application", {"fr"}},
      {"portLabel", QString("cs de fr id pl ro sv tr").split(' ')},
      {"passwordOption", {"it"}},
      {"password", {"it"}},
  };
  return table;
}

// Keys with the same English text, and the locales in which their texts differ.
struct SharedText {
  const char* first;
  const char* second;
  // Locale names separated by single spaces: the exceptions to the rule of the table the pair
  // stands in.
  const char* locales;
};
// A listed locale must write the two texts differently, so its name has to leave the list once
// they become equal.
constexpr SharedText kSameUnlessListed[] = {
    {"deleteItem", "deleteLabel", "sv"},
    {"systemOption", "systemLabel", "ru"},
    {"gridViewOption", "gridViewLabel", "id pt"},
    {"selectOption", "selectLabel", "ar"},
    {"uploadAction", "uploadLabel", "ar cs ro"},
    {"customOption", "custom", "uk"},
    {"passwordOption", "password", "el"},
    {"copyInfo", "copy", "zhHans"},
    {"lookUpIpAddressTitle", "lookUpIpAddress", "ru"},
    {"networkLogAndInfo", "networkLogAndInfoTitle", "el id pt ro tr"},
};

// Keys with different English texts that some locales write alike; everywhere else
// the two must read differently.
constexpr SharedText kDifferentUnlessListed[] = {
    {"selectLower", "selectLabel", "ar ja ko zhHans zhHant"},
    {"videoLabel", "videos", "el fi id it ja ko pl ro ru uk zhHans zhHant"},
    {"images", "imageLabel", "el fi id ja ko ro uk zhHans zhHant"},
    {"overwriteFile", "overwriteFilesQuestion", "id ja ko zhHans zhHant"},
    {"fileUpper", "filesLabel", "ja ko zhHans zhHant"},
    {"close", "quit", "fi"},
    {"submit", "uploadLabel", "pt"},
    {"submit", "approve", "pl"},
    {"confirmLabel", "okLabel", "ko"},
    {"confirmLabel", "approve", "pl tr"},
    {"deleteLabel", "clearLabel", "de"},
    {"saveLabel", "saveTo", "tr"},
};

// Splitting first compares whole names, so a short name cannot match inside a longer one.
bool listed(const char* locales, const QString& name) {
  return QString::fromLatin1(locales).split(u' ').contains(name);
}

}  // namespace

class CatalogueFilesTest : public QObject {
  Q_OBJECT

 private:
  Json english_;

  // English is left out because it would only be compared with itself. The row name is the locale
  // name, so a failure shows the language.
  static void addLocaleRows() {
    QTest::addColumn<AppLocale>("locale");
    for (const AppLocale locale : allAppLocales()) {
      if (locale != AppLocale::en) QTest::newRow(qPrintable(appLocaleName(locale))) << locale;
    }
  }

 private slots:
  void initTestCase() {
    // If this fails, Qt Test runs none of the test functions, so they can rely on english_ being
    // an object.
    english_ = readCatalogue(AppLocale::en);
    QVERIFY(english_.is_object());
  }

  // The counts are exact on purpose of the comparison: adding or removing a key, or changing its
  // kind, means changing a number here. The four kinds add up to 228 + 40 + 7 + 1 = 276, the size
  // Translations::keyNames() must have as well.
  void englishHasTheWholeCatalogue() {
    int constant = 0, parameterised = 0, plural = 0, list = 0;
    for (const auto& [key, value] : english_.items()) {
      // Objects and arrays are sorted out first, because parametersOf() would otherwise count a
      // plural entry as parameterised and a list as constant.
      if (value.is_object()) ++plural;
      else if (value.is_array()) ++list;
      else if (parametersOf(value).isEmpty()) ++constant;
      else ++parameterised;
    }
    QCOMPARE(constant, 228);
    QCOMPARE(parameterised, 40);
    QCOMPARE(plural, 7);
    QCOMPARE(list, 1);
    QCOMPARE(Translations::keyNames().size(), qsizetype(276));
  }

  void hasExactlyTheEnglishKeys_data() { addLocaleRows(); }
  void hasExactlyTheEnglishKeys() {
    QFETCH(AppLocale, locale);
    Json catalogue = readCatalogue(locale);
    QVERIFY2(catalogue.is_object(), "not a valid JSON object");
    QStringList problems;
    for (const auto& [key, value] : english_.items()) {
      // contains() has to come first: operator[] on this non-const object would add the missing
      // key as null.
      if (!catalogue.contains(key)) {
        problems << QStringLiteral("missing ") + QString::fromStdString(key);
      } else if (catalogue[key].type() != value.type()) {
        // The JSON kinds must agree, so a plural entry flattened to a plain string is reported
        // even though its key exists.
        problems << QStringLiteral("other kind ") + QString::fromStdString(key);
      }
    }
    // The second pass goes the other way and finds keys that English does not have.
    for (const auto& [key, value] : catalogue.items()) {
      if (!english_.contains(key)) problems << QStringLiteral("unknown ") + QString::fromStdString(key);
    }
    // Problems are gathered and reported together, so one run shows every faulty key of the
    // locale.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(", ")));
  }

  void keepsTheEnglishParameters_data() { addLocaleRows(); }
  void keepsTheEnglishParameters() {
    QFETCH(AppLocale, locale);
    Json catalogue = readCatalogue(locale);
    const PluralRule rule = PluralRule::forLanguage(languageCode(locale));
    QStringList problems;
    for (const auto& [name, value] : english_.items()) {
      const QString key = QString::fromStdString(name);
      // Missing keys are left to the key test, and the list entry has its own test for device type
      // names.
      if (!catalogue.contains(name) || value.is_array()) continue;
      const Json& own = catalogue[name];
      const QSet<QString> expected = parametersOf(value);
      if (value.is_string()) {
        if (parametersOf(own) != expected) problems << key;
        // Line breaks must match in number, though not in position.
        if (str(own).count(u'\n') != str(value).count(u'\n')) problems << key + " (lines)";
        continue;
      }
      for (const auto& [categoryName, form] : own.items()) {
        const QString text = str(form);
        QSet<QString> wanted = expected;
        // A form that stands for one number alone may write that number out.
        const auto category = pluralCategoryFromName(QString::fromStdString(categoryName));
        const auto sole = category ? rule.soleIntegerOf(*category) : std::nullopt;
        if (sole && text.contains(QString::number(*sole))) wanted.remove(QStringLiteral("n"));
        // With {n} in English, "1 file" passes for a form that stands for 1 alone, since n is no
        // longer wanted; "{n} file" passes too, as n is still expected. "a file" fails because it
        // has neither the digit nor the parameter. The second half refuses names that English does
        // not use.
        if (!parametersOf(text).contains(wanted) || !expected.contains(parametersOf(text))) {
          problems << key + "." + QString::fromStdString(categoryName);
        }
      }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(", ")));
  }

  void givesEveryPluralFormItsLanguageNeeds_data() {
    addLocaleRows();
    // English is added here because this test measures a catalogue against its language's plural
    // rule and not against the English text.
    QTest::newRow("en") << AppLocale::en;
  }
  void givesEveryPluralFormItsLanguageNeeds() {
    QFETCH(AppLocale, locale);
    Json catalogue = readCatalogue(locale);
    const PluralRule rule = PluralRule::forLanguage(languageCode(locale));
    QVERIFY(rule.isCldrRule());
    // "other" also stands in for any category a text lacks, so every text gives it.
    QList<PluralCategory> needed = rule.integerCategories();
    // In CLDR, Russian whole numbers fall under one, few and many, so other has to be added to the
    // forms asked for.
    if (!needed.contains(PluralCategory::other)) needed << PluralCategory::other;
    QStringList problems;
    for (const auto& [name, value] : catalogue.items()) {
      if (!value.is_object()) continue;
      for (const auto& [categoryName, form] : value.items()) {
        // Reports an unknown category name or a form that is not text. A known category that the
        // language does not need is accepted.
        if (!pluralCategoryFromName(QString::fromStdString(categoryName)) || !form.is_string()) {
          problems << QString::fromStdString(name + " has form " + categoryName);
        }
      }
      for (const PluralCategory category : needed) {
        if (!value.contains(pluralCategoryName(category).toStdString())) {
          problems << QString::fromStdString(name) + " lacks " + pluralCategoryName(category);
        }
      }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(", ")));
  }

  void keepsProductNameAndExampleValues_data() { addLocaleRows(); }
  void keepsProductNameAndExampleValues() {
    QFETCH(AppLocale, locale);
    Json catalogue = readCatalogue(locale);
    static const QRegularExpression example(
        QStringLiteral("[0-9X]+(\\.[0-9X]+){3}(-[0-9]+)?|\\b[0-9]{5}\\b"));
    QStringList problems;
    for (const auto& [name, value] : english_.items()) {
      if (!value.is_string() || !catalogue.contains(name)) continue;
      const QString english = str(value);
      const QString own = str(catalogue[name]);
      if (english.contains(u"Pelmora") && !own.contains(u"Pelmora")) {
        problems << QString::fromStdString(name) + " loses Pelmora";
      }
      for (const auto& match : example.globalMatch(english)) {
        // The example must return character for character, but may stand anywhere in the
        // translated text.
        if (!own.contains(match.captured())) {
          problems << QString::fromStdString(name) + " loses " + match.captured();
        }
      }
    }
    // Elsewhere it is enough to contain the name; this entry must be the name and nothing else.
    QCOMPARE(str(catalogue["productName"]), QStringLiteral("Pelmora"));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(", ")));
  }

  void translatesWhatIsNotTheSameWord_data() { addLocaleRows(); }
  void translatesWhatIsNotTheSameWord() {
    QFETCH(AppLocale, locale);
    Json catalogue = readCatalogue(locale);
    const QString name = appLocaleName(locale);
    QStringList untranslated;
    for (const auto& [key, value] : english_.items()) {
      // Whole values are compared, so a plural entry or the list counts as untranslated only if
      // all of it equals English.
      if (!catalogue.contains(key) || catalogue[key] != value) continue;
      // A key without an entry gives an empty list, so equality with English is then reported for
      // any locale.
      const QStringList allowed = sameAsEnglish().value(QString::fromStdString(key));
      if (!allowed.contains(u"*") && !allowed.contains(name)) {
        untranslated << QString::fromStdString(key);
      }
    }
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(", ")));
  }

  void namesDeviceTypesWithPlatformNamesKept_data() { addLocaleRows(); }
  void namesDeviceTypesWithPlatformNamesKept() {
    QFETCH(AppLocale, locale);
    // The catalogue is a temporary that ends with this statement, so the list is held by value and
    // not by reference.
    const Json own = readCatalogue(locale)["deviceTypeNames"];
    const Json& english = english_["deviceTypeNames"];
    // Checked before the indexing below, which reads entries 0 to 6. The first five must equal
    // English and the last two must differ, so the order of the list matters.
    QCOMPARE(own.size(), std::size_t(7));
    for (std::size_t i = 0; i < 5; ++i) QCOMPARE(str(own[i]), str(english[i]));
    QVERIFY(own[5] != english[5]);
    QVERIFY(own[6] != english[6]);
  }

  void writesKeysOfOneEnglishTextAsTheLocaleDoes_data() { addLocaleRows(); }
  void writesKeysOfOneEnglishTextAsTheLocaleDoes() {
    QFETCH(AppLocale, locale);
    Json catalogue = readCatalogue(locale);
    const QString name = appLocaleName(locale);
    QStringList problems;
    for (const SharedText& pair : kSameUnlessListed) {
      const bool equal = catalogue[pair.first] == catalogue[pair.second];
      // Exactly one of the two must hold: the texts are equal, or the locale is listed. Equal
      // deleteItem and deleteLabel are therefore right for de but a problem for sv, which is
      // listed.
      if (equal == listed(pair.locales, name)) problems << QString("%1/%2").arg(pair.first, pair.second);
    }
    for (const SharedText& pair : kDifferentUnlessListed) {
      const bool equal = catalogue[pair.first] == catalogue[pair.second];
      // The mirrored rule: equality and listing must go together. In fi, close and quit have to be
      // equal; in a locale not listed for that pair they have to differ.
      if (equal != listed(pair.locales, name)) problems << QString("%1/%2").arg(pair.first, pair.second);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(", ")));
  }

  void serverHintQuotesTheRestartButton_data() { addLocaleRows(); }
  void serverHintQuotesTheRestartButton() {
    QFETCH(AppLocale, locale);
    Json catalogue = readCatalogue(locale);
    // The hint must contain the button's label letter for letter, so a change to
    // restartServerLabel needs the same change in the hint, including its case and inflection.
    QVERIFY(str(catalogue["serverUnreachableHint"]).contains(str(catalogue["restartServerLabel"])));
  }
};

QTEST_GUILESS_MAIN(CatalogueFilesTest)
#include "tst_catalogue_files.moc"
