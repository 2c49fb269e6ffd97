/*
 * Checks choosing the app's language and exporting a language file. A choice goes from the options
 * model into the settings store, on to the app locale and out to its listeners; when the write
 * fails, the selection has to stay as it was. An export asks a fake save dialog for a path and
 * writes the language's catalogue there. The app locale is shared by the whole process, so it is
 * put back to English after each test.
 */
#include "../../core/read_only_folder.h"
#include "../../core/store_fixture.h"

#include "core/settings/settings_service.h"
#include "l10n/catalogue.h"
#include "l10n/locale_settings.h"
#include "platform/save_location_picker.h"
#include "ui/settings/language_file_export.h"
#include "ui/settings/language_options.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace pelmora;

namespace {

// The user at the save dialog.
class FakeSaveLocationPicker : public SaveLocationPicker {
 public:
  // Answers without suspending, so an export that awaits it runs straight on. That is why the
  // tests can check files and errors right after the export call.
  QCoro::Task<std::optional<QString>> pickSaveLocation(const QString& suggestedName) override {
    suggestions << suggestedName;
    // A copy: GCC 12 moves from a member named in co_return.
    const std::optional<QString> chosen = answer;
    co_return chosen;
  }
  // The language export never asks for a folder.
  QCoro::Task<std::optional<QString>> pickSaveFolder(const QString&) override { co_return std::nullopt; }
  // Left unset, this means that the user cancelled the dialog.
  std::optional<QString> answer;
  QStringList suggestions;
};

// A file that cannot be opened reads as empty, just like a file with nothing in it. Where the
// difference matters, check separately that the file exists.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives the store its way of applying a language. No tag means that no language is stored, so the
// device's own is used.
PersistenceStartup catalogueStartup() {
  PersistenceStartup startup;
  startup.applyLocale = [](const std::optional<QString>& tag) {
    if (tag) {
      setLocaleFromTag(*tag);
    } else {
      useDeviceLocale();
    }
  };
  return startup;
}

}  // namespace

class TestLanguageChoice : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this after each test function and each data row, also when a check failed half
  // way, so no language leaks into the next test.
  void cleanup() { setAppLocale(AppLocale::en); }

  void offersTheSystemThenTwentyTwoLocales() {
    const auto& options = languageOptions();
    // The system entry, which has no locale, plus 22 locales.
    QCOMPARE(options.size(), std::size_t(23));
    QCOMPARE(options.front().locale, std::nullopt);
    QCOMPARE(options[1].tag, QStringLiteral("en"));
    QCOMPARE(options.back().tag, QStringLiteral("zh-Hant"));
    // Rows 21 and 22 share the short code ZH, so a code cannot identify a row; the tag can.
    QCOMPARE(options[21].code, QStringLiteral("ZH"));
    QCOMPARE(options.back().code, QStringLiteral("ZH"));
    QCOMPARE(languageShortCode(AppLocale::uk), QStringLiteral("UK"));
  }

  void choosingAppliesStoresAndAnnounces() {
    StoreFixture store;
    const auto persistence = store.open(catalogueStartup());
    SettingsService settings(*persistence);
    // What the tray and every other follower of the language listens to.
    int localeChanges = 0;
    const auto listener = LocaleSettings::instance().listen([&](AppLocale, AppLocale) { ++localeChanges; });
    QStringList errors;
    LanguageOptionsModel model(settings, [&](QString text) { errors << text; });
    // Watches the model's signals for the rest of the test and fails it when they break the rules
    // for item models.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QCOMPARE(model.selectedRow(), 0);
    QCOMPARE(model.data(model.index(0), LanguageOptionsModel::NameRole).toString(),
             currentTranslations().systemOption());

    const int zhHant = 22;
    QVERIFY(model.choose(zhHant));
    QVERIFY(store.readStore()["locale"] == "zh-Hant");
    QCOMPARE(currentAppLocale(), AppLocale::zhHant);
    QCOMPARE(localeChanges, 1);
    QCOMPARE(model.selectedRow(), zhHant);
    QCOMPARE(model.data(model.index(zhHant), LanguageOptionsModel::CodeRole).toString(), QStringLiteral("ZH"));
    QVERIFY(model.data(model.index(zhHant), LanguageOptionsModel::SelectedRole).toBool());
    // Only the two rows whose mark moved, and the first row's name in the new language.
    QSet<int> rows;
    // front() is the top-left index of the changed range. The set counts a row once even when it
    // is reported twice, as may happen to row 0, which loses its mark and is also renamed.
    for (const auto& signal : changed) rows.insert(signal.front().toModelIndex().row());
    QCOMPARE(rows, (QSet<int>{0, zhHant}));

    QVERIFY(model.choose(0));
    // Following the system is stored as no key at all, not as an empty tag.
    QVERIFY(!store.readStore().contains("locale"));
    QCOMPARE(settings.state().locale, std::nullopt);
    QCOMPARE(localeChanges, 2);

    // A store that cannot be written: the error is shown, the language stays.
    store.breakWrites();
    QVERIFY(!model.choose(3));
    QCOMPARE(errors.size(), 1);
    // The mark must not run ahead of the store: the refused row 3 leaves row 0 selected.
    QCOMPARE(model.selectedRow(), 0);
    QVERIFY(errors.front().size() > 0);
  }

  void exportOffersTheLanguagesFileAndWritesItsBytes_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<AppLocale>("exported");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("zh-Hant") << std::optional<QString>(QStringLiteral("zh-Hant")) << AppLocale::zhHant
                             << "Pelmora (zh-Hant).json";
    // With nothing stored the English file is expected, English being what cleanup() sets after
    // each test.
    QTest::newRow("following the system") << std::optional<QString>() << AppLocale::en << "Pelmora (en).json";
  }
  void exportOffersTheLanguagesFileAndWritesItsBytes() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(AppLocale, exported);
    QFETCH(QString, suggested);
    QTemporaryDir folder;
    FakeSaveLocationPicker picker;
    QStringList errors;
    LanguageFileExport exporter(picker, [&](QString text) { errors << text; });
    picker.answer = folder.filePath(QStringLiteral("out.json"));
    exporter.exportLanguageFile(stored);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    QVERIFY(QFile::exists(*picker.answer));
    QCOMPARE(picker.suggestions, QStringList{suggested});
    // Compared byte for byte, so the export has to pass the catalogue on unchanged; JSON written
    // out anew could differ in spacing or order.
    QCOMPARE(readAll(*picker.answer), readAll(catalogueResourcePath(exported)));
    QVERIFY(errors.isEmpty());
  }

  void cancellingTheSaveDialogWritesNothing() {
    QTemporaryDir folder;
    FakeSaveLocationPicker picker;
    QStringList errors;
    LanguageFileExport exporter(picker, [&](QString text) { errors << text; });
    // The picker has no answer set and so reports a cancel, which is not an error: no text may be
    // shown.
    exporter.exportLanguageFile(std::nullopt);
    QCOMPARE(picker.suggestions.size(), 1);
    QVERIFY(QDir(folder.path()).isEmpty());
    QVERIFY(errors.isEmpty());
  }

  void failedWriteKeepsTheExistingFileAndShowsWhy() {
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("Pelmora (en).json"));
    {
      // The block closes the file, so its text is on disk before the export starts.
      QFile existing(target);
      QVERIFY(existing.open(QIODevice::WriteOnly));
      existing.write("my own translation");
    }
    FakeSaveLocationPicker picker;
    picker.answer = target;
    QStringList errors;
    LanguageFileExport exporter(picker, [&](QString text) { errors << text; });
    {
      // Held just around the export; the block ends before the file is read back and the temporary
      // folder is removed.
      ReadOnlyFolder readOnly(folder.path());
      exporter.exportLanguageFile(std::nullopt);
    }
    QCOMPARE(errors.size(), 1);
    QVERIFY(!errors.front().isEmpty());
    QCOMPARE(readAll(target), QByteArray("my own translation"));
  }
};

QTEST_GUILESS_MAIN(TestLanguageChoice)
#include "tst_language_choice.moc"
