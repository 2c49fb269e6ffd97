// Texts as the screens read them: parameters in place, count texts in the form the
// language's CLDR rule chooses, English where a locale lacks a key.

#include "l10n/catalogue.h"
#include "l10n/locale_settings.h"
#include "l10n/translations.h"

#include <QTest>

#include <functional>

using namespace pelmora;

// Reads texts through Translations and compares each with the whole expected string. Most tests
// are tables whose rows carry a locale, a Reader or other input, and the expected text; the test
// function then reads from root(locale). That root comes from LocaleSettings without switching the
// current locale, so the tables do not depend on test order. The last tests build catalogues and a
// plural rule from small literals to check fallback and malformed input. UserText is made known to
// Qt's meta-type system here so that it can be a table column.
Q_DECLARE_METATYPE(pelmora::UserText)

namespace {

using Reader = std::function<QString(const Translations&)>;

// The reference is good only as long as the settings keep the root; tst_locale_settings.cpp checks
// that a root stays at its address.
const Translations& root(AppLocale locale) {
  return *LocaleSettings::instance().translationsFor(locale);
}

}  // namespace

// Qt Test pairs a slot with the one of the same name plus _data and runs it once per row, so the
// two must be renamed together. Names and types in QFETCH must match those in addColumn.
class TranslationsTest : public QObject {
  Q_OBJECT

 private slots:
  void choosesTheCldrPluralForm_data() {
    QTest::addColumn<AppLocale>("locale");
    QTest::addColumn<Reader>("read");
    QTest::addColumn<QString>("expected");
    // The typed parameters make each streamed value match its column exactly. The expected
    // literals hold non-ASCII text, hence fromUtf8.
    auto row = [](const char* name, AppLocale locale, Reader read, const char* expected) {
      QTest::newRow(name) << locale << read << QString::fromUtf8(expected);
    };
    // n is captured by value because the Reader runs after this _data function has returned.
    auto files = [](qint64 n) {
      return Reader([n](const Translations& t) { return t.fileCountWithSize({.n = n, .size = "5 MB"}); });
    };
    auto uploaded = [](qint64 n) {
      return Reader([n](const Translations& t) { return t.filesUploadedCount(n); });
    };
    auto failed = [](qint64 n) {
      return Reader([n](const Translations& t) { return t.filesFailedCount(n); });
    };
    auto hours = [](qint64 n) { return Reader([n](const Translations& t) { return t.hoursRemaining(n); }); };
    auto minutes = [](qint64 n) { return Reader([n](const Translations& t) { return t.minutesRemaining(n); }); };
    auto seconds = [](qint64 n) { return Reader([n](const Translations& t) { return t.secondsRemaining(n); }); };

    row("en 1 file", AppLocale::en, files(1), "1 file • 5 MB");
    // In English only 1 is singular, so 0 takes the plural form.
    row("en 0 files", AppLocale::en, files(0), "0 files • 5 MB");
    row("en 2 files", AppLocale::en, files(2), "2 files • 5 MB");
    // Arabic uses all six CLDR categories. The forms for 0 and 100 read alike here, so these two
    // rows cannot tell zero from other; 3 and 11 do show different nouns.
    row("ar 0 zero", AppLocale::ar, files(0), "0 ملف • 5 MB");
    row("ar 3 few", AppLocale::ar, files(3), "3 ملفات • 5 MB");
    row("ar 11 many", AppLocale::ar, files(11), "11 ملفًا • 5 MB");
    // Arabic looks at the last two digits: 3 to 10 are few, 11 to 99 many. 100 leaves 0 and is not
    // 0 itself, so it falls to other.
    row("ar 100 other", AppLocale::ar, files(100), "100 ملف • 5 MB");
    row("ar seconds 0 zero", AppLocale::ar, seconds(0), "~0 ثانية متبقية");
    row("ar seconds 3 few", AppLocale::ar, seconds(3), "~3 ثوانٍ متبقية");
    row("pl hours 1 one", AppLocale::pl, hours(1), "~1h pozostała");
    row("pl hours 2 few", AppLocale::pl, hours(2), "~2h pozostały");
    row("pl hours 5 many", AppLocale::pl, hours(5), "~5h pozostało");
    row("pl uploaded 1", AppLocale::pl, uploaded(1), "Pomyślnie przesłano 1 plik");
    // Polish has no zero form; 0 goes with many, like 5.
    row("pl uploaded 0 many", AppLocale::pl, uploaded(0), "Pomyślnie przesłano 0 plików");
    row("pl uploaded 3 few", AppLocale::pl, uploaded(3), "Pomyślnie przesłano 3 pliki");
    // Polish few needs a last digit of 2 to 4, but not an ending of 12 to 14. So 22 is few and 12,
    // in the next row, is many although both end in 2.
    row("pl uploaded 22 few", AppLocale::pl, uploaded(22), "Pomyślnie przesłano 22 pliki");
    row("pl uploaded 12 many", AppLocale::pl, uploaded(12), "Pomyślnie przesłano 12 plików");
    row("uk hours 2 few", AppLocale::uk, hours(2), "~2г залишилось");
    row("uk files 4 few", AppLocale::uk, files(4), "4 файли • 5 MB");
    // 11 ends in 1 but is an exception in Ukrainian and takes many.
    row("uk files 11 many", AppLocale::uk, files(11), "11 файлів • 5 MB");
    row("ro minutes 1 one", AppLocale::ro, minutes(1), "~1m rămas");
    row("ro minutes 2 few", AppLocale::ro, minutes(2), "~2m rămase");
    // Romanian few reaches up to 19; from 20 the other form adds "de" before the noun. 19 and 20
    // pin both sides of that border.
    row("ro files 20 other", AppLocale::ro, files(20), "20 de fișiere • 5 MB");
    row("ro files 19 few", AppLocale::ro, files(19), "19 fișiere • 5 MB");
    row("cs hours 3 few", AppLocale::cs, hours(3), "~3h zbývají");
    row("cs failed 3 few", AppLocale::cs, failed(3), "3 soubory se nepodařilo nahrát");
    // For whole numbers Czech goes from few (2 to 4) straight to other; its many form is for
    // fractions.
    row("cs failed 5 other", AppLocale::cs, failed(5), "5 souborů se nepodařilo nahrát");
    row("ru uploaded 1", AppLocale::ru, uploaded(1), "1 файл успешно загружен");
    row("ru uploaded 3", AppLocale::ru, uploaded(3), "3 файла успешно загружено");
    row("ru uploaded 5", AppLocale::ru, uploaded(5), "5 файлов успешно загружено");
    row("ru uploaded 11", AppLocale::ru, uploaded(11), "11 файлов успешно загружено");
    // Russian one depends on the ending, not on the value 1: 21 ends in 1 but not in 11, so it
    // reads like 1, while 11 above takes many.
    row("ru uploaded 21", AppLocale::ru, uploaded(21), "21 файл успешно загружен");
    row("ru files 5 many", AppLocale::ru, files(5), "5 файлов • 5 MB");
    row("de failed 0", AppLocale::de, failed(0), "0 Dateien konnten nicht hochgeladen werden");
    row("de failed 1", AppLocale::de, failed(1), "1 Datei konnte nicht hochgeladen werden");
    row("de failed 2", AppLocale::de, failed(2), "2 Dateien konnten nicht hochgeladen werden");
    // French counts 0 as singular, unlike English and German.
    row("fr 0 is singular", AppLocale::fr, files(0), "0 fichier • 5 MB");
    // French has a many form for whole millions, which needs "de" before the noun. The number
    // itself is written without digit grouping.
    row("fr million many", AppLocale::fr, files(1000000), "1000000 de fichiers • 5 MB");
    // Korean and Chinese have one form for every count, so these rows pin wording and the place of
    // the number.
    row("ko failed 3", AppLocale::ko, failed(3), "3개 파일 업로드 실패");
    row("zhHans uploaded 2", AppLocale::zhHans, uploaded(2), "成功上传 2 个文件");
    row("zhHant uploaded 2", AppLocale::zhHant, uploaded(2), "2 個檔案上傳成功");
    // The Greek text separates with a hyphen where the others use a bullet, so the separator
    // belongs to the catalogue text, not to the code.
    row("el files 1 hyphen", AppLocale::el, files(1), "1 αρχείο - 5 MB");
    row("es sender one spells 1", AppLocale::es, Reader([](const Translations& t) {
          return t.senderUploadedCount({.n = 1, .name = "Mac"});
        }), "Mac: 1 archivo subido");
    row("es sender other", AppLocale::es, Reader([](const Translations& t) {
          return t.senderUploadedCount({.n = 4, .name = "Mac"});
        }), "Mac: 4 archivos subidos");
  }
  void choosesTheCldrPluralForm() {
    QFETCH(AppLocale, locale);
    QFETCH(Reader, read);
    QFETCH(QString, expected);
    QCOMPARE(read(root(locale)), expected);
  }

  void putsParametersWhereTheLocaleWantsThem_data() {
    QTest::addColumn<AppLocale>("locale");
    QTest::addColumn<Reader>("read");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, AppLocale locale, Reader read, const char* expected) {
      QTest::newRow(name) << locale << read << QString::fromUtf8(expected);
    };
    // Parameters are passed by name, so each locale may place them in its own order: Czech reads 3
    // then 10, Japanese 10 then 3.
    const Reader receiving = [](const Translations& t) { return t.receivingProgress({.index = 3, .total = 10}); };
    const Reader progress = [](const Translations& t) { return t.progressOf({.part = "5 MB", .whole = "20 MB"}); };
    // A zero in the middle must stay, and no part is padded: 1, 0, 5 gives "1h 0m 5s", not "1h 5s"
    // or "1h 00m 05s".
    const Reader duration = [](const Translations& t) { return t.durationHourMinSec({.h = 1, .m = 0, .s = 5}); };
    const Reader paired = [](const Translations& t) { return t.pairedWith("Desk"); };

    // The text shows time before speed although speed is passed first. The "/s" comes from the
    // text, so callers pass the speed as "1 MB".
    row("en stats", AppLocale::en, Reader([](const Translations& t) {
          return t.transferStats({.size = "3 MB", .speed = "1 MB", .time = "2s"});
        }), "Size: 3 MB\nTime: 2s\nSpeed: 1 MB/s");
    row("en error code", AppLocale::en, Reader([](const Translations& t) {
          return t.pairingFailedWithError({.code = 403, .name = "Desk"});
        }), "Desk: Pairing failed with error #403");
    row("cs receiving", AppLocale::cs, receiving, "Přijímání 3 z 10 souborů");
    row("ja receiving total first", AppLocale::ja, receiving, "10 個中 3 個のファイルを受信中");
    row("ko progress whole first", AppLocale::ko, progress, "20 MB 중 5 MB");
    row("zhHans progress", AppLocale::zhHans, progress, "5 MB 共 20 MB");
    row("de duration unpadded", AppLocale::de, duration, "1h 0m 5s");
    row("fi duration", AppLocale::fi, duration, "1 t 0 m 5 s");
    row("zhHans duration spaced", AppLocale::zhHans, duration, "1 小时 0 分 5 秒");
    // The two Chinese catalogues differ in spacing as well as script, so neither can be derived
    // from the other by converting characters.
    row("zhHant duration unspaced", AppLocale::zhHant, duration, "1小時 0分 5秒");
    // The port goes in as plain digits: grouping would turn 41284 into something like 41,284.
    row("ja default port", AppLocale::ja, Reader([](const Translations& t) { return t.portOptionalDefault(41284); }),
        "ポートは省略可能です。デフォルト: 41284。");
    row("el locked article first", AppLocale::el, Reader([](const Translations& t) { return t.deviceLocked("Desk"); }),
        "Το Desk είναι κλειδωμένο");
    row("ja paired name first", AppLocale::ja, paired, "Desk とペアリングしました");
    row("tr paired name first", AppLocale::tr, paired, "Desk ile eşleşti");
    row("fr blank before colon", AppLocale::fr,
        Reader([](const Translations& t) { return t.senderUploadStarted("Desk"); }), "Desk : Téléversement commencé");
    row("ro paired question", AppLocale::ro, Reader([](const Translations& t) { return t.pairWithNamed("Desk"); }),
        "Împerechează-te cu Desk?");
    // The argument is already a percentage, so 45 gives "45%"; a fraction such as 0.45 is not
    // expected.
    row("pt percent", AppLocale::pt, Reader([](const Translations& t) { return t.percent(45); }), "45%");
    row("ko percent", AppLocale::ko, Reader([](const Translations& t) { return t.percent(45); }), "45%");
  }
  void putsParametersWhereTheLocaleWantsThem() {
    QFETCH(AppLocale, locale);
    QFETCH(Reader, read);
    QFETCH(QString, expected);
    QCOMPARE(read(root(locale)), expected);
  }

  void insertsPeerTextsOnceAsTheyAre() {
    // A device name is the peer's to choose; marks inside it are not read again.
    const Translations& english = root(AppLocale::en);
    // Replacing one parameter after another would fail here: with the name put in first, a later
    // pass for n would give "2 {name}: Uploaded 2 files".
    QCOMPARE(english.senderUploadedCount({.n = 2, .name = "{n} {name}"}), QStringLiteral("{n} {name}: Uploaded 2 files"));
    QCOMPARE(english.pairedWith("{name}"), QStringLiteral("Paired with {name}"));
    // The same holds for count texts: a second pass over the result would end in "1 file • 1".
    QCOMPARE(english.fileCountWithSize({.n = 1, .size = "{n}"}), QStringLiteral("1 file • {n}"));
  }

  // The engine's notices name their text by key; they read as the accessors do.
  void resolvesTheEnginesTextsByKey_data() {
    QTest::addColumn<AppLocale>("locale");
    QTest::addColumn<UserText>("text");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, AppLocale locale, UserText text, const char* expected) {
      QTest::newRow(name) << locale << text << QString::fromUtf8(expected);
    };
    // All parameters travel as strings, the count included, so resolve() has to work out the
    // plural form from text such as "1" or "3".
    const auto key = [](const char* k, std::map<QString, QString> params = {}) {
      return UserText::fromKey(QString::fromLatin1(k), std::move(params));
    };
    // Plain text carries no key: it comes back unchanged in every locale, and its braces are not
    // treated as a parameter.
    row("an error's own text", AppLocale::de, UserText::plainText(QStringLiteral("Address in use {name}")),
        "Address in use {name}");
    row("parameter", AppLocale::de, key("pairedWith", {{QStringLiteral("name"), QStringLiteral("Ada")}}),
        "Gekoppelt mit Ada");
    row("count, one", AppLocale::en,
        key("fileCountWithSize", {{QStringLiteral("n"), QStringLiteral("1")}, {QStringLiteral("size"), QStringLiteral("4 KB")}}),
        "1 file • 4 KB");
    // German has a separate singular, "Datei", so this row fails if the count in "n" is inserted
    // but not used to choose the form.
    row("count, other", AppLocale::de,
        key("fileCountWithSize", {{QStringLiteral("n"), QStringLiteral("3")}, {QStringLiteral("size"), QStringLiteral("4 KB")}}),
        "3 Dateien • 4 KB");
  }
  void resolvesTheEnginesTextsByKey() {
    QFETCH(AppLocale, locale);
    QFETCH(UserText, text);
    QFETCH(QString, expected);
    QCOMPARE(root(locale).resolve(text), expected);
  }

  void readsConstantTextsOfTheLocale_data() {
    QTest::addColumn<AppLocale>("locale");
    QTest::addColumn<Reader>("read");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, AppLocale locale, Reader read, const char* expected) {
      QTest::newRow(name) << locale << read << QString::fromUtf8(expected);
    };
    const Reader audio = [](const Translations& t) { return t.audioLabel(); };
    const Reader recents = [](const Translations& t) { return t.recents(); };
    const Reader logTitle = [](const Translations& t) { return t.networkLogAndInfoTitle(); };
    const Reader logEntry = [](const Translations& t) { return t.networkLogAndInfo(); };
    row("cs audio", AppLocale::cs, audio, "Audio");
    row("fi audio", AppLocale::fi, audio, "Ääni");
    // Both Chinese locales use the same two characters here, so these rows do not show which of
    // the two catalogues was read.
    row("zhHans recents", AppLocale::zhHans, recents, "最近");
    row("zhHant recents", AppLocale::zhHant, recents, "最近");
    row("de log entry as title", AppLocale::de, logEntry, "Netzwerkprotokoll & Informationen");
    row("de log title", AppLocale::de, logTitle, "Netzwerkprotokoll & Informationen");
    // The entry and the title are separate keys. They are equal in German but differ in capitals
    // in Portuguese, so they cannot be merged into one.
    row("pt log entry", AppLocale::pt, logEntry, "Log & informações de rede");
    row("pt log title", AppLocale::pt, logTitle, "Log & Informações de Rede");
    row("tr show app", AppLocale::tr, Reader([](const Translations& t) { return t.showApp(); }), "Pelmora'u Göster");
    row("ja camera", AppLocale::ja, Reader([](const Translations& t) { return t.cameraAccessText(); }),
        "Pelmora が内蔵カメラを使用して写真を撮ることを許可します。");
    row("zhHant restart quoted", AppLocale::zhHant,
        Reader([](const Translations& t) { return t.serverUnreachableHint(); }),
        "其他裝置無法連線。請選取「重新啟動伺服器」來解決此問題。");
    // The quotes are escaped in this literal only; the user sees plain double quotes, where
    // Traditional Chinese uses corner brackets.
    row("en string exact", AppLocale::en, Reader([](const Translations& t) { return t.serverUnreachableHint(); }),
        "Other devices cannot connect. Select \"Restart Server\" to fix this.");
    row("en link", AppLocale::en, Reader([](const Translations& t) { return t.moreCountLink(3); }), "+3 more ≫");
  }
  void readsConstantTextsOfTheLocale() {
    QFETCH(AppLocale, locale);
    QFETCH(Reader, read);
    QFETCH(QString, expected);
    QCOMPARE(read(root(locale)), expected);
  }

  void namesDeviceTypesInEnumOrder_data() {
    QTest::addColumn<AppLocale>("locale");
    // The index is a position in the device type list: 3 is Windows, 5 unknown and 6 this device.
    // A reordered enum or catalogue list would put a wrong name on a device without any error,
    // which these rows catch.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    QTest::newRow("en thisDevice") << AppLocale::en << 6 << QStringLiteral("This Device");
    QTest::newRow("ru thisDevice") << AppLocale::ru << 6 << QStringLiteral("Это устройство");
    QTest::newRow("zhHant thisDevice") << AppLocale::zhHant << 6 << QStringLiteral("此裝置");
    QTest::newRow("zhHans unknown") << AppLocale::zhHans << 5 << QStringLiteral("未知");
    QTest::newRow("zhHant unknown") << AppLocale::zhHant << 5 << QStringLiteral("未知");
    QTest::newRow("ar windows") << AppLocale::ar << 3 << QStringLiteral("Windows");
  }
  void namesDeviceTypesInEnumOrder() {
    QFETCH(AppLocale, locale);
    QFETCH(int, index);
    QFETCH(QString, expected);
    const QStringList names = root(locale).deviceTypeNames();
    // This comes before the lookup because a failed QCOMPARE leaves the function, so names[index]
    // is not read past the end of a short list.
    QCOMPARE(names.size(), qsizetype(7));
    QCOMPARE(names[index], expected);
  }

  void fallsBackToEnglishPerKey() {
    const auto english = std::make_shared<const Catalogue>(
        Catalogue::parse(R"({"close": "Close", "yes": "Yes",
                             "filesFailedCount": {"one": "{n} file failed to upload", "other": "{n} files failed to upload"},
                             "deviceTypeNames": ["Android", "iOS", "Mac", "Windows", "Linux", "Unknown", "This Device"]})",
                         "english fixture"));
    // This catalogue lacks "yes" and the plural key altogether and has only two of the seven
    // device names, giving one case for each kind of fallback.
    const auto partial = std::make_shared<const Catalogue>(Catalogue::parse(
        R"({"close": "Schließen", "deviceTypeNames": ["Android", "iOS"]})", "partial fixture"));
    // The locale's own catalogue comes before the fallback. Swapped, close() would give "Close".
    const Translations translations(AppLocale::de, partial, english);
    // The fallback works key by key: this key stays German although the next one has to come from
    // English.
    QCOMPARE(translations.close(), QStringLiteral("Schließen"));
    QCOMPARE(translations.yes(), QStringLiteral("Yes"));
    // English forms come with the English rule.
    QCOMPARE(translations.filesFailedCount(1), QStringLiteral("1 file failed to upload"));
    // A short list would be read out of step by enum position.
    QCOMPARE(translations.deviceTypeNames().size(), qsizetype(7));
  }

  void keepsTheRestOfAMalformedCatalogue() {
    // Two entries are bad in different ways: a number where a text belongs, and a plural object
    // whose only form is no CLDR category. Each is dropped by itself, so "yes" survives between
    // them.
    const Catalogue broken = Catalogue::parse(R"({"close": 3, "yes": "Ja", "hoursRemaining": {"lots": "x"}})", "fixture");
    QVERIFY(!broken.text("close"));
    QVERIFY(!broken.pluralForms("hoursRemaining"));
    QCOMPARE(*broken.text("yes"), QStringLiteral("Ja"));
    // Input that is no JSON at all gives an empty catalogue, not an exception.
    QCOMPARE(Catalogue::parse("{not json", "fixture").size(), qsizetype(0));
  }

  void standsInForALanguageWithoutCldrRule() {
    // Polish is the counter-check: without it, a function that always answered false would pass
    // the next line.
    QVERIFY(icuHasPluralRule(QStringLiteral("pl")));
    QVERIFY(!icuHasPluralRule(QStringLiteral("xx")));
    const PluralRule rule = PluralRule::forLanguage(QStringLiteral("xx"));
    QVERIFY(!rule.isCldrRule());
    QCOMPARE(rule.select(0), PluralCategory::zero);
    QCOMPARE(rule.select(1), PluralCategory::one);
    QCOMPARE(rule.select(2), PluralCategory::other);
    QCOMPARE(rule.select(21), PluralCategory::other);
  }
};

// Texts are compared, not drawn, so a QCoreApplication is enough and the test needs no display.
QTEST_GUILESS_MAIN(TranslationsTest)
#include "tst_translations.moc"
