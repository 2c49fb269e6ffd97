/*
 * Checks how the list of nearby devices is filled, kept fresh and emptied, by driving one notifier
 * against scripted peers, a test host and a clock that the tests move by hand. A test enters
 * devices directly or through a scan, scripts who will answer, moves the time, and then reads the
 * list, the presence stamps, the log lines and the recorded probe calls. Passes, sweeps and
 * refreshes are coroutines, so their outcome may need the event loop to run first; that is why
 * many checks retry or wait. Changing now_ makes devices due or stale without firing a timer,
 * while advancing the manual timers sets off the ticks.
 */
#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "discovery/nearby_devices_notifier.h"
#include "manual_timers.h"
#include "netns_lab.h"
#include "scripted_peers.h"
#include "test_host.h"

#include <QTest>

using namespace pelmora;
using namespace std::chrono_literals;

namespace {

Device device(const QString& ip, const QString& fingerprint, const QString& alias = "Peer", int port = 41284) {
  return Device{ip, port, fingerprint, alias, QStringLiteral("Linux"), DeviceType::linux};
}

// Pads n with zeros to 40 decimal digits: fp(1) is 39 zeros and a 1. Different numbers give
// different fingerprints of equal length, which lets loops over 254 hosts build devices that don't
// collide.
QString fp(int n) { return QStringLiteral("%1").arg(n, 40, 10, QLatin1Char('0')); }

FavoriteDevice favorite(const QString& fingerprint, const QString& ip, int port = 41284) {
  FavoriteDevice paired;
  // The id takes the last two digits, so fp(1) gives "id-01". Favorites whose numbers differ by a
  // multiple of 100 would share an id.
  paired.id = "id-" + fingerprint.right(2);
  paired.fingerprint = fingerprint;
  paired.ip = ip;
  paired.port = port;
  paired.alias = "Peer";
  return paired;
}

// Returns the addresses in the order the list holds them. Tests compare that order as well as the
// content, because passes probe in list order and an entry that moves to a new address goes to the
// end.
QStringList addresses(const NearbyDevicesState& state) {
  QStringList keys;
  for (const auto& [address, device] : state.devices) keys << address;
  return keys;
}

}  // namespace

// QTest runs the private slots as tests, with init() before and cleanup() after each run,
// including each row of a _data table. Thus no device, stamp or log line carries over. Helpers
// belong in the plain private section, where QTest doesn't take them for tests.
class NearbyDevicesTest : public QObject {
  Q_OBJECT

 private slots:
  // Builds the objects in the order they depend on each other. The clock reads now_ when it is
  // called, so a test that changes now_ moves the time for both the multicast service and the
  // notifier.
  void init() {
    host_ = std::make_unique<test::TestHost>();
    peers_ = std::make_unique<test::ScriptedPeers>();
    now_ = std::chrono::system_clock::now();
    const WallClock clock = [this] { return now_; };
    // The multicast service and the notifier need each other. The handler is therefore a callback
    // that looks up notifier_ on use: at this point it is still null, so an announcement must not
    // be handled before init() has ended.
    multicast_ = std::make_unique<MulticastService>(MulticastServiceDependencies{
        .host = *host_,
        .handler = [this]() -> AnnouncementHandler& { return *notifier_; },
        .clock = clock,
    });
    timers_ = std::make_unique<test::ManualTimers>(now_);
    // The limits are checked by the tests below: a heartbeat pass probes at most 8 devices, and a
    // sweep has at most 85 probes running at once. Changing them here changes the counts expected
    // there.
    notifier_ = std::make_unique<NearbyDevicesNotifier>(NearbyDevicesDependencies{
        .host = *host_,
        .probe = *peers_,
        .multicast = *multicast_,
        .clock = clock,
        .limits = ProbeLimits{8, 85},
        .timers = timers_->factory(),
    });
  }

  void cleanup() {
    // Let running probes end before the peers they talk to go.
    QTRY_COMPARE(peers_->running, 0);
    // The notifier goes first because it was given a reference to the multicast service. The host
    // and the peers stay until the next init() replaces them.
    notifier_.reset();
    multicast_.reset();
  }

  // --- the list -------------------------------------------------------------------

  void verifiedTwiceWithSameFieldsChangesNothing() {
    // The first add happens before the listener exists, so the counter covers the repeated add
    // alone. An equal device must neither notify listeners nor write a second log line.
    notifier_->addOrUpdateDevice(device("10.0.0.2", fp(1)));
    int changes = 0;
    const Subscription counting = notifier_->listen([&](const auto&, const auto&) { ++changes; });
    notifier_->addOrUpdateDevice(device("10.0.0.2", fp(1)));
    QCOMPARE(changes, 0);
    QCOMPARE(host_->logLines(), QStringList{"[TCP] Discovered Peer, 10.0.0.2"});
    QCOMPARE(toJson(notifier_->state()),
             QString(R"({"runningIps":[],"devices":{"10.0.0.2":{"ip":"10.0.0.2","port":41284,"fingerprint":")" + fp(1) +
                     R"(","alias":"Peer","deviceModel":"Linux","deviceType":"linux"}},"scanningNow":false,"discoverable":true})"));
  }

  void newAliasAtTheSameAddressIsReplacedInPlace() {
    notifier_->addOrUpdateDevice(device("10.0.0.2", fp(1), "First"));
    notifier_->addOrUpdateDevice(device("10.0.0.3", fp(2)));
    notifier_->addOrUpdateDevice(device("10.0.0.2", fp(1), "Renamed"));
    QCOMPARE(addresses(notifier_->state()), (QStringList{"10.0.0.2", "10.0.0.3"}));
    QCOMPARE(notifier_->state().devices.find("10.0.0.2")->alias, "Renamed");
    QCOMPARE(host_->logLines().last(), "[TCP] Updated Renamed, 10.0.0.2");
  }

  void knownFingerprintAtANewAddressMovesTheEntryAndThePairedDevice() {
    host_->favorites_.push_back(favorite(fp(1), "10.0.0.2"));
    notifier_->addOrUpdateDevice(device("10.0.0.2", fp(1)));
    notifier_->addOrUpdateDevice(device("10.0.0.3", fp(2)));
    notifier_->addOrUpdateDevice(device("10.0.0.9", fp(1)));
    QCOMPARE(addresses(notifier_->state()), (QStringList{"10.0.0.3", "10.0.0.9"}));
    QCOMPARE(host_->logLines().last(), "[TCP] Updated Peer, 10.0.0.2 => 10.0.0.9");
    // The stored pairing is read with a retry, since its new address may be written after
    // addOrUpdateDevice() has returned.
    QTRY_COMPARE(host_->favorites_.front().ip, QString("10.0.0.9"));
  }

  void anotherFingerprintAtAKnownAddressReplacesTheOldDevice() {
    notifier_->addOrUpdateDevice(device("10.0.0.2", fp(1), "Old"));
    notifier_->addOrUpdateDevice(device("10.0.0.2", fp(2), "New"));
    QCOMPARE(notifier_->state().devices.size(), std::size_t(1));
    QCOMPARE(notifier_->state().devices.find("10.0.0.2")->fingerprint, fp(2));
    // A new fingerprint counts as a new device, so the line says Discovered, although the address
    // was already listed.
    QCOMPARE(host_->logLines().last(), "[TCP] Discovered New, 10.0.0.2");
    QVERIFY(notifier_->presence().find(fp(1)) != nullptr);  // kept until pruned
    now_ += 301s;
    notifier_->pruneStaleDevices();
    QVERIFY(notifier_->presence().find(fp(1)) == nullptr);
  }

  void aliasesFromPeersAreCutAndEscapedInTheLog() {
    notifier_->addOrUpdateDevice(device("10.0.0.2", fp(1), "Evil\n[TCP] Discovered Fake, 10.0.0.66" + QString(80, 'x')));
    const QString line = host_->logLines().last();
    QVERIFY2(!line.contains('\n'), qPrintable(line));
    // The newline counts as one character before escaping: 5 for "Evil" and the newline, 32 for
    // the faked entry and 27 times x make 64. So the name is cut to 64 characters first and
    // escaped afterwards, and it can't start a log line of its own.
    QCOMPARE(line, "[TCP] Discovered Evil\\n[TCP] Discovered Fake, 10.0.0.66" + QString(27, 'x') + ", 10.0.0.2");
  }

  void exitAnnouncementRemovesOnlyAMatchingFingerprint_data() {
    QTest::addColumn<QString>("announced");
    QTest::addColumn<bool>("removed");
    QTest::newRow("same") << "abcdef" << true;
    QTest::newRow("other letter case") << "ABCDEF" << true;
    QTest::newRow("other fingerprint") << "123456" << false;
  }
  void exitAnnouncementRemovesOnlyAMatchingFingerprint() {
    QFETCH(QString, announced);
    QFETCH(bool, removed);
    notifier_->addOrUpdateDevice(device("10.0.0.2", "abcdef"));
    QCOMPARE(notifier_->removeDeviceByIp("10.0.0.2", announced), removed);
    QCOMPARE(notifier_->state().devices.empty(), removed);
    // Compares two truth values: the mismatch line must be the last one exactly when the device
    // stayed. This way one check serves the rows that remove and the row that doesn't.
    QCOMPARE(host_->logLines().last() == "[UDP] Ignored exit announcement from 10.0.0.2 with mismatched fingerprint",
             !removed);
    // An address that isn't listed gives false for whichever fingerprint is announced.
    QVERIFY(!notifier_->removeDeviceByIp("10.0.0.77", announced));
  }

  void presenceStampsNeverAddADeviceAndExpire() {
    notifier_->markUdpPresence(fp(5));
    notifier_->markMdnsPresence(fp(6));
    // An empty fingerprint must leave no stamp, since it would stand for no particular device.
    notifier_->markUdpPresence(QString());
    QVERIFY(notifier_->state().devices.empty());
    QVERIFY(notifier_->presence().find(fp(5)) && notifier_->presence().find(fp(6)));
    QVERIFY(!notifier_->presence().find(QString()));
    // The two steps enclose the life of a stamp: at 299 s it is still kept, at 301 s it is gone.
    now_ += 299s;
    notifier_->pruneStaleDevices();
    QVERIFY(notifier_->presence().find(fp(5)));
    now_ += 2s;
    notifier_->pruneStaleDevices();
    QVERIFY(!notifier_->presence().find(fp(5)) && !notifier_->presence().find(fp(6)));
  }

  void aSilentDeviceIsPrunedUnlessBusy() {
    notifier_->addOrUpdateDevice(device("10.0.0.2", fp(1)));
    notifier_->addOrUpdateDevice(device("10.0.0.3", fp(2)));
    host_->busy_ = {fp(2)};
    now_ += 3600s;
    notifier_->pruneStaleDevices();
    QCOMPARE(addresses(notifier_->state()), QStringList{"10.0.0.3"});
    // The clock stays where it is. Being busy only postpones the removal and does not count as a
    // sign of life, so the next prune takes the device at once.
    host_->busy_.clear();  // the transfer ended
    notifier_->pruneStaleDevices();
    QVERIFY(notifier_->state().devices.empty());
  }

  void announcementsKeepASilentDeviceAlive() {
    notifier_->addOrUpdateDevice(device("10.0.0.2", fp(1)));
    now_ += 590s;
    notifier_->markUdpPresence(fp(1));
    now_ += 20s;  // 610 s after the last answer, 20 s after the announcement
    notifier_->pruneStaleDevices();
    QCOMPARE(notifier_->state().devices.size(), std::size_t(1));
  }

  void lostServiceMarksTheDeviceAtItsEndpointUrgent() {
    notifier_->addOrUpdateDevice(device("10.0.0.2", fp(1)));
    notifier_->markMdnsPresence(fp(1));
    peers_->up(device("10.0.0.2", fp(1)));
    notifier_->onMdnsServiceLost(fp(9), "10.0.0.2", 41284);  // the service's fingerprint matches nobody
    // Read before the event loop runs again, while the urgent check can't have been answered yet.
    // The lost service named fp(9), but its address and port led to the listed device, whose own
    // fingerprint is marked.
    QCOMPARE(notifier_->heartbeats().urgentChecks(), std::set<QString>{fp(1)});
    // The mDNS stamp is withdrawn from the device found by its endpoint, not from the fingerprint
    // that the service named.
    QVERIFY(!notifier_->presence().find(fp(1))->lastMdnsSeenAt);
    notifier_->onMdnsServiceLost(fp(8), "10.0.0.2", 9999);  // neither fingerprint nor endpoint
    QCOMPARE(notifier_->heartbeats().urgentChecks().size(), std::size_t(1));
    // The urgent check probes it at once and, answered, ends.
    QTRY_VERIFY(notifier_->heartbeats().urgentChecks().empty());
    QVERIFY(!notifier_->heartbeats().isUrgentTimerArmed());
  }

  void clearingLetsARunningSweepGoOn() {
    for (int host = 1; host <= 254; ++host) peers_->up(device(QStringLiteral("10.1.2.%1").arg(host), fp(host)));
    peers_->delay = 20ms;
    bool done = false;
    // The lambda captures nothing and takes references as parameters. Captures live in the
    // closure, which is gone at the end of this statement while the coroutine is still suspended;
    // parameters are kept in the coroutine's own frame. The returned task may be dropped, because
    // a QCoro task starts at once and runs on without it. The same pattern is used wherever tests
    // start overlapping calls.
    [](NearbyDevicesNotifier& notifier, bool& done) -> QCoro::Task<> {
      co_await notifier.scans().scanSubnet({}, "10.1.2.7", 41284, 4);
      done = true;
    }(*notifier_, done);
    // Waits until the sweep has found something, so that clearing really hits a list in the
    // making.
    QTRY_VERIFY(notifier_->state().devices.size() >= 4);
    notifier_->clearDevices();
    QCOMPARE(notifier_->state().runningIps, std::vector<QString>{"10.1.2.7"});
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    // The sweep covers 253 addresses, 254 hosts less its own. More than 200 entries after the
    // clearing show that it kept adding devices and did not end early.
    QVERIFY(notifier_->state().devices.size() > 200);
    QVERIFY(notifier_->state().runningIps.empty());
  }

  // --- heartbeats -------------------------------------------------------------------

  void heartbeatRemovesAfterOneFailureOrTwoWhenAnnounced() {
    notifier_->addOrUpdateDevice(device("10.0.0.2", fp(1), "Quiet"));
    notifier_->addOrUpdateDevice(device("10.0.0.3", fp(2), "Chatty"));
    notifier_->markUdpPresence(fp(2));
    now_ += 200s;  // both due: 30 s and 180 s
    runPass();
    // Neither device has a scripted peer, so both probes fail. The quiet one has no announcement
    // and goes after this single failure.
    QCOMPARE(addresses(notifier_->state()), QStringList{"10.0.0.3"});
    QCOMPARE(host_->logLines().last(), "[TCP] Removed Quiet, 10.0.0.2 after 1 failed heartbeat checks");

    QCOMPARE(notifier_->presence().find(fp(2))->failedHeartbeats, 1);  // one failure forgiven

    // Renews the announcement without touching the failure count. The first stamp would be 381 s
    // old at the next pass, beyond the 300 s or so that stamps last, and the device would no
    // longer count as announced.
    notifier_->markUdpPresence(fp(2));
    now_ += 181s;
    runPass();
    QVERIFY(notifier_->state().devices.empty());
    QCOMPARE(host_->logLines().last(), "[TCP] Removed Chatty, 10.0.0.3 after 2 failed heartbeat checks");
  }

  void anAnswerResetsTheFailureCount() {
    notifier_->addOrUpdateDevice(device("10.0.0.3", fp(2)));
    notifier_->markUdpPresence(fp(2));
    now_ += 181s;
    notifier_->markUdpPresence(fp(2));
    runPass();
    QCOMPARE(notifier_->presence().find(fp(2))->failedHeartbeats, 1);
    peers_->up(device("10.0.0.3", fp(2)));
    now_ += 181s;
    notifier_->markUdpPresence(fp(2));
    runPass();
    QCOMPARE(notifier_->presence().find(fp(2))->failedHeartbeats, 0);
    // Failure, answer, failure: the count goes 1, 0, 1. Without the reset this last failure would
    // be the second and the device would be removed.
    peers_->down("10.0.0.3", 41284);
    now_ += 181s;
    notifier_->markUdpPresence(fp(2));
    runPass();
    QCOMPARE(notifier_->state().devices.size(), std::size_t(1));
  }

  // --- heartbeats through their timers ----------------------------------------------

  void theHeartbeatTickProbesADeviceOnceItIsDue() {
    notifier_->addOrUpdateDevice(device("10.0.0.2", fp(1)));
    peers_->up(device("10.0.0.2", fp(1)));
    timers_->advance(29s);  // the tick at 15 s finds it not yet due
    // Waits for the pass to end, so that the empty call list means the device was skipped and not
    // that its probe was still to come.
    QTRY_VERIFY(!notifier_->heartbeats().isPassRunning());
    QVERIFY(peers_->calls.isEmpty());
    timers_->advance(16s);  // due from 30 s: the tick at 30 s probes it
    QTRY_COMPARE(peers_->calls.size(), 1);
  }

  void anUrgentCheckIsRetriedTwoSecondsAfterAFailedProbe() {
    notifier_->addOrUpdateDevice(device("10.0.0.2", fp(1)));
    notifier_->markUdpPresence(fp(1));  // announced: one failure is forgiven
    notifier_->onMdnsServiceLost(fp(1), "10.0.0.2", 41284);
    QTRY_COMPARE(peers_->calls.size(), 1);
    QTRY_VERIFY(notifier_->heartbeats().isUrgentTimerArmed());
    timers_->advance(1900ms);
    // Runs the event loop briefly, so that a retry fired too early, at 1.9 s, would show up as a
    // second call. The next 100 ms complete the 2 s.
    QTest::qWait(50);
    QCOMPARE(peers_->calls.size(), 1);
    timers_->advance(100ms);
    QTRY_COMPARE(peers_->calls.size(), 2);
    // No peer was scripted, so the retry fails too, and the second failure uses up the forgiveness
    // that the announcement gave.
    QTRY_VERIFY(notifier_->state().devices.empty());
  }

  void aDeviceSilentForTenMinutesIsPrunedByTheNextPass() {
    notifier_->addOrUpdateDevice(device("10.0.0.2", fp(1)));
    peers_->up(device("10.0.0.2", fp(1)));
    host_->server_.reset();  // no passes while the server is stopped
    // The test doesn't touch now_ itself and relies on advance() to move the clock as well. The
    // ticks during these 700 s start no probes, and by the next tick the device has been silent
    // for 715 s.
    timers_->advance(700s);
    QVERIFY(peers_->calls.isEmpty());
    host_->server_ = RunningServer{QStringLiteral("Tester"), 41284};
    timers_->advance(15s);
    QTRY_VERIFY(!notifier_->heartbeats().isPassRunning());
    // Silent for longer than the limit: pruned, not probed.
    QVERIFY(notifier_->state().devices.empty());
    QVERIFY(peers_->calls.isEmpty());
  }

  void passesProbeAtMostABatchInListOrder() {
    for (int i = 1; i <= 20; ++i) notifier_->addOrUpdateDevice(device(QStringLiteral("10.0.0.%1").arg(i), fp(i)));
    for (int i = 1; i <= 20; ++i) peers_->up(device(QStringLiteral("10.0.0.%1").arg(i), fp(i)));
    now_ += 31s;
    // All 20 devices are due, but the batch limit of 8 ends the pass at 10.0.0.8. The second pass
    // runs at the same clock time, so those eight are fresh and it starts with 10.0.0.9.
    runPass();
    QCOMPARE(peers_->calls.size(), 8);
    QCOMPARE(peers_->calls.first(), "info 10.0.0.1:41284 expecting " + fp(1));
    QCOMPARE(peers_->calls.last(), "info 10.0.0.8:41284 expecting " + fp(8));
    QVERIFY(peers_->peak <= 8);
    peers_->calls.clear();
    runPass();  // the first eight were just seen; the next eight are due
    QCOMPARE(peers_->calls.first(), "info 10.0.0.9:41284 expecting " + fp(9));
    QCOMPARE(peers_->calls.size(), 8);
  }

  void urgentDevicesTakeThePlacesFirst() {
    for (int i = 1; i <= 12; ++i) {
      notifier_->addOrUpdateDevice(device(QStringLiteral("10.0.0.%1").arg(i), fp(i)));
      peers_->up(device(QStringLiteral("10.0.0.%1").arg(i), fp(i)));
    }
    now_ += 31s;  // every device is due as well
    host_->busy_ = {fp(3)};
    // Marked while the server is stopped, so that no pass starts in between.
    host_->server_.reset();
    // With no address and port 0, the devices can only be found by fingerprint. Numbers 3 to 12
    // become urgent; 1 and 2 are merely due and, though first in the list, must wait behind them.
    for (int i = 3; i <= 12; ++i) notifier_->onMdnsServiceLost(fp(i), "", 0);
    QVERIFY(peers_->calls.isEmpty());
    host_->server_ = RunningServer{"Tester", 41284};
    runPass();
    // Ten urgent, one of them busy: the first eight of the other nine, no due device.
    QCOMPARE(peers_->calls.size(), 8);
    QCOMPARE(peers_->calls.first(), "info 10.0.0.4:41284 expecting " + fp(4));
    QCOMPARE(peers_->calls.last(), "info 10.0.0.11:41284 expecting " + fp(11));
    // The rest are checked by the urgent retry, 2 s later; the busy one never.
    QTRY_VERIFY(notifier_->heartbeats().isUrgentTimerArmed());
    timers_->advance(2s);
    QTRY_COMPARE(notifier_->heartbeats().urgentChecks(), std::set<QString>{fp(3)});
    QVERIFY(peers_->calls.contains("info 10.0.0.12:41284 expecting " + fp(12)));
    QVERIFY(peers_->callsStartingWith("info 10.0.0.3:").isEmpty());
    QVERIFY(!notifier_->heartbeats().isUrgentTimerArmed());  // only a busy device is left
  }

  void passesWaitForTheServerAndTheScans() {
    notifier_->addOrUpdateDevice(device("10.0.0.2", fp(1)));
    now_ += 31s;
    host_->server_.reset();
    // The two obstacles are tested one after the other: first a stopped server, then a running
    // server with scanning set. In both cases no pass starts and runPass() returns without a
    // probe. Only the third call finds the way clear.
    runPass();
    notifier_->setScanning(true);
    host_->server_ = RunningServer{"Tester", 41284};
    runPass();
    QVERIFY(peers_->calls.isEmpty());
    notifier_->setScanning(false);
    runPass();
    QCOMPARE(peers_->calls.size(), 1);
  }

  // --- refresh --------------------------------------------------------------------

  void refreshProbesEveryKnownDeviceOnceAndDropsTheUnanswered() {
    for (int i = 1; i <= 3; ++i) notifier_->addOrUpdateDevice(device(QStringLiteral("10.0.0.%1").arg(i), fp(i)));
    peers_->up(device("10.0.0.1", fp(1)));
    peers_->up(device("10.0.0.2", fp(7)));  // another device took the address
    host_->busy_ = {fp(3)};
    int done = 0;
    // Both refreshes overlap, and the second must share the work of the first. Three devices less
    // the busy one leave two probes, not four.
    for (int i = 0; i < 2; ++i) {
      [](NearbyDevicesNotifier& notifier, int& done) -> QCoro::Task<> {
        co_await notifier.refresh();
        ++done;
      }(*notifier_, done);
    }
    QTRY_COMPARE(done, 2);
    QCOMPARE(peers_->calls.size(), 2);  // one probe each, none for the busy one
    QCOMPARE(addresses(notifier_->state()), (QStringList{"10.0.0.1", "10.0.0.3"}));
    QVERIFY(!host_->logLines().join('\n').contains("Removed"));
  }

  void unforcedRefreshIsThrottled() {
    notifier_->addOrUpdateDevice(device("10.0.0.1", fp(1)));
    peers_->up(device("10.0.0.1", fp(1)));
    QCoro::waitFor(notifier_->refresh());
    // 10 s after the first refresh an unforced one does nothing, while a forced one probes
    // regardless. The last one is unforced again and runs 21 s after the forced one.
    now_ += 10s;
    QCoro::waitFor(notifier_->refresh());
    QCOMPARE(peers_->calls.size(), 1);
    QCoro::waitFor(notifier_->refresh(true));
    QCOMPARE(peers_->calls.size(), 2);
    now_ += 21s;
    QCoro::waitFor(notifier_->refresh());
    QCOMPARE(peers_->calls.size(), 3);
  }

  void refreshWaitsForARunningHeartbeatPass() {
    notifier_->addOrUpdateDevice(device("10.0.0.1", fp(1)));
    peers_->up(device("10.0.0.1", fp(1)));
    peers_->delay = 100ms;
    now_ += 31s;
    notifier_->heartbeats().schedule();
    // No event loop has run since schedule(), so the pass must have started inside that call. The
    // refresh below then meets a pass in progress.
    QVERIFY(notifier_->heartbeats().isPassRunning());
    bool refreshed = false;
    [](NearbyDevicesNotifier& notifier, bool& refreshed) -> QCoro::Task<> {
      co_await notifier.refresh();
      refreshed = true;
    }(*notifier_, refreshed);
    QCOMPARE(peers_->running, 1);  // only the heartbeat's probe
    QTRY_VERIFY(refreshed);
    QCOMPARE(peers_->calls.size(), 2);
    // Two calls with a peak of one show that the refresh began its probe after the heartbeat's had
    // ended.
    QVERIFY(peers_->peak == 1);
  }

  // --- probes for the other channels --------------------------------------------------

  void oneHelloPerEndpointAndAFreshAnswerIsReused() {
    peers_->up(device("10.0.0.5", fp(5)));
    peers_->delay = 50ms;
    int answered = 0;
    // The 50 ms delay keeps the first hello open while the other two arrive. They join it, so
    // three callers get an answer from one call.
    for (int i = 0; i < 3; ++i) {
      [](NearbyDevicesNotifier& notifier, int& answered) -> QCoro::Task<> {
        if (co_await notifier.helloEndpoint("10.0.0.5", 41284, fp(5))) ++answered;
      }(*notifier_, answered);
    }
    QTRY_COMPARE(answered, 3);
    QCOMPARE(peers_->calls, QStringList{"hello 10.0.0.5:41284 expecting " + fp(5)});
    // An answer is reused at 4 s and no longer at 6 s. The mismatch in between returns nothing and
    // sends no probe of its own, otherwise the last count would be 3.
    now_ += 4s;
    QVERIFY(QCoro::waitFor(notifier_->helloEndpoint("10.0.0.5", 41284, fp(5))));
    QCOMPARE(peers_->calls.size(), 1);
    // A cached answer with another fingerprint than announced is not taken.
    QVERIFY(!QCoro::waitFor(notifier_->helloEndpoint("10.0.0.5", 41284, fp(6))));
    QCOMPARE(host_->logLines().last(), "[TCP] Ignored cached device fingerprint mismatch from 10.0.0.5: expected " +
                                           fp(6) + ", got " + fp(5));
    now_ += 2s;
    QVERIFY(QCoro::waitFor(notifier_->helloEndpoint("10.0.0.5", 41284, fp(5))));
    QCOMPARE(peers_->calls.size(), 2);
  }

  void announcerIsProbedBackOnlyWhenNewOrChanged() {
    notifier_->addOrUpdateDevice(device("10.0.0.5", fp(5)));
    peers_->up(device("10.0.0.5", fp(6)));
    QCoro::waitFor(notifier_->probeAnnouncer("10.0.0.5", 41284, fp(5).toUpper()));
    // Without a fingerprint there is nothing that could show a change, so a listed address is left
    // alone.
    QCoro::waitFor(notifier_->probeAnnouncer("10.0.0.5", 41284, std::nullopt));
    QVERIFY(peers_->calls.isEmpty());
    QCoro::waitFor(notifier_->probeAnnouncer("10.0.0.5", 41284, fp(6)));
    QCOMPARE(peers_->calls, QStringList{"info 10.0.0.5:41284 expecting " + fp(6)});
    QCOMPARE(notifier_->state().devices.find("10.0.0.5")->fingerprint, fp(6));
  }

  void verifyDeviceKeepsOrDropsTheDevice() {
    host_->busy_ = {fp(5)};  // an explicit verification does not spare busy devices
    notifier_->addOrUpdateDevice(device("10.0.0.5", fp(5)));
    peers_->up(device("10.0.0.5", fp(5)));
    QVERIFY(QCoro::waitFor(notifier_->verifyDevice(device("10.0.0.5", fp(5)))));
    peers_->down("10.0.0.5", 41284);
    QVERIFY(!QCoro::waitFor(notifier_->verifyDevice(device("10.0.0.5", fp(5)))));
    QVERIFY(notifier_->state().devices.empty());
  }

  void verifiesEachPairedAddressOnce() {
    host_->favorites_ = {favorite(fp(1), "10.0.0.1", 41284),
                         favorite(fp(2), "10.0.0.1", 41285),
                         favorite(fp(3), "10.0.0.3", 41284),
                         favorite(fp(4), "10.0.0.4", 41284)};
    notifier_->addOrUpdateDevice(device("10.0.0.3", fp(3)));
    peers_->up(device("10.0.0.1", fp(1), "Moved name"));
    QCoro::waitFor(notifier_->scans().verifyFavorites(host_->favorites_));
    QCOMPARE(peers_->calls, (QStringList{"info 10.0.0.1:41284 expecting " + fp(1),
                                         "info 10.0.0.4:41284 expecting " + fp(4)}));
    QCOMPARE(addresses(notifier_->state()), (QStringList{"10.0.0.3", "10.0.0.1"}));
    QCOMPARE(host_->favorites_.front().alias, "Moved name");
  }

  void rangeScanProbesHostAddressesOnly() {
    host_->favorites_ = {favorite(fp(1), "10.0.0.252", 41284)};
    notifier_->addOrUpdateDevice(device("10.0.1.2", fp(2)));
    peers_->up(device("10.0.1.4", fp(4)));
    QVERIFY(QCoro::waitFor(notifier_->scans().scanIpRange({"10.0.0.252"}, 41284, "10.0.0.250-10.0.1.5")));
    QCOMPARE(peers_->calls, (QStringList{"info 10.0.0.250:41284", "info 10.0.0.251:41284", "info 10.0.0.253:41284",
                                         "info 10.0.0.254:41284", "info 10.0.1.1:41284", "info 10.0.1.3:41284",
                                         "info 10.0.1.4:41284", "info 10.0.1.5:41284"}));
    QVERIFY(notifier_->state().devices.contains("10.0.1.4"));
    // Nothing to probe, or nothing that parses: not scanned.
    QVERIFY(!QCoro::waitFor(notifier_->scans().scanIpRange({}, 41284, "10.0.1.2-2")));
    QVERIFY(!QCoro::waitFor(notifier_->scans().scanIpRange({}, 41284, "10.0.0.0-10.2.0.0")));
  }

  void sweepSkipsOwnPairedAndKnownAddresses() {
    notifier_->addOrUpdateDevice(device("192.168.1.3", fp(3)));
    QCoro::waitFor(notifier_->scans().scanSubnet({"192.168.1.9"}, "192.168.1.7", 41284));
    // 254 hosts less the own .7, the listed .3 and the paired .9 make 251.
    QCOMPARE(peers_->calls.size(), 251);
    QVERIFY(peers_->peak <= 85);
    QVERIFY(!peers_->calls.contains("info 192.168.1.7:41284"));

    peers_->calls.clear();
    std::vector<QString> paired;
    for (int host = 1; host <= 254; ++host) {
      if (host != 7 && host != 3) paired.push_back(QStringLiteral("192.168.1.%1").arg(host));
    }
    QCoro::waitFor(notifier_->scans().scanSubnet(paired, "192.168.1.7", 41284));
    // With .3 listed and the other 252 addresses paired, no candidate is left. The sweep is then
    // expected to probe its own address, which it otherwise leaves out.
    QCOMPARE(peers_->calls, QStringList{"info 192.168.1.7:41284"});
  }

  void aSecondSweepOfTheSameAddressIsRefusedWhileOneRuns() {
    peers_->delay = 30ms;
    int done = 0;
    for (int i = 0; i < 2; ++i) {
      [](NearbyDevicesNotifier& notifier, int& done) -> QCoro::Task<> {
        co_await notifier.scans().scanSubnet({}, "10.9.0.7", 41284, 100);
        ++done;
      }(*notifier_, done);
    }
    QCOMPARE(done, 1);  // the second returned at once
    QTRY_COMPARE(done, 2);
    // One sweep of 254 hosts less its own address gives 253 calls; a second one running alongside
    // would double that.
    QCOMPARE(peers_->calls.size(), 253);
  }

  void nothingRunsWhileNotDiscoverable() {
    notifier_->setDiscoverable(false);
    // The peer would answer, so the missing calls come from the setting and not from silence. Even
    // the forced refresh must respect it.
    peers_->up(device("10.0.0.5", fp(5)));
    QVERIFY(!QCoro::waitFor(notifier_->requestDeviceInfo("10.0.0.5", 41284)));
    QVERIFY(!QCoro::waitFor(notifier_->helloEndpoint("10.0.0.5", 41284, fp(5))));
    QVERIFY(!QCoro::waitFor(notifier_->scans().scanIpRange({}, 41284, "10.0.0.1-9")));
    QCoro::waitFor(notifier_->scans().scanSubnet({}, "10.0.0.7", 41284));
    QCoro::waitFor(notifier_->refresh(true));
    QVERIFY(peers_->calls.isEmpty());
  }

 private:
  // Starts a pass without the timers and waits for its end. If schedule() declines to start one,
  // the wait is over at once, and tests use that to show that nothing ran. A failing QTRY_ macro
  // returns only from this helper, not from the test that called it.
  void runPass() {
    notifier_->heartbeats().schedule();
    QTRY_VERIFY(!notifier_->heartbeats().isPassRunning());
  }

  // Members are destroyed in reverse order, so the notifier goes before the timers, the multicast
  // service, the clock value and the test doubles it was built with. Keep dependents below what
  // they depend on.
  std::unique_ptr<test::TestHost> host_;
  std::unique_ptr<test::ScriptedPeers> peers_;
  WallTime now_;
  std::unique_ptr<MulticastService> multicast_;
  std::unique_ptr<test::ManualTimers> timers_;
  std::unique_ptr<NearbyDevicesNotifier> notifier_;
};

PELMORA_NETNS_TEST_MAIN(NearbyDevicesTest)
#include "tst_nearby_devices.moc"
