#include "../core/store_fixture.h"
#include "core/favorites/favorites_service.h"
#include "core/network_log/network_log_service.h"
#include "core/settings/settings_service.h"
#include "discovery/discovery_stack.h"
#include "netns_lab.h"
#include "recording_dns_sd.h"
#include "transfer/receive/receive_session_state.h"
#include "transfer/security/security_context.h"
#include "transfer/client/peer_http_clients.h"

#include <QTest>

using namespace pelmora;

namespace {

NetworkInterfaceAddress entry(const QString& address) { return {address, "eth0", 2, 24, true, true}; }

// Peers made here share one address and differ only by fingerprint.
Device peer(const QString& fingerprint) { return Device{"10.0.0.9", 41284, fingerprint, "Peer", std::nullopt, DeviceType::linux}; }

}  // namespace

class DiscoveryStackTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { identity_ = generateSecurityContext("Pelmora"); }

  // The stack comes last because it is given references to the services made before it.
  // networkLog_ and registry_ are not made anew, so log lines of earlier tests remain.
  void init() {
    store_ = std::make_unique<StoreFixture>();
    persistence_ = store_->open();
    settings_ = std::make_unique<SettingsService>(*persistence_);
    favorites_ = std::make_unique<FavoritesService>(*persistence_);
    clients_ = std::make_unique<PeerHttpClients>(identity_, registry_);
    entries_ = {entry("10.9.0.5")};
    dnsSd_ = nullptr;
    stack_ = std::make_unique<DiscoveryStack>(DiscoveryStackDependencies{
        .settings = *settings_,
        .favorites = *favorites_,
        .networkLog = networkLog_,
        .probeClient = clients_->quickClient(),
        .fingerprint = identity_.certificateHash,
        .deviceInfo = DeviceInfo{DeviceType::linux, "Linux"},
        .runningServer = [this] { return server_; },
        .busyFingerprints = [] { return std::set<QString>{}; },
        .addressSources = {[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                           [this]() -> QCoro::Task<std::vector<NetworkInterfaceAddress>> {
                             // Returns a copy, so a later push_back to entries_ cannot alter a
                             // list already handed over.
                             co_return std::vector(entries_);
                           }},
        .makeDnsSd = [this](DiscoveryHost&, NetworkStateNotifier&, NearbyDevicesNotifier&) {
          // The stack's side takes ownership; dnsSd_ only looks on and must not be used once the
          // stack is gone.
          auto dnsSd = std::make_unique<test::RecordingDnsSd>();
          dnsSd_ = dnsSd.get();
          return std::unique_ptr<DnsSdControl>(std::move(dnsSd));
        }});
  }

  // The stack goes first, as its callbacks read members of this object. Clearing server_ lets the
  // next test begin with no server running.
  void cleanup() {
    stack_.reset();
    server_.reset();
  }

  void restartsDiscoveryOnEveryNetworkChange() {
    server_ = RunningServer{"Tester", 41284};
    stack_->restartOnNetworkChanges();
    stack_->restartOnNetworkChanges();  // once is enough
    QCoro::waitFor(stack_->networkState().init());
    QTRY_COMPARE(stack_->controller().restartsRun(), 1);
    // The order matters: the old advertisement and browse end before the new ones begin.
    QTRY_COMPARE(dnsSd_->steps, (QStringList{"stop advertising", "stop browse", "advertise 41284", "browse"}));
    QVERIFY(stack_->multicast().isListening());

    QCoro::waitFor(stack_->networkState().refresh());  // the same addresses: no change
    entries_.push_back(entry("10.9.1.5"));
    QCoro::waitFor(stack_->networkState().refresh());
    // Two restarts after three readings of the addresses: the first list and the added address
    // count as changes, the repeated list does not. The equal number of requests shows that it did
    // not even ask for one.
    QTRY_COMPARE(stack_->controller().restartsRun(), 2);
    QCOMPARE(stack_->controller().restartRequests(), 2);
  }

  void describesThisDevice() {
    // Before the first address reading and without a server, address and name are "-" and the port
    // is -1. Init then fills in the address alone.
    const Device alone{"-", -1, identity_.certificateHash, "-", QString("Linux"), DeviceType::linux};
    QCOMPARE(stack_->ownDevice(), alone);
    QCOMPARE(stack_->ownDeviceState().state(), alone);
    QCoro::waitFor(stack_->networkState().init());
    QCOMPARE(stack_->ownDeviceState().state().ip, QString("10.9.0.5"));
    server_ = RunningServer{"Office", 41300};
    // Setting server_ is not enough: the published state follows only when the stack is told.
    stack_->onServerChanged();
    QCOMPARE(stack_->ownDeviceState().state(),
             (Device{"10.9.0.5", 41300, identity_.certificateHash, "Office", QString("Linux"), DeviceType::linux}));
  }

  void theServerSeesTheNearbyDevices() {
    DiscoveryAccess& access = stack_->serverAccess();
    QVERIFY(access.isDiscoverable());
    access.addOrUpdateDevice(peer("abc"));
    QVERIFY(stack_->nearbyDevices().state().devices.contains("10.0.0.9"));
    access.startAdvertising(41284);
    access.startBrowse();
    QTRY_COMPARE(dnsSd_->steps, (QStringList{"advertise 41284", "browse"}));
    // Looks at the last entry only, since the log is shared with earlier tests.
    QCOMPARE(networkLog_.state().back().log, QString("[TCP] Discovered Peer, 10.0.0.9"));
  }

  void busyPeersAreThoseOfWaitingAndSendingTransfers() {
    SendSessionMap sends;
    const auto add = [&](const QString& id, SessionStatus status, const QString& fingerprint) {
      SendSessionState session;
      session.sessionId = id;
      session.status = status;
      session.target = peer(fingerprint);
      sends.insert(id, session);
    };
    add("1", SessionStatus::waiting, "w");
    add("2", SessionStatus::sending, "s");
    add("3", SessionStatus::finished, "f");
    add("4", SessionStatus::canceledByReceiver, "c");
    ReceiveSessionState receiving;
    receiving.status = SessionStatus::sending;
    receiving.sender = peer("r");
    QCOMPARE(busyFingerprintsOf(&receiving, sends), (std::set<QString>{"r", "s", "w"}));
    // A receive session that has ended no longer makes its sender busy, so "r" drops out while the
    // sends still count.
    receiving.status = SessionStatus::finishedWithErrors;
    QCOMPARE(busyFingerprintsOf(&receiving, sends), (std::set<QString>{"s", "w"}));
    // The type is spelled out because nullptr gives the template nothing to deduce it from.
    QCOMPARE(busyFingerprintsOf<ReceiveSessionState>(nullptr, {}), std::set<QString>{});
  }

 private:
  StoredSecurityContext identity_;
  std::unique_ptr<StoreFixture> store_;
  std::shared_ptr<PersistenceService> persistence_;
  std::unique_ptr<SettingsService> settings_;
  std::unique_ptr<FavoritesService> favorites_;
  NetworkLogService networkLog_;
  TlsFingerprintRegistry registry_;
  std::unique_ptr<PeerHttpClients> clients_;
  std::vector<NetworkInterfaceAddress> entries_;
  std::optional<RunningServer> server_;
  test::RecordingDnsSd* dnsSd_ = nullptr;
  // Declared last so that it is destroyed before the services it refers to.
  std::unique_ptr<DiscoveryStack> stack_;
};

PELMORA_NETNS_TEST_MAIN(DiscoveryStackTest)
#include "tst_discovery_stack.moc"
