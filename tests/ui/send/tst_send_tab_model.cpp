/*
 * Tests how the send tab turns nearby devices, favorite records, settings and sessions into two
 * card lists, and what a tap on a card sets off. Two tests call the deriving functions directly,
 * and the others drive a live SendTabModel that TabFixture builds over real services and
 * hand-written notifiers. A test writes to a service or notifier, then reads the model's page or
 * rows, or what the injected callbacks recorded in the fixture. Page changes are read straight
 * after the write, while progress steps and tap results are awaited with QTRY macros because they
 * may need the event loop.
 */
#include "core/favorites/favorites_service.h"
#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"
#include "store_fixture.h"
#include "ui/common/display_text.h"
#include "ui/send/send_tab_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace pelmora;

namespace {

// The fingerprint comes from the name alone, so "A" always gives "fp-A", which lets a test match a
// device to its record or ask for a device that is not there.
Device deviceOf(const QString& name, const QString& ip, DeviceType type = DeviceType::linux) {
  return Device{ip, 41284, QStringLiteral("fp-") + name, name, std::nullopt, type};
}

// Copies the device's fingerprint so that record and nearby device match. The default pair id
// makes the record a paired one; passing std::nullopt gives a record without pairing.
FavoriteDevice recordOf(const Device& device, bool hide = false, std::optional<QString> pairId = QStringLiteral("p")) {
  FavoriteDevice record;
  record.id = QStringLiteral("id-") + device.alias;
  record.fingerprint = device.fingerprint;
  record.ip = device.ip;
  record.port = device.port;
  record.alias = device.alias;
  record.deviceType = device.deviceType;
  record.pairId = std::move(pairId);
  record.hideDevice = hide;
  return record;
}

// The address is the key, so devices in one call need different addresses to each keep an entry.
// The vector's order is the order of insertion.
OrderedMap<Device> nearbyOf(const std::vector<Device>& devices) {
  OrderedMap<Device> map;
  for (const Device& device : devices) map.insert(device.ip, device);
  return map;
}

QStringList aliases(const std::vector<SendPageDevice>& devices) {
  QStringList names;
  for (const SendPageDevice& entry : devices) names << entry.device.alias;
  return names;
}

// The send tab over real settings and paired devices in a temporary store; the
// engine's sessions, progress and nearby devices as notifiers the test writes.
struct TabFixture {
  // The order of these members matters: the persistence is opened from the store and the services
  // are built on the persistence, so each must be initialised after the one it uses.
  StoreFixture store;
  std::shared_ptr<PersistenceService> persistence = store.open();
  SettingsService settings{*persistence};
  FavoritesService favorites{*persistence};
  SelectedFilesNotifier files;
  WritableNotifier<NearbyDevicesState> nearby;
  WritableNotifier<SendSessionMap> sessions;
  TransferProgressNotifier progress;
  // The model's clock in milliseconds, read through the `now` callback at each call. Sessions here
  // start at 0, so this value is also their elapsed time.
  qint64 now = 100'000;
  int sends = 0;
  // Empty before any send and also after a send without a record, so a test has to wait for
  // `sends` to rise before it reads this.
  std::optional<FavoriteDevice> sentRecord;
  QStringList asked;
  QList<QUrl> opened;
  QStringList canceled;
  bool cancelAnswer = false;
  // Declared last so that it is destroyed first, while the services and notifiers it was given
  // still exist.
  std::unique_ptr<SendTabModel> model;

  explicit TabFixture(QUrl uploadGuide = {}) {
    // The callbacks capture `this`, so the fixture has to stay at one address for as long as the
    // model lives.
    model = std::make_unique<SendTabModel>(SendTabDependencies{
        .selectedFiles = files,
        .nearbyDevices = nearby,
        .favorites = favorites,
        .settings = settings,
        .sessions = sessions,
        .progress = progress,
        .startSend = [this](std::optional<FavoriteDevice> record, SelectedFiles, Device) -> QCoro::Task<> {
          ++sends;
          sentRecord = std::move(record);
          co_return;
        },
        .cancelSend = [this](const QString& id) { canceled << id; },
        .askCancelSession = [this](QString alias, QString id) -> QCoro::Task<bool> {
          asked << alias + u'/' + id;
          co_return cancelAnswer;
        },
        .refreshNearbyDevices = {},
        .pickFiles = {},
        .openFile = {},
        .now = [this] { return now; },
        .uploadGuide = uploadGuide,
        .openUrl = [this](const QUrl& url) { opened << url; },
    });
  }

  // Starts from the current state and replaces only the device list, so the other fields of the
  // state stay as they were.
  void showNearby(const std::vector<Device>& devices) {
    NearbyDevicesState state = nearby.state();
    state.devices = nearbyOf(devices);
    nearby.setState(state);
  }

  // Puts a session with one file into the session map, then registers that file's size with the
  // progress notifier. The file id "f" is the same in each session; progress is told apart by the
  // session id.
  void startSession(const QString& id, const Device& target, qint64 size) {
    SendSessionState session;
    session.sessionId = id;
    session.status = SessionStatus::sending;
    session.target = target;
    session.startTime = 0;
    SendingFile file;
    file.file.id = QStringLiteral("f");
    file.file.fileName = QStringLiteral("a.bin");
    file.file.size = size;
    file.status = FileStatus::sending;
    file.token = QStringLiteral("t");
    session.files.insert(file.file.id, std::make_shared<const SendingFile>(file));
    // Works on a copy of the current map, so a second call adds its session beside the first
    // instead of replacing it.
    SendSessionMap map = sessions.state();
    map.insert(id, session);
    sessions.setState(map);
    progress.registerFiles(id, {{QStringLiteral("f"), size}});
  }
};

}  // namespace

class TestSendTabModel : public QObject {
  Q_OBJECT

 private slots:
  // Later tests compare translated text such as "~20s remaining", so the locale must be fixed
  // before any of them runs.
  void initTestCase() { setAppLocale(AppLocale::en); }

  void derivesVisibleAndHiddenDevices_data() {
    QTest::addColumn<bool>("hideUnpaired");
    QTest::addColumn<qint64>("hiddenTypes");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QStringList>("hidden");
    // Paired C, A, B (B hidden by its record), unpaired X at .9 and Y at .10, W an android.
    QTest::newRow("paired in the user's order, unpaired by address")
        << false << qint64(0) << QStringList{"C", "A", "W", "X", "Y"} << QStringList{"B"};
    QTest::newRow("hide unpaired") << true << qint64(0) << QStringList{"C", "A", "W"} << QStringList{"B", "X", "Y"};
    // Five of the six devices are linux, so only W stays visible. The paired C and A are hidden
    // too: a hidden type outweighs pairing.
    QTest::newRow("a hidden type hides a paired device")
        << false << qint64(1 << int(DeviceType::linux)) << QStringList{"W"} << QStringList{"C", "A", "B", "X", "Y"};
    // The 1 is widened to qint64 before the shift, since shifting a 32-bit int by 62 is undefined.
    QTest::newRow("a bit above the types hides nothing")
        << false << (qint64(1) << 62) << QStringList{"C", "A", "W", "X", "Y"} << QStringList{"B"};
  }

  void derivesVisibleAndHiddenDevices() {
    QFETCH(bool, hideUnpaired);
    QFETCH(qint64, hiddenTypes);
    QFETCH(QStringList, visible);
    QFETCH(QStringList, hidden);
    const Device a = deviceOf(QStringLiteral("A"), QStringLiteral("10.0.0.3"));
    const Device b = deviceOf(QStringLiteral("B"), QStringLiteral("10.0.0.2"));
    const Device c = deviceOf(QStringLiteral("C"), QStringLiteral("10.0.0.1"));
    const Device w = deviceOf(QStringLiteral("W"), QStringLiteral("10.0.0.4"), DeviceType::android);
    const Device x = deviceOf(QStringLiteral("X"), QStringLiteral("10.0.0.9"));
    const Device y = deviceOf(QStringLiteral("Y"), QStringLiteral("10.0.0.10"));
    // A later record of C's fingerprint is neither its place nor its state.
    const std::vector<FavoriteDevice> records{recordOf(c), recordOf(a), recordOf(b, true), recordOf(w),
                                              recordOf(c, true, std::nullopt)};
    SendPageSettings settings;
    settings.hideUnpaired = hideUnpaired;
    settings.hideDeviceTypes = hiddenTypes;
    // The devices go in shuffled, so the expected order cannot come from the order of discovery.
    const SendPage page = deriveSendPage({}, nearbyOf({y, x, a, b, c, w}), false, records, settings);
    QCOMPARE(aliases(page.visibleDevices), visible);
    QCOMPARE(aliases(page.hiddenDevices), hidden);
    // C's last record has no pair id and asks to be hidden, so a visible, paired C shows that the
    // first record decides.
    for (const auto& entry : page.visibleDevices) {
      if (entry.device.alias == QStringLiteral("C")) QVERIFY(entry.paired());
    }
  }

  void hiddenTypesFollowTheBits() {
    // 3 is bits 0 and 1, which are android and ios.
    QCOMPARE(deviceTypesOfBits(3), (std::vector<DeviceType>{DeviceType::android, DeviceType::ios}));
    // The shift binds tighter than the `|`, so this is bit 63 together with 16, bit 4, which is
    // linux. Bit 63 makes the number negative and names no type, so it must be skipped.
    QCOMPARE(deviceTypesOfBits(qint64(1) << 63 | 16), (std::vector<DeviceType>{DeviceType::linux}));
  }

  // Only the four settings the tab shows derive a new page.
  void derivesOnlyForItsSettings() {
    TabFixture tab;
    // Attached once the model exists, so signals from building it are not counted.
    QSignalSpy changed(tab.model.get(), &SendTabModel::pageChanged);
    tab.settings.setPrimaryColor(0xff112233);
    tab.settings.setDeviceName(QStringLiteral("Elsewhere"));
    QCOMPARE(changed.size(), 0);
    // Flips whatever is stored, so the write is a real change whatever the default is.
    tab.settings.setUploadGridView(!tab.settings.state().uploadGridView);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(tab.model->page().uploadGridView, tab.settings.state().uploadGridView);
  }

  void filterStoresTheWholeList() {
    TabFixture tab;
    // Each toggle flips one bit of the stored number: android gives 1, ios makes it 3, and android
    // again leaves 2.
    tab.model->toggleDeviceType(int(DeviceType::android));
    tab.model->toggleDeviceType(int(DeviceType::ios));
    QCOMPARE(tab.settings.state().hideDeviceTypes, qint64(3));
    QVERIFY(tab.model->isDeviceTypeHidden(int(DeviceType::ios)));
    tab.model->toggleDeviceType(int(DeviceType::android));
    QCOMPARE(tab.settings.state().hideDeviceTypes, qint64(2));
    QCOMPARE(tab.model->hiddenDeviceTypes(), (QVariantList{int(DeviceType::ios)}));
  }

  // A progress step changes one card: one dataChanged, for that row only, once the
  // frame the step came in ends.
  void progressRepaintsOnlyItsCard() {
    TabFixture tab;
    // The tester follows the model's signals and fails the test if they disagree with its rows.
    QAbstractItemModelTester tester(tab.model->visibleDevices(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const Device a = deviceOf(QStringLiteral("A"), QStringLiteral("10.0.0.1"));
    const Device b = deviceOf(QStringLiteral("B"), QStringLiteral("10.0.0.2"));
    tab.favorites.addFavorite(recordOf(a));
    tab.favorites.addFavorite(recordOf(b));
    tab.showNearby({a, b});
    tab.startSession(QStringLiteral("sa"), a, 1000);
    tab.startSession(QStringLiteral("sb"), b, 1000);
    DeviceTileListModel& cards = *tab.model->visibleDevices();
    QCOMPARE(cards.rowCount(), 2);
    QVERIFY(cards.rows()[1].transferring);

    // Both spies start after the sessions are in place, so only the progress step below is
    // counted.
    QSignalSpy changed(&cards, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&cards, &QAbstractItemModel::modelReset);
    // The clock is moved before the progress step because the remaining time is worked out from
    // it.
    tab.now = 10'000;
    // Half of 1000 B in 10 s is 50 B/s. The remaining time is taken over all 1000 B, as the
    // unfinished file does not count as done, which gives 20 s.
    tab.progress.setFileProgress(QStringLiteral("sb"), QStringLiteral("f"), 0.5);
    // The update is held back until the frame ends, so the event loop has to run before the signal
    // arrives.
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(changed.front().at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.front().at(1).toModelIndex().row(), 1);
    QCOMPARE(reset.size(), 0);
    QCOMPARE(cards.rows()[1].percentText, QStringLiteral("50%"));
    // 500 B in 10 s; the file's bytes still in flight are not counted as settled.
    QCOMPARE(cards.rows()[1].remainingText, QStringLiteral("~20s remaining"));
    QCOMPARE(cards.rows()[0].percentText, QStringLiteral("0%"));

    // The session's end returns the card to its idle form.
    tab.sessions.setState({});
    QVERIFY(!cards.rows()[1].transferring);
    QVERIFY(!cards.rows()[0].transferring);
  }

  // Hiding moves a card between the two lists; reordering moves it within one.
  void cardsMoveBetweenTheLists() {
    TabFixture tab;
    QAbstractItemModelTester visibleTester(tab.model->visibleDevices(),
                                           QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester hiddenTester(tab.model->hiddenDevices(),
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    const Device a = deviceOf(QStringLiteral("A"), QStringLiteral("10.0.0.1"), DeviceType::android);
    const Device b = deviceOf(QStringLiteral("B"), QStringLiteral("10.0.0.2"));
    const Device x = deviceOf(QStringLiteral("X"), QStringLiteral("10.0.0.3"));
    tab.favorites.addFavorite(recordOf(a));
    tab.favorites.addFavorite(recordOf(b));
    tab.showNearby({x, b, a});
    QCOMPARE(aliases(tab.model->page().visibleDevices), (QStringList{"A", "B", "X"}));
    // Watches all the steps below: the list has to change by inserting, removing and moving rows,
    // since a reset would make attached views rebuild everything.
    QSignalSpy reset(tab.model->visibleDevices(), &QAbstractItemModel::modelReset);

    tab.settings.setHideUnpaired(true);
    QCOMPARE(tab.model->visibleDevices()->rowCount(), 2);
    QCOMPARE(tab.model->hiddenDevices()->rows().front().name, shown(QStringLiteral("X")));
    tab.model->toggleDeviceType(int(DeviceType::android));
    QCOMPARE(tab.model->visibleDevices()->rows().front().name, shown(QStringLiteral("B")));
    tab.model->toggleDeviceType(int(DeviceType::android));
    // Between these two calls A has no record and counts as unpaired. Adding it again puts its
    // record behind B's, so the order turns from A, B to B, A.
    tab.favorites.removeFavorite(a.fingerprint);
    tab.favorites.addFavorite(recordOf(a));
    QCOMPARE(aliases(tab.model->page().visibleDevices), (QStringList{"B", "A"}));
    tab.settings.setHideUnpaired(false);
    QCOMPARE(aliases(tab.model->page().visibleDevices), (QStringList{"B", "A", "X"}));
    QCOMPARE(reset.size(), 0);
  }

  // A running session of any status only offers its cancel; nothing new is sent.
  void tapOnABusyDeviceOnlyOffersTheCancel_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("kept") << false;
    QTest::newRow("canceled") << true;
  }

  void tapOnABusyDeviceOnlyOffersTheCancel() {
    QFETCH(bool, answer);
    TabFixture tab;
    tab.cancelAnswer = answer;
    const Device a = deviceOf(QStringLiteral("A"), QStringLiteral("10.0.0.1"));
    tab.favorites.addFavorite(recordOf(a));
    tab.showNearby({a});
    tab.startSession(QStringLiteral("sa"), a, 10);
    // Rewrites the stored status to finished while leaving the session in the map: its presence,
    // not its status, makes the device busy.
    SendSessionMap map = tab.sessions.state();
    map.find(QStringLiteral("sa"))->status = SessionStatus::finished;
    tab.sessions.setState(map);
    tab.model->tapDevice(a.fingerprint);
    QTRY_COMPARE(tab.asked, QStringList{QStringLiteral("A/sa")});
    // Only a true answer leads to cancelSend, which gets the id of the session that was asked
    // about.
    QTRY_COMPARE(tab.canceled, answer ? QStringList{QStringLiteral("sa")} : QStringList{});
    QCOMPARE(tab.sends, 0);
  }

  // The record the card shows is the one the send gets: the first of its fingerprint.
  void tapSendsWithTheCardsRecord() {
    TabFixture tab;
    const Device a = deviceOf(QStringLiteral("A"), QStringLiteral("10.0.0.1"));
    tab.showNearby({a});
    tab.model->tapDevice(a.fingerprint);
    // Waiting for the count comes first, because an empty sentRecord would also be seen if nothing
    // had been sent.
    QTRY_COMPARE(tab.sends, 1);
    QVERIFY(!tab.sentRecord);
    tab.favorites.addFavorite(recordOf(a));
    QVERIFY(tab.model->visibleDevices()->rows().front().paired);
    tab.model->tapDevice(a.fingerprint);
    QTRY_COMPARE(tab.sends, 2);
    QVERIFY(tab.sentRecord && tab.sentRecord->pairId);
    // No nearby device has this fingerprint, so the tap neither sends nor asks.
    tab.model->tapDevice(QStringLiteral("fp-nobody"));
    QCOMPARE(tab.sends, 2);
    QVERIFY(tab.asked.isEmpty());
  }

  // The upload guide's link is there only when the build names the page, and opens it.
  void guideLinkOnlyWithItsAddress() {
    TabFixture without;
    QVERIFY(!without.model->hasUploadGuide());
    // Calling it without an address has to do nothing, not hand an empty URL to openUrl.
    without.model->openUploadGuide();
    QVERIFY(without.opened.isEmpty());
    const QUrl guide(QStringLiteral("https://pelmora.example/guide"));
    TabFixture with(guide);
    QVERIFY(with.model->hasUploadGuide());
    with.model->openUploadGuide();
    QCOMPARE(with.opened, QList<QUrl>{guide});
  }

  // A peer's name is shown as it is, isolated, never read as markup.
  void peerNamesAreIsolated() {
    TabFixture tab;
    // The alias holds a tag, an entity and U+202E, which overrides text direction. The tag and
    // entity come back unchanged, U+202E is dropped, and the name is enclosed in the isolate marks
    // U+2068 and U+2069.
    Device odd = deviceOf(QStringLiteral("<b>X</b>&amp;\u202E"), QStringLiteral("10.0.0.1"));
    tab.showNearby({odd});
    QCOMPARE(tab.model->visibleDevices()->rows().front().name, QStringLiteral("\u2068<b>X</b>&amp;\u2069"));
  }

 private:
  // Rows hold names already wrapped in isolate marks, so a plain alias would not compare equal to
  // them.
  static QString shown(const QString& alias) { return displayPeerText(alias); }
};

QTEST_GUILESS_MAIN(TestSendTabModel)
#include "tst_send_tab_model.moc"
