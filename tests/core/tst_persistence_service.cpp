/*
 * Opens PersistenceService on prepared JSON files and checks what opening changes in them and what
 * the getters make of the stored values. Most tests write the file first and then call open,
 * because migration, first-start values and the rescue of an unreadable file all happen while
 * opening. Results are compared through the getters and through a new read of the file. Tests of
 * the getters store version 3 with a welcome flag, so that migration leaves their data alone. The
 * remaining tests cover file modes, failed writes and window dimensions.
 */
#include "core/persistence/persistence_service.h"
#include "store_fixture.h"

#include <QTest>

#include <sys/stat.h>

using namespace pelmora;

// Lets Json be stored in a QVariant, which addColumn<Json> and QFETCH need.
Q_DECLARE_METATYPE(Json)

namespace {

// The language tags of the supported locales, as the catalogue knows them.
const QStringList supportedTags = {
    QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant")};

// The vector behind applied must outlive the service, since the callback keeps the pointer and is
// called again by setLocale. With null no callback is set and only the check for supported tags is
// filled in.
PersistenceStartup withLocales(std::vector<std::optional<QString>>* applied = nullptr) {
  PersistenceStartup startup;
  startup.isSupportedLocale = [](const QString& tag) { return supportedTags.contains(tag); };
  if (applied) startup.applyLocale = [applied](const std::optional<QString>& tag) { applied->push_back(tag); };
  return startup;
}

int modeOf(const QString& path) {
  // The word struct is needed because stat also names the function. The mask keeps the permission
  // bits and drops the file type, and -1 for a failed call matches no expected mode.
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Turns a missing value into "none", so that the data rows can state every expected result as
// text.
QString text(const std::optional<QString>& value) { return value.value_or(QStringLiteral("none")); }
QString text(const std::optional<int>& value) { return value ? QString::number(*value) : QStringLiteral("none"); }

}  // namespace

class TestPersistenceService : public QObject {
  Q_OBJECT

 private slots:
  void migratesToCurrentVersion_data() {
    QTest::addColumn<Json>("stored");
    QTest::addColumn<Json>("expected");  // null: the key must be absent
    QTest::addColumn<bool>("portMigrated");

    // Unsigned, because the value does not fit a signed 32-bit integer; in hex it is ff2e9aa5.
    const Json teal = 4281244325u;
    // An empty store gets the version, the colour and a false welcome flag, but no port. Nothing
    // was replaced, so the port does not count as migrated.
    QTest::newRow("fresh store") << Json::object()
                                 << Json{{"version", 3}, {"primary_color", teal}, {"welcome_completed", false},
                                         {"port", nullptr}}
                                 << false;
    // A missing version is treated as a new store, not as version 0: port 49284 stays here, while
    // a store marked 1 or 2 has it replaced by 41284.
    QTest::newRow("no version, legacy port kept")
        << Json{{"port", 49284}} << Json{{"version", 3}, {"port", 49284}, {"primary_color", teal}} << false;
    // The stored welcome flag goes from true to false and the four separate window keys are
    // removed. Port 50000 is not the old default, so it is kept.
    QTest::newRow("v1 resets onboarding and drops old window keys")
        << Json{{"version", 1}, {"welcome_completed", true}, {"port", 50000}, {"window_pos_x", 1.0},
                {"window_pos_y", 2.0}, {"window_width", 3.0}, {"window_height", 4.0}}
        << Json{{"version", 3}, {"welcome_completed", false}, {"primary_color", teal}, {"port", 50000},
                {"window_pos_x", nullptr}, {"window_pos_y", nullptr}, {"window_width", nullptr},
                {"window_height", nullptr}}
        << false;
    QTest::newRow("v1 legacy port") << Json{{"version", 1}, {"port", 49284}}
                                    << Json{{"version", 3}, {"port", 41284}} << true;
    // From version 0, 1 or 2, a missing port is handled like 49284: 41284 is written and reported
    // as migrated.
    QTest::newRow("v0 without port") << Json{{"version", 0}} << Json{{"version", 3}, {"port", 41284}} << true;
    // Coming from version 2 only the later steps run: no colour is added, and a missing welcome
    // flag becomes true, not false as it does from version 1.
    QTest::newRow("v2 legacy port, no welcome flag")
        << Json{{"version", 2}, {"port", 49284}}
        << Json{{"version", 3}, {"port", 41284}, {"welcome_completed", true}, {"primary_color", nullptr}} << true;
    QTest::newRow("v2 own port") << Json{{"version", 2}, {"port", 50000}}
                                 << Json{{"version", 3}, {"port", 50000}} << false;
    QTest::newRow("v2 without port") << Json{{"version", 2}} << Json{{"version", 3}, {"port", 41284}} << true;
    // Only a missing welcome flag is filled in, so the stored false wins over the true of the row
    // above.
    QTest::newRow("v2 keeps a stored welcome flag")
        << Json{{"version", 2}, {"port", 50000}, {"welcome_completed", false}}
        << Json{{"welcome_completed", false}} << false;
    QTest::newRow("v3 adds only a missing welcome flag")
        << Json{{"version", 3}} << Json{{"version", 3}, {"welcome_completed", true}, {"primary_color", nullptr},
                                        {"port", nullptr}}
        << false;
    // A higher version is neither lowered nor migrated, so even port 49284 stays. The missing
    // welcome flag is still added.
    QTest::newRow("v5 is left as it is")
        << Json{{"version", 5}, {"port", 49284}}
        << Json{{"version", 5}, {"port", 49284}, {"welcome_completed", true}, {"primary_color", nullptr}} << false;
  }

  void migratesToCurrentVersion() {
    QFETCH(Json, stored);
    QFETCH(Json, expected);
    QFETCH(bool, portMigrated);
    StoreFixture store;
    // The file has to be there before open, which does the migration.
    store.writeStore(stored);

    const auto persistence = store.open();
    QCOMPARE(persistence->portMigrated(), portMigrated);
    const Json after = store.readStore();
    // Only the keys named in the row are checked; others may be present in the file.
    for (const auto& [key, value] : expected.items()) {
      if (value.is_null()) {
        QVERIFY2(!after.contains(key), key.c_str());
      } else {
        // contains comes first because operator[] on a const Json needs an existing key. The
        // message reads through value(), which also works when the key is missing.
        QVERIFY2(after.contains(key) && after[key] == value, (key + " = " + after.value(key, Json()).dump()).c_str());
      }
    }
  }

  void secondStartAfterMigrationChangesNothing() {
    StoreFixture store;
    store.writeStore(Json{{"version", 2}, {"port", 49284}});
    // The service from this call is gone at the end of the statement, so the second open starts
    // from the file alone.
    QVERIFY(store.open()->portMigrated());
    const Json migrated = store.readStore();
    QVERIFY(!store.open()->portMigrated());
    QVERIFY(store.readStore() == migrated);
  }

  void firstStartWritesNameTokenAndDestination() {
    StoreFixture store;
    const auto persistence = store.open();
    QVERIFY(!persistence->getAlias().isEmpty());
    // The generated name must be in the file as well; otherwise the next start would make up
    // another one.
    QCOMPARE(store.readStore()["alias"].get<std::string>(), persistence->getAlias().toStdString());
    const QString token = persistence->getInstanceToken();
    QCOMPARE(token.size(), PersistenceService::instanceTokenLength);
    QCOMPARE(persistence->defaultDestination(), QDir(store.folder()).filePath(QStringLiteral("Inbox")));
    // The default destination is only worked out as a path. Opening the store does not create the
    // folder.
    QVERIFY(!QFileInfo::exists(persistence->defaultDestination()));

    // Both stay as they are on later starts; another installation gets another token.
    store.writeStore([&] {
      // Reads the whole store and changes one key, because writeStore replaces the file and the
      // token has to survive for the check below.
      Json values = store.readStore();
      values["alias"] = "Office";
      return values;
    }());
    const auto again = store.open();
    QCOMPARE(again->getAlias(), QStringLiteral("Office"));
    QCOMPARE(again->getInstanceToken(), token);
    StoreFixture other;
    QVERIFY(other.open()->getInstanceToken() != token);
  }

  void readersApplyTheirRules_data() {
    QTest::addColumn<Json>("stored");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("expected");

    // Adds version 3 and, where missing, a true welcome flag, so that opening the store migrates
    // nothing and the reader meets the row's value as written. A row given {} starts as a null
    // Json, which the first assignment turns into an object.
    const auto row = [](const char* name, Json stored, const char* reader, const char* expected) {
      stored["version"] = 3;
      if (!stored.contains("welcome_completed")) stored["welcome_completed"] = true;
      QTest::newRow(name) << stored << QString::fromLatin1(reader) << QString::fromLatin1(expected);
    };
    row("port absent", {}, "port", "41284");
    // Ports count from 1 to 65535. Anything outside reads as the default 41284, whether it is 0,
    // 70000 or -5.
    row("port 0", {{"port", 0}}, "port", "41284");
    row("port 1", {{"port", 1}}, "port", "1");
    row("port 65535", {{"port", 65535}}, "port", "65535");
    row("port 70000", {{"port", 70000}}, "port", "41284");
    row("port negative", {{"port", -5}}, "port", "41284");
    // The stored kind must match: neither the text "8080" nor the real 8080.0 is converted to a
    // port.
    row("port as text", {{"port", "8080"}}, "port", "41284");
    row("port as real", {{"port", 8080.0}}, "port", "41284");
    // The same range as for the port, but with no default to fall back on, so a bad value reads as
    // not set.
    row("multicast port 0", {{"multicast_port", 0}}, "multicastPort", "none");
    row("multicast port 65536", {{"multicast_port", 65536}}, "multicastPort", "none");
    row("multicast port 5000", {{"multicast_port", 5000}}, "multicastPort", "5000");
    row("theme dark", {{"theme_mode", "dark"}}, "themeMode", "dark");
    // "Dark" matches no mode name and falls back to system, as does a number in the next row.
    row("theme names compare exactly", {{"theme_mode", "Dark"}}, "themeMode", "system");
    row("theme of another kind", {{"theme_mode", 2}}, "themeMode", "system");
    row("locale zh-Hans", {{"locale", "zh-Hans"}}, "locale", "zh-Hans");
    // Only an exact match with a supported tag counts, so neither the underscore form nor the bare
    // language is mapped to zh-Hans.
    row("locale zh_Hans", {{"locale", "zh_Hans"}}, "locale", "none");
    row("locale zh", {{"locale", "zh"}}, "locale", "none");
    // Without a value of its own, the upload view takes the one of grid_view; the next row shows
    // that a stored value of its own wins.
    row("upload grid view follows grid view", {{"grid_view", false}}, "uploadGridView", "false");
    row("upload grid view stored", {{"grid_view", false}, {"upload_grid_view", true}}, "uploadGridView", "true");
    // The text "false" is not a boolean, so the default true is read.
    row("bool of another kind reads the default", {{"autostart", "false"}}, "autostart", "true");
    row("split size default", {}, "splitSize", "236");
    row("split size real", {{"split_size", 300.5}}, "splitSize", "300.5");
    // A whole number is accepted where a real is wanted, although a real is refused where a whole
    // number is wanted.
    row("split size whole number", {{"split_size", 300}}, "splitSize", "300");
    row("primary colour", {{"primary_color", 4281244325u}}, "primaryColor", "ff2e9aa5");
    row("multicast group default", {}, "multicastGroup", "224.0.0.192");
    row("hidden device types", {{"hide_device_types", 24}}, "hideDeviceTypes", "24");
    // The expected text joins value and presence: the flag reads false, yet it is there. A store
    // without the flag would differ in the second half.
    row("welcome flag false is present", {{"welcome_completed", false}}, "welcome", "false/true");
  }

  void readersApplyTheirRules() {
    QFETCH(Json, stored);
    QFETCH(QString, reader);
    QFETCH(QString, expected);
    StoreFixture store;
    store.writeStore(stored);
    const auto p = store.open(withLocales());

    // Maps the reader names used in the rows to calls. Only the chosen one runs, and at() throws
    // for a name that is not listed.
    const std::map<QString, std::function<QString()>> readers = {
        {QStringLiteral("port"), [&] { return QString::number(p->getPort()); }},
        {QStringLiteral("multicastPort"), [&] { return text(p->getMulticastPort()); }},
        {QStringLiteral("themeMode"), [&] { return enumName(p->getThemeMode()); }},
        {QStringLiteral("locale"), [&] { return text(p->getLocale()); }},
        {QStringLiteral("uploadGridView"), [&] { return QVariant(p->getUploadGridView()).toString(); }},
        {QStringLiteral("autostart"), [&] { return QVariant(p->getAutostart()).toString(); }},
        {QStringLiteral("splitSize"), [&] { return QString::number(p->getSplitSize()); }},
        {QStringLiteral("primaryColor"), [&] { return QString::number(p->getPrimaryColor().value_or(0), 16); }},
        {QStringLiteral("multicastGroup"), [&] { return p->getMulticastGroup(); }},
        {QStringLiteral("hideDeviceTypes"), [&] { return QString::number(p->getHideDeviceTypes()); }},
        {QStringLiteral("welcome"),
         [&] {
           return QVariant(p->isWelcomeCompleted()).toString() + QLatin1Char('/') +
                  QVariant(p->hasWelcomeCompleted()).toString();
         }},
    };
    QCOMPARE(readers.at(reader)(), expected);
  }

  void valueOfAnotherKindWarnsNamingTheKey() {
    StoreFixture store;
    // With version 3 and the welcome flag in place, opening has nothing to migrate and the port
    // stays text until it is read.
    store.writeStore(Json{{"version", 3}, {"welcome_completed", true}, {"port", "8080"}});
    const auto persistence = store.open();
    // Created after open, so the warning it finds comes from getPort.
    LogCapture capture;
    QCOMPARE(persistence->getPort(), 41284);
    QVERIFY(capture.hasWarning(QStringLiteral("Init"), QStringLiteral("\"port\"")));
  }

  void storedLocaleIsAppliedBeforeMigration() {
    StoreFixture store;
    // Without a version this store also goes through migration, and the locale must still reach
    // the callback exactly once.
    store.writeStore(Json{{"locale", "zh_Hans"}});
    std::vector<std::optional<QString>> applied;
    const auto persistence = store.open(withLocales(&applied));
    // The raw text goes to the catalogue, which matches tags its own way.
    QCOMPARE(applied, (std::vector<std::optional<QString>>{QStringLiteral("zh_Hans")}));
    // The getter is stricter than the callback: "zh_Hans" is not a supported tag, so it reads as
    // not set although it was applied.
    QCOMPARE(persistence->getLocale(), std::nullopt);

    persistence->setLocale(QStringLiteral("de"));
    // Clearing the locale also calls the callback, with no value, and removes the key from the
    // file instead of storing a null.
    persistence->setLocale(std::nullopt);
    QCOMPARE(applied.size(), std::size_t(3));
    QCOMPARE(applied[1], std::optional<QString>(QStringLiteral("de")));
    QCOMPARE(applied[2], std::nullopt);
    QVERIFY(!store.readStore().contains("locale"));
  }

  void unreadableStoreIsKeptAsideAndStartIsFresh_data() {
    QTest::addColumn<QByteArray>("content");
    // Three ways to be unreadable: text that does not parse, valid JSON that is no object, and a
    // string with bytes that are not UTF-8.
    QTest::newRow("truncated JSON") << QByteArray("{\"alias\": \"Off");
    QTest::newRow("not an object") << QByteArray("[1, 2, 3]");
    QTest::newRow("text that is not UTF-8") << QByteArray("{\"alias\": \"\xff\xfe\"}");
  }

  void unreadableStoreIsKeptAsideAndStartIsFresh() {
    QFETCH(QByteArray, content);
    StoreFixture store;
    {
      // The file lives only in this block; leaving it flushes and closes the file before the store
      // is opened.
      QFile file(store.storePath());
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content);
    }
    LogCapture capture;
    const auto persistence = store.open();

    // The end of the backup's name varies, so the file is looked up by pattern. Exactly one must
    // exist, with the original bytes unchanged.
    const QStringList backups =
        QDir(store.folder()).entryList({QStringLiteral("preferences.json.corrupt-*")}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    QFile backup(QDir(store.folder()).filePath(backups.first()));
    QVERIFY(backup.open(QIODevice::ReadOnly));
    QCOMPARE(backup.readAll(), content);
    QVERIFY(capture.hasWarning(QStringLiteral("Init"), backups.first()));
    QVERIFY(store.readStore()["version"] == 3);
    // The same false that a new, empty store gets, so nothing of the old content was taken over.
    QCOMPARE(persistence->isWelcomeCompleted(), false);
  }

  void storeThatCannotBeMovedAsideFailsToOpen() {
    QTemporaryDir dir;
    // The support folder's place is taken by a file: nothing can be read, moved or made.
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("pelmora"));
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PersistenceStartup startup;
    startup.supportFolder = folder;
    startup.keyring = std::make_shared<FakeKeyring>();
    try {
      blockOn(PersistenceService::init(std::move(startup)));
      // Reached only when init does not throw; QFAIL then ends the test.
      QFAIL("opened a store that cannot exist");
    } catch (const PreferenceStoreError& e) {
      QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("cannot be initialised")), e.what());
    }
  }

  void undecodableListEntryIsSkippedWithWarning() {
    StoreFixture store;
    FavoriteDevice device;
    device.id = QStringLiteral("a");
    device.fingerprint = QStringLiteral("fa");
    device.ip = QStringLiteral("10.0.0.2");
    device.port = 41284;
    device.alias = QStringLiteral("A");
    const QString good = toJson(device);
    // Entry 1 parses but lacks most fields, and entry 2 is not JSON. Entries count from 0 in the
    // warnings. The good text appears twice and both copies are returned, so skipping bad entries
    // does not also drop duplicates.
    store.writeStore(Json{{"version", 3},
                          {"devices", {good.toStdString(), "{\"id\": \"b\"}", "not json", good.toStdString()}}});
    const auto persistence = store.open();
    LogCapture capture;
    QCOMPARE(persistence->getFavoriteDevices().size(), std::size_t(2));
    QVERIFY(capture.hasWarning(QStringLiteral("Init"), QStringLiteral("entry 1 of \"devices\"")));
    QVERIFY(capture.hasWarning(QStringLiteral("Init"), QStringLiteral("entry 2 of \"devices\"")));
  }

  void writesAreAtomicAndPrivate() {
    StoreFixture store;
    const auto persistence = store.open();
    persistence->setDeviceName(QStringLiteral("Laptop"));
    QCOMPARE(modeOf(store.storePath()), 0600);
    // Hidden files are listed too, so a temporary file left over from the write would be noticed.
    QCOMPARE(QDir(store.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("preferences.json")});

    QTemporaryDir parent;
    // This folder does not exist yet, so its mode is the one init gives it on creation: access for
    // the owner only.
    const QString fresh = QDir(parent.path()).filePath(QStringLiteral("pelmora"));
    PersistenceStartup startup;
    startup.supportFolder = fresh;
    startup.keyring = std::make_shared<FakeKeyring>();
    blockOn(PersistenceService::init(std::move(startup)));
    QCOMPARE(modeOf(fresh), 0700);
  }

  void failedWriteLeavesMemoryAsOnDisk() {
    StoreFixture store;
    const auto persistence = store.open();
    persistence->setPort(50000);
    store.breakWrites();
    QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, persistence->setPort(50001));
    QCOMPARE(persistence->getPort(), 50000);
    // A password is stored as a hash and a flag saying whether it is numeric. After the failed
    // write neither may have changed, or the two would disagree.
    QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, persistence->setPassword(QStringLiteral("ab"), true));
    QCOMPARE(persistence->getPasswordHash(), std::nullopt);
    QCOMPARE(persistence->getPasswordNum(), false);
  }

  // A batch that replaces, removes and adds keys and then fails to be written leaves
  // every key as it was, in its place: the next write gives the file as before.
  void failedBatchLeavesEveryKeyInItsPlace() {
    StoreFixture store;
    const auto persistence = store.open();
    persistence->setDeviceName(QStringLiteral("Desk"));
    persistence->setPort(50000);
    QFile file(store.storePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    store.breakWrites();
    // The batch names alias twice, first to remove it and then to set "Other". Undoing it must
    // bring back "Desk", the value from before the batch, not the missing state between the two
    // steps.
    QVERIFY_THROWS_EXCEPTION(PreferenceStoreError,
                             persistence->preferences().apply({{QStringLiteral("port"), qint64(50001)},
                                                               {QStringLiteral("alias"), std::nullopt},
                                                               {QStringLiteral("added"), true},
                                                               {QStringLiteral("alias"), QStringLiteral("Other")}}));
    QCOMPARE(persistence->getPort(), 50000);
    QCOMPARE(persistence->getAlias(), QStringLiteral("Desk"));
    QVERIFY(!persistence->preferences().contains(QStringLiteral("added")));

    // While writes are broken an empty directory stands at the store's path; removing it lets the
    // next write succeed.
    QVERIFY(QDir().rmdir(store.storePath()));
    // Sets the value already in memory. The file must still be written, as it does not exist at
    // this point.
    persistence->setPort(50000);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compares bytes, not parsed values, so a key that lost its place in the order would show.
    QCOMPARE(file.readAll(), before);
  }

  void windowDimensionsRoundTripAndFallBack() {
    StoreFixture store;
    // Version 3 keeps migration from removing the separate window keys, as it would from version
    // 1.
    store.writeStore(Json{{"version", 3},
                          {"window_dimensions", "{\"x\": 1}"},
                          {"window_pos_x", 10.0},
                          {"window_pos_y", 20.0},
                          {"window_width", 800.0}});
    const auto persistence = store.open();
    // The combined entry lacks y, width and height, so it is ignored as a whole and its x of 1 is
    // not used. The separate keys give the position 10, 20, but a width without a height gives no
    // size.
    QCOMPARE(persistence->getWindowDimensions(), (WindowDimensions{QPointF(10, 20), std::nullopt}));
    persistence->setWindowDimensions(QPointF(5, 6), QSizeF(700, 500));
    QCOMPARE(persistence->getWindowDimensions(), (WindowDimensions{QPointF(5, 6), QSizeF(700, 500)}));
    // The width 700 is a whole number, yet it must be stored as a real, such as 700.0.
    QVERIFY(Json::parse(store.readStore()["window_dimensions"].get<std::string>())["width"].is_number_float());
  }
};

QTEST_GUILESS_MAIN(TestPersistenceService)
#include "tst_persistence_service.moc"
