/*
 * Checks which discovered devices the list shows and what its actions start, without any network.
 * A test sets nearby_ and favorites_, builds a model with makeModel(), and then reads rows,
 * signals or the counters that the model's callbacks raise. One test object serves all the test
 * functions, so init() has to clear this shared state before each of them. The callbacks capture
 * the test object, and each model is local to its test function.
 */
#include "core/favorites/favorites_service.h"
#include "store_fixture.h"
#include "ui/devices/nearby_device_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace pelmora;

namespace {

Device nearby(const QString& ip, const QString& fingerprint, DeviceType type = DeviceType::linux) {
  return Device{ip, 41284, fingerprint, QStringLiteral("alias-") + fingerprint, {}, type};
}

// Shares only the fingerprint with the device from nearby(): the alias here is "b", not "alias-b".
// A device hidden after this was added was therefore matched by fingerprint, not by name.
FavoriteDevice pairedWith(const QString& fingerprint) {
  FavoriteDevice device;
  device.id = QStringLiteral("id-") + fingerprint;
  device.fingerprint = fingerprint;
  device.alias = fingerprint;
  return device;
}

// Entries are keyed by address, so one fingerprint at two addresses stays two entries.
NearbyDevicesState stateOf(const std::vector<Device>& devices) {
  NearbyDevicesState state;
  for (const Device& device : devices) state.devices.insert(device.ip, device);
  return state;
}

QStringList ipsOf(const NearbyDeviceListModel& model) {
  QStringList ips;
  for (int row = 0; row < model.rowCount(); ++row) ips << model.index(row).data(NearbyDeviceListModel::IpRole).toString();
  return ips;
}

}  // namespace

class TestNearbyDeviceListModel : public QObject {
  Q_OBJECT

  std::optional<StoreFixture> store_;
  // Declared before favorites_, which is built on it, so that it is destroyed after it.
  std::shared_ptr<PersistenceService> persistence_;
  std::unique_ptr<FavoritesService> favorites_;
  WritableNotifier<NearbyDevicesState> nearby_;
  // Each requested device with the confirm flag it was requested with.
  std::vector<std::pair<Device, bool>> pairings_;
  int scans_ = 0;
  int forcedScans_ = 0;
  int addDialogs_ = 0;

  std::unique_ptr<NearbyDeviceListModel> makeModel() {
    return std::make_unique<NearbyDeviceListModel>(NearbyDeviceListModelDependencies{
        .nearbyDevices = nearby_,
        .favorites = *favorites_,
        .requestPairing = [this](Device device, bool confirm) -> QCoro::Task<> {
          // A QCoro task starts running when it is called, and this body never suspends. The
          // record is thus complete when the model's call returns, and tests can check it without
          // an event loop.
          pairings_.emplace_back(device, confirm);
          co_return;
        },
        .smartScan = [this]() -> QCoro::Task<> {
          ++scans_;
          co_return;
        },
        .refreshNearbyDevices = [this]() -> QCoro::Task<> {
          ++forcedScans_;
          co_return;
        },
        .openAddDevice = [this]() -> QCoro::Task<> {
          ++addDialogs_;
          co_return;
        },
    });
  }

 private slots:
  void init() {
    // Released from user to provider: the favorites service, then the persistence it works on,
    // then the store, which emplace() destroys and builds anew.
    favorites_.reset();
    persistence_.reset();
    store_.emplace();
    persistence_ = store_->open();
    favorites_ = std::make_unique<FavoritesService>(*persistence_);
    nearby_.setState({});
    pairings_.clear();
    scans_ = forcedScans_ = addDialogs_ = 0;
  }

  void showsUnpairedDevicesInDiscoveryOrder_data() {
    QTest::addColumn<QStringList>("paired");
    QTest::addColumn<QStringList>("shown");
    // 10.0.0.3 and 10.0.0.4 are one device (fingerprint b) at two addresses.
    QTest::newRow("none paired") << QStringList{} << QStringList{"10.0.0.9", "10.0.0.3", "10.0.0.4", "10.0.0.1"};
    QTest::newRow("paired hidden") << QStringList{"a"} << QStringList{"10.0.0.9", "10.0.0.3", "10.0.0.4"};
    QTest::newRow("both addresses go together") << QStringList{"b"} << QStringList{"10.0.0.9", "10.0.0.1"};
    QTest::newRow("all paired") << QStringList{"a", "b", "c"} << QStringList{};
  }

  void showsUnpairedDevicesInDiscoveryOrder() {
    QFETCH(QStringList, paired);
    QFETCH(QStringList, shown);
    for (const QString& fingerprint : paired) favorites_->addFavorite(pairedWith(fingerprint));
    // A type the send tab may hide is listed here all the same.
    nearby_.setState(stateOf({nearby("10.0.0.9", "c", DeviceType::thisDevice), nearby("10.0.0.3", "b"),
                              nearby("10.0.0.4", "b"), nearby("10.0.0.1", "a", DeviceType::ios)}));
    const auto model = makeModel();
    // In QtTest mode, an inconsistency in the model's indexes or signals counts as a failure of
    // this test.
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(ipsOf(*model), shown);
    QCOMPARE(model->empty(), shown.isEmpty());
  }

  void followsDiscoveryAndPairingWithRowChangesOnly() {
    nearby_.setState(stateOf({nearby("10.0.0.1", "a"), nearby("10.0.0.2", "b")}));
    const auto model = makeModel();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The spies are attached after the model is filled, so they count only later changes.
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);

    // A renamed device repaints its own row.
    Device renamed = nearby("10.0.0.2", "b");
    renamed.alias = QStringLiteral("Lab PC");
    // Same addresses in the same order, with only the second alias changed, hence exactly one
    // dataChanged, whose first argument is the index of row 1.
    nearby_.setState(stateOf({nearby("10.0.0.1", "a"), renamed}));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.front().front().toModelIndex().row(), 1);
    // The name is wrapped in Unicode directional isolates, so that its writing direction cannot
    // disturb the text around it.
    QCOMPARE(model->index(1).data(NearbyDeviceListModel::NameRole).toString(), QStringLiteral("\u2068Lab PC\u2069"));

    // Paired while the list is open: it drops out.
    favorites_->addFavorite(pairedWith(QStringLiteral("a")));
    QCOMPARE(ipsOf(*model), QStringList{"10.0.0.2"});
    QCOMPARE(removed.size(), 1);
    // A reset would make a view rebuild all its rows, so removal has to be reported as a row
    // removal.
    QCOMPARE(reset.size(), 0);

    // Copied from the current state so that only the scanning flag differs.
    NearbyDevicesState scanning = nearby_.state();
    scanning.scanningNow = true;
    QSignalSpy scanningChanged(model.get(), &NearbyDeviceListModel::scanningChanged);
    nearby_.setState(scanning);
    QVERIFY(model->scanning());
    QCOMPARE(scanningChanged.size(), 1);
  }

  void aTapClosesThenPairsWithoutAsking() {
    nearby_.setState(stateOf({nearby("10.0.0.1", "a"), nearby("10.0.0.2", "b")}));
    const auto model = makeModel();
    QSignalSpy closed(model.get(), &NearbyDeviceListModel::closeRequested);
    model->pairWithDevice(1);
    QCOMPARE(closed.size(), 1);
    QCOMPARE(pairings_.size(), std::size_t(1));
    QCOMPARE(pairings_.front().first, nearby("10.0.0.2", "b"));
    QVERIFY(!pairings_.front().second);
    // The list is closed: nothing else starts from it.
    model->addManually();
    model->pairWithDevice(0);
    QCOMPARE(pairings_.size(), std::size_t(1));
    QCOMPARE(addDialogs_, 0);
  }

  void addManuallyClosesThenOpensTheAddDialog() {
    const auto model = makeModel();
    QSignalSpy closed(model.get(), &NearbyDeviceListModel::closeRequested);
    model->addManually();
    QCOMPARE(closed.size(), 1);
    QCOMPARE(addDialogs_, 1);
    QVERIFY(pairings_.empty());
  }

  void scansOncePerOpeningAndAgainOnlyByTheButton() {
    const auto model = makeModel();
    model->startScan();
    // The second call must not scan again within one model's life, while refresh() goes through
    // the separate forced scan.
    model->startScan();
    QCOMPARE(scans_, 1);
    model->refresh();
    QCOMPARE(forcedScans_, 1);
  }
};

QTEST_GUILESS_MAIN(TestNearbyDeviceListModel)
#include "tst_nearby_device_list_model.moc"
