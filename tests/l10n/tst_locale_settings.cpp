// Choosing the current locale: from a stored tag, from the operating system, by the
// user; and telling the views when it changed.

#include "l10n/app_locale.h"
#include "l10n/locale_matcher.h"
#include "l10n/locale_settings.h"

#include <QTest>

using namespace pelmora;

// Follows a language tag or a list of preferred languages to an AppLocale, and from there to the
// current translations and the listeners. The two matching functions are checked as plain tables,
// while the other setters change one state that the free functions and LocaleSettings::instance()
// share. That state outlives a test function, so init() puts English back before each function and
// each data row. Tests that need another starting point set it themselves.
class LocaleSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { setAppLocale(AppLocale::en); }

  void writesLanguageTags() {
    QCOMPARE(languageTag(AppLocale::en), QStringLiteral("en"));
    QCOMPARE(languageTag(AppLocale::zhHans), QStringLiteral("zh-Hans"));
    QCOMPARE(languageTag(AppLocale::zhHant), QStringLiteral("zh-Hant"));
    QCOMPARE(toText(AppLocale::zhHant), QStringLiteral("AppLocale.zhHant"));
    // A locale without a script of its own gives nullopt here, not an empty string.
    QCOMPARE(scriptCode(AppLocale::de), std::nullopt);
    QCOMPARE(languageCode(AppLocale::zhHans), QStringLiteral("zh"));
  }

  void listsTheSupportedLocalesInCatalogueOrder() {
    const QList<QLocale> locales = supportedLocales();
    QCOMPARE(locales.size(), qsizetype(22));
    QCOMPARE(locales.first().language(), QLocale::English);
    // Indexes count from 0, so a locale inserted before Polish shifts all three positions checked
    // below.
    QCOMPARE(locales[13].language(), QLocale::Polish);
    QCOMPARE(locales[20].script(), QLocale::SimplifiedHanScript);
    QCOMPARE(locales[21].script(), QLocale::TraditionalHanScript);
  }

  void everyTagSelectsItsOwnLocale() {
    for (const AppLocale locale : allAppLocales()) {
      setLocaleFromTag(languageTag(locale));
      QCOMPARE(currentAppLocale(), locale);
      QCOMPARE(currentTranslations().locale(), locale);
    }
  }

  void matchesLanguageTags_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<std::optional<AppLocale>>("expected");
    // Without a script in the tag the region decides: CN and SG read Simplified, while TW, HK and
    // MO read Traditional.
    QTest::newRow("zh_CN") << "zh_CN" << std::optional(AppLocale::zhHans);
    QTest::newRow("zh_TW") << "zh_TW" << std::optional(AppLocale::zhHant);
    QTest::newRow("zh_HK") << "zh_HK" << std::optional(AppLocale::zhHant);
    QTest::newRow("zh_MO") << "zh_MO" << std::optional(AppLocale::zhHant);
    QTest::newRow("zh_SG") << "zh_SG" << std::optional(AppLocale::zhHans);
    QTest::newRow("zh bare") << "zh" << std::optional(AppLocale::zhHans);
    QTest::newRow("zh-Hant-TW") << "zh-Hant-TW" << std::optional(AppLocale::zhHant);
    // A written script outranks the region: HK alone gives zhHant, but Hans-HK gives zhHans.
    QTest::newRow("zh-Hans-HK") << "zh-Hans-HK" << std::optional(AppLocale::zhHans);
    QTest::newRow("pt_BR") << "pt_BR" << std::optional(AppLocale::pt);
    QTest::newRow("pt_PT") << "pt_PT" << std::optional(AppLocale::pt);
    QTest::newRow("POSIX with encoding") << "de_DE.UTF-8@euro" << std::optional(AppLocale::de);
    QTest::newRow("upper case") << "FR-ca" << std::optional(AppLocale::fr);
    QTest::newRow("old Indonesian code") << "in_ID" << std::optional(AppLocale::id);
    // No match is nullopt, not English. The fallback to English belongs to the callers, as the
    // next table shows.
    QTest::newRow("unknown language") << "xx_YY" << std::optional<AppLocale>();
    QTest::newRow("C locale") << "C" << std::optional<AppLocale>();
    QTest::newRow("empty") << "" << std::optional<AppLocale>();
  }
  void matchesLanguageTags() {
    QFETCH(QString, tag);
    QFETCH(std::optional<AppLocale>, expected);
    QCOMPARE(matchLanguageTag(tag), expected);
  }

  void takesTheFirstPreferredLanguageItKnows_data() {
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<AppLocale>("expected");
    QTest::newRow("LANGUAGE list") << QStringList{"xx_YY", "C", "sv_SE", "de"} << AppLocale::sv;
    // Russian is supported too, so this row shows that list order decides.
    QTest::newRow("first wins") << QStringList{"uk", "ru"} << AppLocale::uk;
    QTest::newRow("nothing known") << QStringList{"xx", "tlh", "C"} << AppLocale::en;
    QTest::newRow("empty") << QStringList{} << AppLocale::en;
  }
  void takesTheFirstPreferredLanguageItKnows() {
    QFETCH(QStringList, languages);
    QFETCH(AppLocale, expected);
    QCOMPARE(matchPreferredLanguages(languages), expected);
  }

  void followsTheDeviceOnlyWhenAsked() {
    LocaleSettings& settings = LocaleSettings::instance();
    settings.useDeviceLocale({"xx", "ko_KR"});
    QCOMPARE(settings.currentLocale(), AppLocale::ko);
    QVERIFY(settings.followsDeviceLocale());
    settings.setLocaleFromTag("nl");
    QVERIFY(!settings.followsDeviceLocale());
    // The flag records how the locale was chosen, not whether a match was found: this list ends in
    // English and still counts as following the device.
    settings.useDeviceLocale({"xx_YY"});
    QCOMPARE(settings.currentLocale(), AppLocale::en);
    QVERIFY(settings.followsDeviceLocale());
    settings.setAppLocale(AppLocale::it);
    QVERIFY(!settings.followsDeviceLocale());
  }

  void readsTheOperatingSystemsLanguages() {
    // The test runs with LANGUAGE=xx_YY:pt_BR:de.
    useDeviceLocale();
    // xx_YY is skipped and pt_BR gives pt before de is reached. Without that environment the
    // result depends on the machine.
    QCOMPARE(currentAppLocale(), AppLocale::pt);
  }

  void unmatchedStoredTagFallsBackToEnglish() {
    // French comes first because init() leaves English, which would hide a tag that changed
    // nothing.
    setAppLocale(AppLocale::fr);
    setLocaleFromTag("tlh");
    QCOMPARE(currentAppLocale(), AppLocale::en);
    QCOMPARE(currentTranslations().close(), QStringLiteral("Close"));
  }

  void tellsListenersOnlyOfRealChanges() {
    LocaleSettings& settings = LocaleSettings::instance();
    QList<std::pair<AppLocale, AppLocale>> changes;
    QString seenText;
    // The callback writes to locals by reference, so no check that could return early stands
    // between here and reset().
    Subscription listening = settings.listen([&](AppLocale previous, AppLocale next) {
      changes.append({previous, next});
      seenText = settings.currentTranslations().close();
    });
    settings.setAppLocale(AppLocale::de);
    settings.setAppLocale(AppLocale::de);
    // de-AT resolves to de, which is already current, so this is no change either.
    settings.setLocaleFromTag("de-AT");
    settings.setAppLocale(AppLocale::ja);
    // After this the switch to English goes unheard, which keeps the count at two.
    listening.reset();
    settings.setAppLocale(AppLocale::en);
    QCOMPARE(changes.size(), qsizetype(2));
    QCOMPARE(changes[0], std::pair(AppLocale::en, AppLocale::de));
    QCOMPARE(changes[1], std::pair(AppLocale::de, AppLocale::ja));
    // The new root is in place when listeners hear of the change.
    QCOMPARE(seenText, QStringLiteral("閉じる"));
  }

  void keepsEachRootOnceBuilt() {
    LocaleSettings& settings = LocaleSettings::instance();
    setAppLocale(AppLocale::sv);
    const Translations* swedish = &currentTranslations();
    setAppLocale(AppLocale::en);
    setAppLocale(AppLocale::sv);
    // Addresses are compared, not texts: callers may hold a reference across locale changes, and
    // preloading must not replace a root already built.
    QCOMPARE(&currentTranslations(), swedish);
    QCOMPARE(settings.translationsFor(AppLocale::sv).get(), swedish);
    QCOMPARE(currentTranslations().languageName(), QStringLiteral("Svenska"));
    settings.preloadAllLocales();
    QCOMPARE(settings.translationsFor(AppLocale::sv).get(), swedish);
    QCOMPARE(settings.translationsFor(AppLocale::zhHant)->languageName(), QStringLiteral("繁體中文"));
  }
};

QTEST_GUILESS_MAIN(LocaleSettingsTest)
#include "tst_locale_settings.moc"
