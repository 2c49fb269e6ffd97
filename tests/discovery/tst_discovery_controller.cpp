/*
 * Drives a real DiscoveryController, NearbyDevicesNotifier and MulticastService against scripted
 * peers, a recording DNS-SD and a host made of plain values. init builds them afresh for each
 * test; a test then changes settings or scripts peers, runs a restart or scan, and compares the
 * recorded calls and steps. Multicast sockets are real, so the program runs in a private network
 * namespace.
 */
#include "discovery/discovery_controller.h"
#include "discovery/dns_sd_control.h"
#include "discovery/nearby_devices_notifier.h"
#include "netns_lab.h"
#include "recording_dns_sd.h"
#include "scripted_peers.h"
#include "test_host.h"

#include <QCoro/QCoroTimer>

#include <QTest>

using namespace pelmora;
using namespace std::chrono_literals;

namespace {

// The number is padded with zeros to a 40-digit fingerprint, so 2 gives 39 zeros and a 2. Some
// tests pass an empty address just to get that fingerprint.
Device device(const QString& ip, int n) {
  return Device{ip, 41284, QStringLiteral("%1").arg(n, 40, 10, QLatin1Char('0')), QStringLiteral("Peer %1").arg(n),
                QStringLiteral("Linux"), DeviceType::linux};
}

}  // namespace

class DiscoveryControllerTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    host_ = std::make_unique<test::TestHost>();
    // Settle time and announcements only where a test asks for them.
    host_->settings_.multicastScan = false;
    host_->settings_.mdnsScan = false;
    host_->settings_.multicastPort = 45100;
    peers_ = std::make_unique<test::ScriptedPeers>();
    dnsSd_ = std::make_unique<test::RecordingDnsSd>();
    // The two services need each other. The notifier takes the multicast service by reference, so
    // this one is built first and asks for its handler through a function, once nearby_ exists.
    multicast_ = std::make_unique<MulticastService>(MulticastServiceDependencies{
        .host = *host_,
        .handler = [this]() -> AnnouncementHandler& { return *nearby_; },
    });
    nearby_ = std::make_unique<NearbyDevicesNotifier>(NearbyDevicesDependencies{
        .host = *host_,
        .probe = *peers_,
        .multicast = *multicast_,
        .limits = ProbeLimits{8, 85},
    });
    // localIps_ is read through a function, so a test can set the addresses after init.
    controller_ = std::make_unique<DiscoveryController>(DiscoveryControllerDependencies{
        .host = *host_,
        .nearby = *nearby_,
        .dnsSd = *dnsSd_,
        .legacyScanIps = [this] { return localIps_; },
    });
    localIps_.clear();
  }

  void cleanup() {
    // A probe that is still sleeping touches peers_ when it wakes, and the next init replaces that
    // object.
    QTRY_COMPARE(peers_->running, 0);
    // Users go before what they use. The host, peers and DNS-SD stay until the next init, when
    // nothing refers to them any more.
    controller_.reset();
    nearby_.reset();
    multicast_.reset();
  }

  void restartStopsThenStartsEveryChannel() {
    host_->settings_.multicastScan = true;
    host_->settings_.mdnsScan = true;
    QCoro::waitFor(controller_->requestRestart());
    // Both stops come before either start.
    QCOMPARE(dnsSd_->steps, (QStringList{"stop advertising", "stop browse", "advertise 41284", "browse"}));
    QVERIFY(multicast_->isListening());
    QCOMPARE(multicast_->listeningPort(), quint16(45100));

    // Multicast off and the server stopped: the listener goes, nothing is advertised.
    dnsSd_->steps.clear();
    host_->settings_.multicastScan = false;
    host_->server_.reset();
    QCoro::waitFor(controller_->requestRestart());
    QVERIFY(!multicast_->isListening());
    QCOMPARE(dnsSd_->steps, (QStringList{"stop advertising", "stop browse"}));
  }

  void requestsDuringARestartFoldIntoOneMore() {
    // Each step now waits, so the first restart is still under way when the other ten requests
    // arrive.
    dnsSd_->delay = 50ms;
    int done = 0;
    for (int i = 0; i < 11; ++i) {
      [](DiscoveryController& controller, int& done) -> QCoro::Task<> {
        co_await controller.requestRestart();
        ++done;
      }(*controller_, done);
    }
    QTRY_COMPARE(done, 11);
    QCOMPARE(controller_->restartRequests(), 11);
    // One run for the first request and one shared by the ten that came during it.
    QCOMPARE(controller_->restartsRun(), 2);
    // A request after the loop ended starts a new one.
    QCoro::waitFor(controller_->requestRestart());
    QCOMPARE(controller_->restartsRun(), 3);
  }

  void aFailedRestartReachesItsCallerUnlessANewerRequestCame() {
    dnsSd_->failOn = "stop browse";
    QString failure;
    QCoro::waitFor([](DiscoveryController& controller, QString& failure) -> QCoro::Task<> {
      try {
        co_await controller.requestRestart();
      } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
      }
    }(*controller_, failure));
    QCOMPARE(failure, "refused: stop browse");

    // A failure with a newer request waiting is dropped: the restart runs again.
    dnsSd_->delay = 30ms;
    int failures = 0;
    int done = 0;
    for (int i = 0; i < 2; ++i) {
      [](DiscoveryController& controller, int& failures, int& done) -> QCoro::Task<> {
        try {
          co_await controller.requestRestart();
        } catch (...) {
          ++failures;
        }
        ++done;
      }(*controller_, failures, done);
    }
    QTRY_COMPARE(done, 2);
    // One run from the first half of the test and two from here: the first failure is dropped, the
    // second ends the loop.
    QCOMPARE(controller_->restartsRun(), 3);
    QCOMPARE(failures, 2);  // the rerun failed as well, with no newer request
  }

  void quickScanRefreshesAndDoesNothingDuringASmartScan() {
    nearby_->addOrUpdateDevice(device("10.0.0.2", 2));
    peers_->up(device("10.0.0.2", 2));
    // Stands in for a running smart scan, without any probes of its own.
    nearby_->setScanning(true);
    QCoro::waitFor(controller_->quickScan(true));
    QVERIFY(peers_->calls.isEmpty());
    nearby_->setScanning(false);
    host_->favorites_.push_back(FavoriteDevice{});
    host_->favorites_.back().fingerprint = device("10.0.0.9", 9).fingerprint;
    host_->favorites_.back().ip = "10.0.0.9";
    host_->favorites_.back().port = 41284;
    QCoro::waitFor(controller_->quickScan(true));
    QCOMPARE(peers_->calls, (QStringList{"info 10.0.0.2:41284 expecting " + device("", 2).fingerprint,
                                         "info 10.0.0.9:41284 expecting " + device("", 9).fingerprint}));
    host_->server_.reset();
    QCoro::waitFor(controller_->quickScan(true));
    // Still the two calls from before: without a running server the scan probes nothing.
    QCOMPARE(peers_->calls.size(), 2);
  }

  void smartScanSweepsEachSubnetOnceAndMarksTheScan() {
    // Two addresses share 10.3.0, so only two subnets are left to sweep.
    localIps_ = {"10.3.0.7", "10.3.0.8", "10.4.0.7"};
    peers_->up(device("10.3.0.20", 20));
    peers_->up(device("10.4.0.30", 30));
    bool scanningSeen = false;
    // The flag is up only during the scan, so a listener has to catch it; |= keeps it once seen.
    const Subscription watching = nearby_->listen([&](const auto&, const NearbyDevicesState& next) { scanningSeen |= next.scanningNow; });
    QCoro::waitFor(controller_->smartScan());
    QVERIFY(scanningSeen);
    QVERIFY(!nearby_->state().scanningNow);
    // A second sweep of the same subnet would make this 506.
    QCOMPARE(peers_->callsStartingWith("info 10.3.0.").size(), 253);  // one sweep for .7 and .8
    QCOMPARE(peers_->callsStartingWith("info 10.4.0.").size(), 253);
    QVERIFY(nearby_->state().devices.contains("10.3.0.20"));
    QVERIFY(nearby_->state().devices.contains("10.4.0.30"));
    QVERIFY(nearby_->state().runningIps.empty());
  }

  void aConfiguredRangeReplacesTheSweep() {
    localIps_ = {"10.3.0.7"};
    host_->settings_.scanIpRange = "10.5.0.1-10";
    QCoro::waitFor(controller_->smartScan());
    // Ten probes for .1 to .10.
    QCOMPARE(peers_->calls.size(), 10);  // nobody answered, still no /24 sweep
    QVERIFY(peers_->callsStartingWith("info 10.3.").isEmpty());

    // A range without candidates counts as none.
    peers_->calls.clear();
    host_->settings_.scanIpRange = "10.5.0.255-255";
    QCoro::waitFor(controller_->smartScan());
    QCOMPARE(peers_->callsStartingWith("info 10.3.0.").size(), 253);
  }

  void reconfiguredSmartScanSkipsRefreshAndSweepButNotTheRange() {
    localIps_ = {"10.3.0.7"};
    nearby_->addOrUpdateDevice(device("10.0.0.2", 2));
    host_->settings_.mdnsScan = true;
    host_->settings_.scanIpRange = "10.5.0.1-2";
    QCoro::waitFor(controller_->smartScan(true));
    // Addresses from a range come without an expected fingerprint, unlike those of a refresh.
    QCOMPARE(peers_->calls, (QStringList{"info 10.5.0.1:41284", "info 10.5.0.2:41284"}));
    QCOMPARE(dnsSd_->steps, QStringList{"browse"});

    peers_->calls.clear();
    host_->settings_.fullNetScan = false;
    QCoro::waitFor(controller_->smartScan(false, true));
    // With the full scan off, only the refresh is left: no range and no sweep.
    QCOMPARE(peers_->calls, QStringList{"info 10.0.0.2:41284 expecting " + device("", 2).fingerprint});
  }

  void aFailingScanIsLoggedAndEnds() {
    host_->settings_.mdnsScan = true;
    dnsSd_->failOn = "browse";
    // The failure does not leave smartScan as an exception; it ends up in the log and the scanning
    // flag is cleared.
    QCoro::waitFor(controller_->smartScan());
    QVERIFY(!nearby_->state().scanningNow);
    QCOMPARE(host_->logLines().last(), "[Scan] Smart scan failed: refused: browse");
    // The next scan runs.
    dnsSd_->failOn.clear();
    host_->settings_.fullNetScan = false;
    QCoro::waitFor(controller_->smartScan());
    // The first "browse" is the refused one, since a step is noted before it fails.
    QCOMPARE(dnsSd_->steps, (QStringList{"browse", "browse"}));
  }

  void aSecondSmartScanDoesNothingWhileOneRuns() {
    localIps_ = {"10.3.0.7"};
    // Keeps the first scan waiting on its probes while the second is asked for.
    peers_->delay = 20ms;
    int done = 0;
    for (int i = 0; i < 2; ++i) {
      [](DiscoveryController& controller, int& done) -> QCoro::Task<> {
        co_await controller.smartScan();
        ++done;
      }(*controller_, done);
    }
    // Checked before the event loop runs again: the second call has already returned, the first
    // has not.
    QCOMPARE(done, 1);
    QTRY_COMPARE_WITH_TIMEOUT(done, 2, 10000);
    QCOMPARE(peers_->calls.size(), 253);
  }

  // Qt Test calls this first and then runs the test below once for each row.
  void parallelSweepsShareTheProbes_data() {
    QTest::addColumn<int>("subnets");
    QTest::addColumn<int>("poolSize");
    // The rows fit a total of about 256 probes with at most 85 for one sweep: 4 sweeps of 64 and
    // 128 of 2 both make 256. With 300 sweeps the share would fall below one, and each still gets
    // one.
    QTest::newRow("1") << 1 << 85;
    QTest::newRow("3") << 3 << 85;
    QTest::newRow("4") << 4 << 64;
    QTest::newRow("128") << 128 << 2;
    QTest::newRow("300") << 300 << 1;
  }
  void parallelSweepsShareTheProbes() {
    QFETCH(int, subnets);
    QFETCH(int, poolSize);
    QCOMPARE(DiscoveryController::parallelSweepPoolSize(std::size_t(subnets), 85), poolSize);
  }

  void smartScanAnnouncesABurst() {
    host_->settings_.multicastScan = true;
    // Without this the scan would also sweep or probe a range.
    host_->settings_.fullNetScan = false;
    QCoro::waitFor(controller_->smartScan(true));
    // A burst went out (on loopback's default route: there is no other link here).
    QTRY_VERIFY(host_->logLines().join('\n').contains("[UDP] Announcement to 224.0.0.192:45100; TCP endpoint 41284"));
  }

 private:
  std::unique_ptr<test::TestHost> host_;
  std::unique_ptr<test::ScriptedPeers> peers_;
  std::unique_ptr<test::RecordingDnsSd> dnsSd_;
  std::unique_ptr<MulticastService> multicast_;
  std::unique_ptr<NearbyDevicesNotifier> nearby_;
  std::unique_ptr<DiscoveryController> controller_;
  std::vector<QString> localIps_;
};

// The multicast tests open real sockets, which must not reach the machine's network.
PELMORA_NETNS_TEST_MAIN(DiscoveryControllerTest)
#include "tst_discovery_controller.moc"
