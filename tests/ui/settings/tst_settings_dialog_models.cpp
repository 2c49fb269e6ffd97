// The settings dialogs' models over a real store in a temporary folder: what each
// confirm, cancel and switch writes, and that a failed write is shown and changes
// nothing.

#include "../../core/store_fixture.h"

#include "core/settings/settings_service.h"
#include "ui/settings/accent_color_dialog_model.h"
#include "ui/settings/password_section_model.h"
#include "ui/settings/upload_options_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace pelmora;

// Each slot makes its own store, persistence, service and model in that order. The service is
// built on the persistence and the model on the service, so locals being destroyed in reverse
// keeps everything a model refers to alive until the model is gone.
class TestSettingsDialogModels : public QObject {
  Q_OBJECT

 private slots:
  // The model keeps no copy that can drift: a change made through it and one made directly on the
  // service both reach its getters and its changed signal. The signal count rises to 1 for the
  // model's own write, 2 for the service's and 3 for the refused one.
  void uploadOptionsStoreAtOnceAndFollowTheSettings() {
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    QStringList errors;
    UploadOptionsModel model(settings, [&](QString text) { errors << text; });
    QSignalSpy changed(&model, &UploadOptionsModel::changed);
    const bool overwrite = model.overwriteExisting();
    model.setOverwriteExisting(!overwrite);
    QCOMPARE(store.readStore()["overwrite_existing"].get<bool>(), !overwrite);
    QCOMPARE(model.overwriteExisting(), !overwrite);
    // The settings page's switch moves the sheet's too.
    settings.setUploadInfo(!model.uploadInfo());
    QCOMPARE(changed.size(), 2);

    // Writes succeed up to here and fail from here on, so the third change below is the only one
    // that can produce an error.
    store.breakWrites();
    const bool info = model.uploadInfo();
    model.setUploadInfo(!info);
    QCOMPARE(model.uploadInfo(), info);
    QCOMPARE(errors.size(), 1);
    // The value did not change, yet the signal is still needed: a switch the user has already
    // flipped reads the model again only when told to.
    QCOMPARE(changed.size(), 3);  // the switch goes back
  }

  // The rows cover the cases by whether a password was stored, whether the lock is on and what was
  // typed. A blank makes "12 34" non-numeric although it holds only digits otherwise, and an empty
  // field is acceptable only while a stored password can be kept.
  void passwordConfirmWritesTheLock_data() {
    QTest::addColumn<bool>("storedBefore");
    QTest::addColumn<bool>("lock");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("canSave");
    QTest::addColumn<QString>("hash");  // empty: no "password_hash"
    QTest::addColumn<bool>("numeric");
    const QString hashOf1234 = QStringLiteral("7110eda4d09e062aa5e4a390b0a572ac0d2c0220");
    QTest::newRow("digits") << false << true << "1234" << true << hashOf1234 << true;
    QTest::newRow("digits and a blank") << false << true << "12 34" << true
                                        << QStringLiteral("77d38ac7d6b2e6daf550c6901d6916e5625a80d2") << false;
    // With the lock off the typed text is ignored, and confirming removes the hash stored before.
    QTest::newRow("lock off with text") << true << false << "1234" << true << QString() << false;
    QTest::newRow("empty keeps the stored one") << true << true << "" << true << hashOf1234 << true;
    // The only row where confirming is refused: a lock without a password, typed or stored, could
    // never be opened.
    QTest::newRow("lock on, nothing at all") << false << true << "" << false << QString() << false;
  }

  void passwordConfirmWritesTheLock() {
    QFETCH(bool, storedBefore);
    QFETCH(bool, lock);
    QFETCH(QString, typed);
    QFETCH(bool, canSave);
    QFETCH(QString, hash);
    QFETCH(bool, numeric);
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    if (storedBefore) settings.setPassword(QStringLiteral("1234"));
    PasswordSectionModel model(settings, nullptr);
    QCOMPARE(model.lockEnabled(), storedBefore);
    model.setLockEnabled(lock);
    model.setText(typed);
    QCOMPARE(model.canSave(), canSave);
    // save() has to agree with canSave(), so calling it while confirm is disabled returns false
    // and writes no hash.
    QCOMPARE(model.save(), canSave);
    const Json written = store.readStore();
    // Without a password the key must be missing altogether; an empty string under it would fail
    // here.
    if (hash.isEmpty()) {
      QVERIFY(!written.contains("password_hash"));
    } else {
      QCOMPARE(QString::fromStdString(written["password_hash"].get<std::string>()), hash);
    }
    // A missing "password_num" counts as false, so the rows without a password pass whether the
    // key is absent or false.
    QCOMPARE(written.value("password_num", false), numeric);
    // The password itself is never written.
    QVERIFY(typed.isEmpty() || !QString::fromStdString(written.dump()).contains(typed));
  }

  void clearingTheStoredPasswordDisablesConfirm() {
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    settings.setPassword(QStringLiteral("1234"));
    PasswordSectionModel model(settings, nullptr);
    QVERIFY(model.keepsStored());
    QVERIFY(model.canSave());
    // Clearing gives up the stored password as a fallback but touches only the dialog's state.
    // With the lock still on and no text left, confirm is refused, and the stored hash survives
    // until a save succeeds.
    model.clear();
    QVERIFY(!model.canSave());
    QVERIFY(!model.save());
    QVERIFY(settings.state().passwordHash.has_value());
  }

  void accentCancelPutsBackTheOpeningColour_data() {
    QTest::addColumn<std::optional<std::uint32_t>>("opening");
    QTest::newRow("none stored") << std::optional<std::uint32_t>();
    QTest::newRow("a custom colour") << std::optional<std::uint32_t>(0xFFE91E63);
  }

  // Picks take effect in the settings while the dialog is open, so cancel has to undo them. Two
  // picks are made so that going back just one step, to the swatch, would fail.
  void accentCancelPutsBackTheOpeningColour() {
    QFETCH(std::optional<std::uint32_t>, opening);
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    settings.setPrimaryColor(opening);
    AccentColorDialogModel model(settings, std::nullopt, nullptr);
    model.applySwatch(3);
    model.applyColor(QColor(10, 20, 30, 40));
    // 10, 20 and 30 become 0A, 14 and 1E, while the alpha of 40 is replaced by FF.
    QCOMPARE(settings.state().primaryColor, std::optional<std::uint32_t>(0xFF0A141E));  // always opaque
    model.cancel();
    QCOMPARE(settings.state().primaryColor, opening);
    // If no colour was stored at opening, cancel must remove the key again; writing a default
    // colour in its place would turn "none" into a choice.
    QCOMPARE(store.readStore().contains("primary_color"), opening.has_value());
  }

  // The second model outlives a change to the settings, which shows that the stored colour is
  // looked up again and wins over the platform colour passed at construction.
  void accentShowsTheStoredThenThePlatformsThenOurColour() {
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    settings.setPrimaryColor(std::nullopt);
    QCOMPARE(AccentColorDialogModel(settings, std::nullopt, nullptr).color(), QColor::fromRgba(0xFF2E9AA5));
    AccentColorDialogModel model(settings, 0xFF3F51B5, nullptr);
    QCOMPARE(model.color(), QColor::fromRgba(0xFF3F51B5));
    QVERIFY(model.systemColor());
    // The swatch index and hex text follow the colour shown, even though nothing is stored and it
    // came from the platform.
    QCOMPARE(model.swatchIndex(), 5);
    QCOMPARE(model.hexText(), QStringLiteral("3F51B5"));
    settings.setPrimaryColor(0xFFE91E63);
    QCOMPARE(model.color(), QColor::fromRgba(0xFFE91E63));
    QVERIFY(!model.systemColor());
  }

  void accentFailedWriteIsShown() {
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    QStringList errors;
    settings.setPrimaryColor(std::nullopt);
    AccentColorDialogModel model(settings, std::nullopt, [&](QString text) { errors << text; });
    store.breakWrites();
    // applyHex() returns true although the write fails, so its result says nothing about storing;
    // that failure is reported through the error callback.
    QVERIFY(model.applyHex(QStringLiteral("E91E63")));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(settings.state().primaryColor, std::nullopt);
  }
};

// No GUI application is needed, because the models are driven directly and QColor is a plain
// value.
QTEST_GUILESS_MAIN(TestSettingsDialogModels)
#include "tst_settings_dialog_models.moc"
