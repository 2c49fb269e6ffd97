/*
 * Checks the settings service against a real store file, comparing what it holds in memory with
 * what lands on disk. Each test builds its own StoreFixture, opens persistence on it and puts a
 * SettingsService on top, so tests share no stored values. Setters go through the service, while
 * the results are read both from state() and from the store's Json, since one could be right and
 * the other wrong. Opening the store again, or building a second service, plays the part of a
 * restart. The slots ending in _data feed the test of the same name, which runs once for each row.
 */
#include "core/settings/settings_service.h"
#include "read_only_folder.h"
#include "store_fixture.h"

#include <QTest>

using namespace pelmora;

Q_DECLARE_METATYPE(Json)

class TestSettingsService : public QObject {
  Q_OBJECT

 private slots:
  // No setter runs here, so the expected values are those a newly opened store yields. The state
  // is copied into a local because the temporary service is gone at the end of the statement.
  void readsEveryFieldWithItsDefault() {
    StoreFixture store;
    const auto persistence = store.open();
    const SettingsState state = SettingsService(*persistence).state();
    QCOMPARE(state.port, 41284);
    QCOMPARE(state.multicastGroup, QStringLiteral("224.0.0.192"));
    QCOMPARE(state.multicastPort, std::nullopt);
    QCOMPARE(state.themeMode, ThemeMode::system);
    QCOMPARE(state.primaryColor, std::optional<std::uint32_t>(0xFF2E9AA5));  // the first start's teal
    QCOMPARE(state.locale, std::nullopt);
    QVERIFY(state.autostart && state.closeToTray && state.filePreviews && state.gridView && state.uploadGridView);
    QVERIFY(state.multicastScan && state.mdnsScan && state.fullNetScan && state.uploadInfo);
    QVERIFY(!state.deleteSaved && !state.overwriteExisting && !state.blockUnpaired && !state.hideUnpaired);
    QCOMPARE(state.passwordHash, std::nullopt);
    QCOMPARE(state.hideDeviceTypes, 0);
    QCOMPARE(state.splitSize, 236.0);
    // The expected name is whatever alias the store itself reports, not a fixed text.
    QCOMPARE(state.deviceName, persistence->getAlias());
  }

  // The valid range is 1 to 65535 with both ends included. Outside it the two ports are treated
  // differently: 65536 turns the main port into 41284, but takes the multicast port's key out of
  // the store, which reads back as no value.
  void portsOutsideTheirRangeAreReplaced_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("multicastStored");  // -1: key removed
    QTest::newRow("0") << 0 << 41284 << -1;
    QTest::newRow("1") << 1 << 1 << 1;
    QTest::newRow("65535") << 65535 << 65535 << 65535;
    QTest::newRow("65536") << 65536 << 41284 << -1;
    QTest::newRow("70000") << 70000 << 41284 << -1;
    QTest::newRow("negative") << -1 << 41284 << -1;
  }

  void portsOutsideTheirRangeAreReplaced() {
    QFETCH(int, port);
    QFETCH(int, stored);
    QFETCH(int, multicastStored);
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    // A valid multicast port goes in first, so the rows with -1 prove that a bad value removes an
    // existing key. Without it, a setter that merely ignored 65536 would pass too.
    settings.setMulticastPort(5000);
    settings.setPort(port);
    settings.setMulticastPort(port);

    const Json file = store.readStore();
    QVERIFY(file["port"] == stored);
    QCOMPARE(settings.state().port, stored);
    if (multicastStored < 0) {
      QVERIFY(!file.contains("multicast_port"));
      QCOMPARE(settings.state().multicastPort, std::nullopt);
    } else {
      QVERIFY(file["multicast_port"] == multicastStored);
      QCOMPARE(settings.state().multicastPort, std::optional<int>(multicastStored));
    }
  }

  // The digests are written out as literals, so the expected hash does not depend on the code
  // under test. The flag is true for a password made up of the digits 0 to 9 from its first to its
  // last character; the hash is taken over the text unchanged, blanks and line breaks included.
  void passwordIsStoredAsHashAndPinFlag_data() {
    QTest::addColumn<std::optional<QString>>("password");
    QTest::addColumn<std::optional<QString>>("hash");
    QTest::addColumn<bool>("digitsOnly");
    const auto hash = [](const char* digest) { return std::optional<QString>(QString::fromLatin1(digest)); };
    // Decoding as UTF-8 matters for the Arabic-Indic row, whose characters do not exist in
    // Latin-1.
    const auto text = [](const char* password) { return std::optional<QString>(QString::fromUtf8(password)); };
    QTest::newRow("none") << std::optional<QString>() << std::optional<QString>() << false;
    // An empty password counts as no password: the hash has no value and its key is absent, just
    // as in the row above.
    QTest::newRow("empty") << text("") << std::optional<QString>() << false;
    QTest::newRow("digits with leading zeros") << text("0042") << hash("24fb6bc944cfe84acb9eec9f5a4c332c059725b1")
                                               << true;
    QTest::newRow("letters") << text("12a4") << hash("7522798947bbb4724dc5a2a198c0a9d4642739fd") << false;
    // This row and the next two guard against loose digit checks. QString::toInt would accept the
    // sign and the blank, and a regular expression ending in $ would accept the trailing line
    // break.
    QTest::newRow("sign") << text("-12") << hash("b7a473697b449336ffa89ad58b46ab604991f258") << false;
    QTest::newRow("blank kept in the hash") << text(" 12") << hash("979f9e3031fa9e14ecb91c3cd8b1e42efaf8c381") << false;
    QTest::newRow("trailing line break") << text("12\n") << hash("ad552e6dc057d1d825bf49df79d6b98eba846ebe") << false;
    // Unicode classes these characters as decimal digits, so a check built on QChar::isDigit would
    // wrongly set the flag.
    QTest::newRow("Arabic-Indic digits") << text("\u0661\u0662") << hash("1eda22e5b24f3c1bee76249c3b505b91f693338b")
                                         << false;
  }

  void passwordIsStoredAsHashAndPinFlag() {
    QFETCH(std::optional<QString>, password);
    QFETCH(std::optional<QString>, hash);
    QFETCH(bool, digitsOnly);
    StoreFixture store;
    {
      // This instance lives in an inner scope so that it is released before the store is opened
      // again below. The second opening then has to get its values from what was stored.
      const auto persistence = store.open();
      SettingsService settings(*persistence);
      // An earlier password gives the rows without a hash something to erase, so they test removal
      // and not just an untouched store.
      settings.setPassword(QStringLiteral("previous"));
      settings.setPassword(password);
      QCOMPARE(settings.state().passwordHash, hash);
      QCOMPARE(settings.state().passwordNum, digitsOnly);
      const Json file = store.readStore();
      QCOMPARE(file.contains("password_hash"), bool(hash));
      // Unlike the hash, the flag is expected in the store even when there is no password, with
      // the value false.
      QVERIFY(file["password_num"] == digitsOnly);
    }
    // The next start reads what was set.
    const auto persistence = store.open();
    const SettingsState state = SettingsService(*persistence).state();
    QCOMPARE(state.passwordHash, hash);
    QCOMPARE(state.passwordNum, digitsOnly);
  }

  // Every type stands for one bit and the bits are combined: windows and linux give 8 + 16 = 24.
  // Listing android twice still gives 1, which adding the values up would turn into 2.
  void hiddenDeviceTypesBecomeBits_data() {
    QTest::addColumn<std::vector<DeviceType>>("types");
    QTest::addColumn<qint64>("bits");
    QTest::newRow("windows and linux") << std::vector<DeviceType>{DeviceType::windows, DeviceType::linux} << qint64(24);
    QTest::newRow("this device") << std::vector<DeviceType>{DeviceType::thisDevice} << qint64(64);
    QTest::newRow("none") << std::vector<DeviceType>{} << qint64(0);
    QTest::newRow("listed twice") << std::vector<DeviceType>{DeviceType::android, DeviceType::android} << qint64(1);
  }

  void hiddenDeviceTypesBecomeBits() {
    QFETCH(std::vector<DeviceType>, types);
    QFETCH(qint64, bits);
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    // The first call hides another type, so the second has to replace the set. If it added to it,
    // the row with no types would keep the bit for mac instead of ending at 0.
    settings.setHiddenDeviceTypes({DeviceType::mac});
    settings.setHiddenDeviceTypes(types);
    QCOMPARE(settings.state().hideDeviceTypes, bits);
    QVERIFY(store.readStore()["hide_device_types"] == bits);
  }

  // Apart from the device name, whose default is not a constant, the values differ from what a
  // fresh start would give. A setter that failed to store its value would therefore show up after
  // reopening. A new setting needs a line here with a value other than its default.
  void everySetterSurvivesARestart() {
    StoreFixture store;
    SettingsState expected;
    {
      const auto persistence = store.open();
      SettingsService s(*persistence);
      s.setDeviceName(QStringLiteral("Laptop"));
      s.setPort(50000);
      s.setMulticastScan(false);
      s.setMdnsScan(false);
      s.setMulticastGroup(QStringLiteral("224.0.0.200"));
      s.setMulticastPort(50001);
      s.setFullNetScan(false);
      s.setScanIpRange(QStringLiteral("192.168.1.10-192.168.1.20"));
      s.setThemeMode(ThemeMode::dark);
      s.setPrimaryColor(0xFF112233);
      s.setLocale(QStringLiteral("de"));
      s.setAutostart(false);
      s.setCloseToTray(false);
      s.setPassword(QStringLiteral("1234"));
      s.setFilePreviews(false);
      s.setGridView(false);
      // True is also the plain default, but with the grid view off an unstored value would fall
      // back to false. Only a stored true survives the restart.
      s.setUploadGridView(true);
      s.setDeleteSaved(true);
      s.setOverwriteExisting(true);
      s.setUploadInfo(false);
      s.setBlockUnpaired(true);
      s.setHideUnpaired(true);
      s.setHiddenDeviceTypes({DeviceType::ios});
      expected = s.state();
    }
    const auto persistence = store.open();
    QCOMPARE(toText(SettingsService(*persistence).state()), toText(expected));

    // Clearing the optional ones removes their keys.
    SettingsService s(*persistence);
    s.setScanIpRange(std::nullopt);
    s.setPrimaryColor(std::nullopt);
    s.setLocale(std::nullopt);
    const Json file = store.readStore();
    QVERIFY(!file.contains("scan_ip_range") && !file.contains("primary_color") && !file.contains("locale"));
    // No value is not the same as the default here: a first start shows a teal, while clearing the
    // colour leaves the running state without one.
    QCOMPARE(s.state().primaryColor, std::nullopt);
  }

  // The store holds grid_view but no key for the upload view, so the upload view takes over false
  // when the service is built. Switching the grid view to true afterwards leaves the running
  // service's upload view at false.
  void uploadGridViewFollowsGridViewOnlyAtStart() {
    StoreFixture store;
    store.writeStore(Json{{"version", 3}, {"grid_view", false}});
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    QCOMPARE(settings.state().uploadGridView, false);
    settings.setGridView(true);
    QCOMPARE(settings.state().uploadGridView, false);
    // A second service on the same persistence stands for the next start. It still finds no upload
    // key, so it now picks up true.
    QCOMPARE(SettingsService(*persistence).state().uploadGridView, true);
  }

  // A setter has to write before it changes its state or tells listeners. In the other order the
  // state would differ from the snapshot, or the count would rise, although the exception was
  // thrown.
  void failedWriteLeavesStateUnchanged() {
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    int notifications = 0;
    const Subscription counting = settings.listen([&](const SettingsState&, const SettingsState&) { ++notifications; });
    store.breakWrites();
    const SettingsState before = settings.state();
    QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, settings.setDeviceName(QStringLiteral("Other")));
    // A password touches two values, the hash and the digit flag, so the comparison of the whole
    // state below also catches a change to just one of them.
    QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, settings.setPassword(QStringLiteral("1234")));
    QCOMPARE(settings.state(), before);
    QCOMPARE(notifications, 0);
  }

  void sameValueWritesButNotifiesNobody() {
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    int notifications = 0;
    const Subscription counting = settings.listen([&](const SettingsState& previous, const SettingsState& next) {
      // QVERIFY returns from the lambda when it fails, so a wrong notification is not counted and
      // the count below is off as well.
      QVERIFY(previous.deviceName != next.deviceName);
      ++notifications;
    });
    settings.setDeviceName(QStringLiteral("Laptop"));
    QCOMPARE(notifications, 1);
    // With the file deleted, its return proves that setting the same name again really writes. A
    // shortcut for equal values would leave it missing.
    QFile::remove(store.storePath());
    settings.setDeviceName(QStringLiteral("Laptop"));
    QVERIFY(QFileInfo::exists(store.storePath()));
    QCOMPARE(notifications, 1);
  }

  void localeSwitchesTheCatalogueBeforeStoring() {
    StoreFixture store;
    // The hook below refers to this list, so it is declared before the persistence object that
    // receives the hook.
    std::vector<std::optional<QString>> applied;
    PersistenceStartup startup;
    // For "de" the hook must find no locale key yet. When the locale is cleared the old tag is
    // still stored, so the check lets an empty tag pass.
    startup.applyLocale = [&](const std::optional<QString>& tag) {
      // The catalogue switches first; the store does not hold the tag yet.
      QVERIFY(!store.readStore().contains("locale") || !tag);
      applied.push_back(tag);
    };
    const auto persistence = store.open(std::move(startup));
    SettingsService settings(*persistence);
    settings.setLocale(QStringLiteral("de"));
    QCOMPARE(settings.state().locale, std::optional<QString>(QStringLiteral("de")));
    QVERIFY(store.readStore()["locale"] == "de");
    settings.setLocale(std::nullopt);
    QCOMPARE(settings.state().locale, std::nullopt);
    QCOMPARE(applied.size(), std::size_t(3));  // start, "de", follow the system
    QCOMPARE(applied.back(), std::nullopt);
  }

  void portAndDiscoveryLandInOneWrite() {
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    // The multicast port and the scan range are set beforehand so that passing no value for them
    // must remove their keys. The listener is added after these calls, which keeps them out of the
    // count.
    settings.setMulticastPort(5000);
    settings.setScanIpRange(QStringLiteral("10.0.0.1-9"));
    int notifications = 0;
    const Subscription counting = settings.listen([&](const SettingsState&, const SettingsState&) { ++notifications; });

    settings.setPortAndDiscovery({.port = 53317,
                                  .multicastGroup = QStringLiteral("239.1.2.3"),
                                  .multicastPort = std::nullopt,
                                  .multicastScan = false,
                                  .mdnsScan = false,
                                  .fullNetScan = false,
                                  .scanIpRange = std::nullopt});
    // Seven fields were passed in one call, yet listeners hear of it once. Setting them one by one
    // would report each change separately.
    QCOMPARE(notifications, 1);
    const Json file = store.readStore();
    QVERIFY(file["port"] == 53317);
    QVERIFY(file["multicast_group"] == "239.1.2.3");
    QVERIFY(!file.contains("multicast_port"));
    QVERIFY(!file.contains("scan_ip_range"));
    QVERIFY(file["multicast_scan"] == false && file["mdns_scan"] == false && file["full_net_scan"] == false);
    // Reading through a newly opened store shows that the file alone is enough to rebuild the
    // running state.
    QCOMPARE(SettingsService::readState(*store.open()), settings.state());

    // Out of range: the port setter's and the multicast port setter's replacements.
    settings.setPortAndDiscovery({.port = 0,
                                  .multicastGroup = QStringLiteral("224.0.0.192"),
                                  .multicastPort = 70000,
                                  .multicastScan = true,
                                  .mdnsScan = true,
                                  .fullNetScan = true,
                                  .scanIpRange = std::nullopt});
    // Bad ports do not make the call fail: 0 becomes 41284, and 70000 becomes no multicast port.
    QCOMPARE(settings.state().port, 41284);
    QCOMPARE(settings.state().multicastPort, std::nullopt);
  }

  void portAndDiscoveryInAReadOnlyFolderChangeNothing() {
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    QFile file(store.storePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The raw bytes are kept rather than parsed values, so even a rewrite of the same settings in
    // another layout would be noticed. The file is closed afterwards because an open QFile cannot
    // be opened a second time.
    const QByteArray before = file.readAll();
    file.close();
    const SettingsState state = settings.state();
    {
      ReadOnlyFolder readOnly(store.folder());
      QVERIFY_THROWS_EXCEPTION(PreferenceStoreError,
                               settings.setPortAndDiscovery({.port = 8080,
                                                             .multicastGroup = QStringLiteral("239.0.0.1"),
                                                             .multicastPort = 9000,
                                                             .multicastScan = false,
                                                             .mdnsScan = false,
                                                             .fullNetScan = false,
                                                             .scanIpRange = QStringLiteral("10.0.0.1-9")}));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(settings.state(), state);
  }

  void languageChoiceIsStoredAppliedAndAnnounced() {
    StoreFixture store;
    std::vector<std::optional<QString>> applied;
    PersistenceStartup startup;
    startup.applyLocale = [&](const std::optional<QString>& tag) { applied.push_back(tag); };
    const auto persistence = store.open(std::move(startup));
    SettingsService settings(*persistence);
    int hookRuns = 0;
    // The hook runs after the store was written, so it sees "zh-Hant" on the first call and no key
    // on the second. Its exception must stay inside applyLanguageChoice, or the test would end
    // there. The counter goes up first because nothing after the throw runs.
    settings.setLanguageAppliedHook([&] {
      ++hookRuns;
      QVERIFY(store.readStore()["locale"] == "zh-Hant" || !store.readStore().contains("locale"));
      throw std::runtime_error("no tray host");  // a failing tray never undoes the choice
    });

    settings.applyLanguageChoice(QStringLiteral("zh-Hant"));
    QCOMPARE(settings.state().locale, std::optional<QString>(QStringLiteral("zh-Hant")));
    QCOMPARE(applied.back(), std::optional<QString>(QStringLiteral("zh-Hant")));
    QCOMPARE(hookRuns, 1);

    settings.applyLanguageChoice(std::nullopt);
    QVERIFY(!store.readStore().contains("locale"));
    QCOMPARE(settings.state().locale, std::nullopt);
    QCOMPARE(applied.back(), std::nullopt);
    QCOMPARE(hookRuns, 2);
  }

  void failedLanguageWriteKeepsTheStoredLanguage() {
    StoreFixture store;
    std::vector<std::optional<QString>> applied;
    PersistenceStartup startup;
    startup.applyLocale = [&](const std::optional<QString>& tag) { applied.push_back(tag); };
    const auto persistence = store.open(std::move(startup));
    SettingsService settings(*persistence);
    // A stored "de" gives the failed choice something definite to return to, distinct from
    // following the system.
    settings.setLocale(QStringLiteral("de"));
    int hookRuns = 0;
    settings.setLanguageAppliedHook([&] { ++hookRuns; });
    store.breakWrites();

    QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, settings.applyLanguageChoice(QStringLiteral("fr")));
    // Only the last applied tag is checked. It may be "de" because "fr" was never applied, or
    // because it was applied and then taken back; both leave the right language showing.
    QCOMPARE(applied.back(), std::optional<QString>(QStringLiteral("de")));
    QCOMPARE(settings.state().locale, std::optional<QString>(QStringLiteral("de")));
    QCOMPARE(hookRuns, 0);
  }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc output is included
// below it because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSettingsService)
#include "tst_settings_service.moc"
