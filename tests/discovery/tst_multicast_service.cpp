/*
 * Tests MulticastService over real sockets, with two direct links, mca and mca2, from this process
 * to a peer host. What the service sends is read at the far end with readPeer; what it hears is
 * sent by peerSender_ and judged by the calls RecordingHandler notes and the lines in the test
 * host's log. The service takes its time from now_, which tests move by hand, while waits on
 * sockets use real time. Lab and peer sockets serve the whole run, but host, handler and service
 * are made anew for each test. Since many cases expect silence, sendMarker provides a last
 * datagram whose line shows that the earlier ones were handled.
 */
#include "core/logging/logger.h"
#include "discovery/multicast_service.h"
#include "discovery/nearby_devices_notifier.h"
#include "netns_lab.h"
#include "scripted_peers.h"
#include "test_host.h"

#include <QDir>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>

using namespace pelmora;
using namespace std::chrono_literals;

namespace {

constexpr quint16 multicastPort = 45000;
const QHostAddress group(QStringLiteral("224.0.0.192"));

// The notifier's side of the listener, as calls it can count.
class RecordingHandler : public AnnouncementHandler {
 public:
  bool isDiscoverable() const override { return discoverable; }
  void markUdpPresence(const QString& fingerprint) override { calls << "presence " + fingerprint; }
  bool removeDeviceByIp(const QString& ip, const std::optional<QString>& fingerprint) override {
    // A missing fingerprint is noted as "-", so it can be told from one that was passed.
    calls << QStringLiteral("remove %1 %2").arg(ip, fingerprint.value_or("-"));
    return removes;
  }
  // Finishes at once with no device, so a test sees that a hello was asked for and nothing follows
  // from it. The strings are taken by value because a coroutine's frame can outlive the caller's
  // arguments.
  QCoro::Task<std::optional<Device>> helloEndpoint(QString ip, int port, std::optional<QString> fingerprint) override {
    calls << QStringLiteral("hello %1:%2 %3").arg(ip).arg(port).arg(fingerprint.value_or("-"));
    co_return std::nullopt;
  }

  bool discoverable = true;
  // The answer to a removal: true stands for a device that was listed, false for an unknown one,
  // which must leave no exit line.
  bool removes = true;
  QStringList calls;
};

}  // namespace

class MulticastServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    lab_ = std::make_unique<test::NetnsLab>();
    peerNs_ = lab_->addIsolatedHost(true);
    QVERIFY2(!peerNs_.isEmpty(), qPrintable(lab_->error()));
    // Two links between this process and the peer host.
    QVERIFY2(lab_->addDirectLink(peerNs_, "mca", "10.60.0.1", "mcb", "10.60.0.2"), qPrintable(lab_->error()));
    // The second link lets tests tell "on every interface" from "on one": each pass should reach
    // the peer twice.
    QVERIFY2(lab_->addDirectLink(peerNs_, "mca2", "10.61.0.1", "mcb2", "10.61.0.2"), qPrintable(lab_->error()));

    // The peer's sockets live in its namespace: one hears the group on both links, one
    // sends from its first link.
    test::InsideNetns inside(peerNs_);
    peerListener_ = std::make_unique<QUdpSocket>();
    QVERIFY(peerListener_->bind(QHostAddress::AnyIPv4, multicastPort, QUdpSocket::ShareAddress));
    // Group membership is held per interface, so the socket joins once for each link; with one
    // join, half of the announcements would go unheard.
    QVERIFY(peerListener_->joinMulticastGroup(group, QNetworkInterface::interfaceFromName("mcb")));
    QVERIFY(peerListener_->joinMulticastGroup(group, QNetworkInterface::interfaceFromName("mcb2")));
    peerSender_ = std::make_unique<QUdpSocket>();
    QVERIFY(peerSender_->bind(QHostAddress::AnyIPv4, 0));
    peerSender_->setMulticastInterface(QNetworkInterface::interfaceFromName("mcb"));
    // Without this, peerListener_ on the same host would hear the peer's own datagrams and
    // readPeer would count them as the service's.
    peerSender_->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
  }

  void cleanupTestCase() {
    peerListener_.reset();
    peerSender_.reset();
    lab_.reset();
  }

  // The service comes after the host it refers to. It reaches handler_ and now_ through callbacks,
  // so tests can change both while it runs. Datagrams left over from the previous test are drained
  // at the end, or readPeer would count them.
  void init() {
    host_ = std::make_unique<test::TestHost>();
    host_->settings_.multicastPort = multicastPort;
    handler_ = RecordingHandler();
    now_ = std::chrono::system_clock::now();
    service_ = std::make_unique<MulticastService>(MulticastServiceDependencies{
        .host = *host_,
        .handler = [this]() -> AnnouncementHandler& { return handler_; },
        .clock = [this] { return now_; },
    });
    records_.clear();
    setRootLogLevel(LogLevel::all);
    previousListener_ = setRootLogListener([this](const LogRecord& record) { records_.push_back(record); });
    while (peerListener_->hasPendingDatagrams()) peerListener_->receiveDatagram();
  }

  // The service goes first, while the host it refers to still exists. The log listener captures
  // this object, so the previous one is put back.
  void cleanup() {
    service_.reset();
    setRootLogListener(previousListener_);
    setRootLogLevel(LogLevel::info);
  }

  void announcesOnEveryInterfaceInThreePasses() {
    QCoro::waitFor(service_->sendAnnouncement(true));
    // Three passes over two links make six datagrams, yet the whole burst leaves a single log
    // line.
    const QStringList received = readPeer(6);
    QCOMPARE(received.size(), 6);
    for (const QString& text : received) QCOMPARE(text, "F10|" + host_->fingerprint_ + "|41284");
    QCOMPARE(host_->logLines(),
             QStringList{"[UDP] Announcement to 224.0.0.192:45000; TCP endpoint 41284 via mca, mca2"});
  }

  void burstPassesWaitTheGapBetweenThem() {
    std::vector<std::chrono::milliseconds> waits;
    // Stands in for the real pause: it notes the length asked for and returns at once. Three
    // passes have two gaps between them, hence two entries of 120 ms.
    service_->setDelay([&waits](std::chrono::milliseconds wait) -> QCoro::Task<> {
      waits.push_back(wait);
      co_return;
    });
    QCoro::waitFor(service_->sendAnnouncement(true));
    QCOMPARE(readPeer(6).size(), 6);
    QCOMPARE(waits, (std::vector<std::chrono::milliseconds>{120ms, 120ms}));
  }

  void interfacesAreListedAgainOnlyAfterFiveSeconds() {
    const auto names = [this] {
      QStringList listed;
      for (const QNetworkInterface& interface : service_->usableInterfaces()) listed << interface.name();
      return listed;
    };
    QCOMPARE(names(), (QStringList{"mca", "mca2"}));
    const QString address = QStringLiteral("10.61.0.1/24");
    // A link without an address no longer counts as usable, so the removal shows whether the list
    // was read again.
    QCOMPARE(test::ip({"addr", "del", address, "dev", "mca2"}), QString());
    now_ += 4900ms;
    const QStringList cached = names();
    // 4900 ms and 100 ms make exactly five seconds, the first moment at which the cached list is
    // no longer used.
    now_ += 100ms;
    const QStringList listedAgain = names();
    // The address goes back before the comparisons, because a failing QCOMPARE leaves the function
    // and later tests would find mca2 without one.
    QCOMPARE(test::ip({"addr", "add", address, "dev", "mca2"}), QString());
    QCOMPARE(cached, (QStringList{"mca", "mca2"}));
    QCOMPARE(listedAgain, QStringList{"mca"});
  }

  void throttlesUnforcedAnnouncements() {
    const auto announce = [&](bool force, bool exit = false) {
      QCoro::waitFor(service_->sendAnnouncement(false, force, exit));
      // Without a burst, an announcement is one datagram per link, so two received make one. When
      // nothing is sent, the wait ends after 300 ms.
      return readPeer(2, 300ms).size() / 2;  // one per link
    };
    QCOMPARE(announce(false), 1);
    now_ += 9s;
    QCOMPARE(announce(false), 0);
    // Also shows that the refused attempt at 9 s did not start a new interval; otherwise this one,
    // a second later, would be refused as well.
    now_ += 1s;  // exactly 10 s after the first
    QCOMPARE(announce(false), 1);
    QCOMPARE(announce(true), 1);   // forced
    QCOMPARE(announce(false, true), 1);  // exit
    // Five attempts, four lines: the throttled one leaves no trace in the log.
    QCOMPARE(host_->logLines().size(), 4);
  }

  // The first two calls are forced, so only the missing server and then the handler's answer can
  // hold them back. The exit goes out although both reasons apply by then.
  void sendsOnlyTheExitWhileNotDiscoverableOrStopped() {
    host_->server_.reset();
    QCoro::waitFor(service_->sendAnnouncement(false, true));
    handler_.discoverable = false;
    host_->server_ = RunningServer{"Tester", 41284};
    QCoro::waitFor(service_->sendAnnouncement(false, true));
    QCOMPARE(readPeer(1, 300ms), QStringList{});
    QVERIFY(host_->logLines().isEmpty());

    host_->server_.reset();
    QCoro::waitFor(service_->sendAnnouncement(false, false, true));
    QCOMPARE(readPeer(2), (QStringList{"F10|" + host_->fingerprint_ + "|exit", "F10|" + host_->fingerprint_ + "|exit"}));
    QCOMPARE(host_->logLines(), QStringList{"[UDP] Exit announcement to 224.0.0.192:45000 via mca, mca2"});
  }

  void announcesTheSettingsPortWhileNoServerRuns() {
    host_->settings_.port = 50505;
    // The two ports differ so that the result shows its source: 50506 comes from the running
    // server, 50505 from the settings once there is none.
    host_->server_ = RunningServer{"Tester", 50506};
    QCOMPARE(QString::fromUtf8(service_->buildAnnouncement(false)), "F10|" + host_->fingerprint_ + "|50506");
    host_->server_.reset();
    QCOMPARE(QString::fromUtf8(service_->buildAnnouncement(false)), "F10|" + host_->fingerprint_ + "|50505");
    QCOMPARE(QString::fromUtf8(service_->buildAnnouncement(true)), "F10|" + host_->fingerprint_ + "|exit");
  }

  void fallsBackToTheDefaultRoute_data() {
    QTest::addColumn<bool>("routed");
    QTest::addColumn<QString>("via");
    // The first row gets a multicast route over loopback, the second none. Both still expect the
    // announcement line, with only the "via" part telling them apart.
    QTest::newRow("routed to loopback") << true << "default route";
    QTest::newRow("no route at all") << false << "no interface";
  }
  void fallsBackToTheDefaultRoute() {
    QFETCH(bool, routed);
    QFETCH(QString, via);
    const QString alone = lab_->addIsolatedHost(routed);
    QVERIFY2(!alone.isEmpty(), qPrintable(lab_->error()));
    if (routed) QCOMPARE(lab_->ipIn(alone, {"route", "add", "224.0.0.0/4", "dev", "lo"}), QString());
    {
      // Listing and sending happen where the service runs: a host with loopback only.
      test::InsideNetns inside(alone);
      // A list of interfaces is valid for one namespace only, so a cached one must not be used
      // here.
      service_->invalidateInterfaceCache();
      QCoro::waitFor(service_->sendAnnouncement(false, true));
    }
    QCOMPARE(host_->logLines(), QStringList{"[UDP] Announcement to 224.0.0.192:45000; TCP endpoint 41284 via " + via});
  }

  void malformedGroupFailsAnnouncementsButStillListens() {
    // The last part, 300, is above 255, so this is no IPv4 address. Sending fails with it, but the
    // listener can still bind its port, which needs no group.
    host_->settings_.multicastGroup = "224.0.0.300";
    QCoro::waitFor(service_->sendAnnouncement(false, true));
    QCOMPARE(host_->logLines(), QStringList{"[UDP] Announcement failed: Invalid multicast group: 224.0.0.300"});
    QCOMPARE(warnings(), QStringList{"Failed to send multicast announcement"});

    // Drops the warning of the failed announcement, leaving those of the listener: one for each
    // link, then one because no link joined.
    records_.clear();
    QCoro::waitFor(service_->startListener());
    QVERIFY(service_->isListening());
    QCOMPARE(warnings(), (QStringList{"Failed to join multicast on mca", "Failed to join multicast on mca2",
                                      "No network interfaces joined multicast group 224.0.0.300"}));
    QCOMPARE(host_->logLines().last(), "[UDP] Starting multicast listener on 45000 via no interface");
  }

  void startAndStopRunInRequestOrder() {
    // Both flags begin as the opposite of what is expected, so a stop that never reports its
    // result fails the test.
    bool firstStop = false;
    bool secondStop = true;
    int finished = 0;
    auto run = [&]() -> QCoro::Task<> {
      co_await service_->startListener();
      ++finished;
    };
    // The tasks are not awaited here. QCoro tasks start running when called, so all four requests
    // are made before the event loop gets to finish them.
    run();
    run();
    // The lambda is a temporary that is gone before the coroutine ends, so it captures nothing and
    // takes its references as parameters, which the coroutine frame keeps. The variables they
    // refer to live until the wait for all four has passed.
    [](MulticastService& service, bool& result, int& finished) -> QCoro::Task<> {
      result = co_await service.stopListener();
      ++finished;
    }(*service_, firstStop, finished);
    [](MulticastService& service, bool& result, int& finished) -> QCoro::Task<> {
      result = co_await service.stopListener();
      ++finished;
    }(*service_, secondStop, finished);
    QTRY_COMPARE(finished, 4);
    QVERIFY(firstStop);
    // The first stop already ended the listening, so the second finds nothing to stop and returns
    // false.
    QVERIFY(!secondStop);
    QVERIFY(!service_->isListening());
    // The second start finds the listener running and is logged as a restart, which shows that the
    // starts did not overlap.
    QCOMPARE(host_->logLines(), (QStringList{"[UDP] Starting multicast listener on 45000 via mca, mca2",
                                             "[UDP] Restarting multicast listener on 45000 via mca, mca2"}));
  }

  // Each row gives a datagram, the handler calls it must cause and the lines it must log. Text
  // that is no announcement, or is the device's own, is dropped silently, while a bad port or bad
  // encoding leaves a line but reaches no handler.
  void handlesAnnouncements_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("lines");
    const QString fromPeer = "[UDP] Announcement from 10.60.0.2";
    QTest::newRow("announcement with extra parts")
        << QByteArray("F10|abc|41284|x") << QStringList{"presence abc", "hello 10.60.0.2:41284 abc"}
        << QStringList{fromPeer + "; TCP endpoint 10.60.0.2:41284"};
    QTest::newRow("another F version") << QByteArray("F11|abc|41284")
                                       << QStringList{"presence abc", "hello 10.60.0.2:41284 abc"}
                                       << QStringList{fromPeer + "; TCP endpoint 10.60.0.2:41284"};
    QTest::newRow("other protocol") << QByteArray("G10|abc|41284") << QStringList{} << QStringList{};
    QTest::newRow("two parts") << QByteArray("F10|abc") << QStringList{} << QStringList{};
    QTest::newRow("own fingerprint") << QByteArray("F10|0123456789abcdef0123456789abcdef01234567|41284")
                                     << QStringList{} << QStringList{};
    // 0 and 65536 lie just outside the valid ports, 1 to 65535.
    QTest::newRow("port 0") << QByteArray("F10|abc|0") << QStringList{}
                            << QStringList{fromPeer + " with invalid TCP port 0"};
    QTest::newRow("port 65536") << QByteArray("F10|abc|65536") << QStringList{}
                                << QStringList{fromPeer + " with invalid TCP port 65536"};
    QTest::newRow("port word") << QByteArray("F10|abc|port") << QStringList{}
                               << QStringList{fromPeer + " with invalid TCP port port"};
    // Only plain ASCII digits are a port. Signs and leading blanks would pass QString::toInt, and
    // QChar::isDigit accepts Arabic-Indic digits, so neither would be a strict enough check alone.
    QTest::newRow("signed port") << QByteArray("F10|abc|+41284") << QStringList{}
                                 << QStringList{fromPeer + " with invalid TCP port +41284"};
    QTest::newRow("blank before port") << QByteArray("F10|abc| 41284") << QStringList{}
                                       << QStringList{fromPeer + " with invalid TCP port  41284"};
    QTest::newRow("Arabic-Indic digits") << QString("F10|abc|٤١٢٨٤").toUtf8() << QStringList{}
                                         << QStringList{fromPeer + " with invalid TCP port ٤١٢٨٤"};
    // The port text is cut to 64 characters before it is escaped: the escape character, the four
    // of "[31m" and 59 of the 100 nines. The escape counts as one although it is shown as four.
    QTest::newRow("long port text is cut and escaped")
        << QByteArray("F10|abc|\x1b[31m" + QByteArray(100, '9')) << QStringList{}
        << QStringList{fromPeer + " with invalid TCP port \\x1b[31m" + QString(59, '9')};
    // The byte 0xff never occurs in UTF-8. The whole datagram is refused, although its port would
    // be valid, and no presence is noted.
    QTest::newRow("not UTF-8") << QByteArray("F10|\xff\xfe|41284") << QStringList{}
                               << QStringList{"[UDP] Invalid UTF-8 in announcement"};
    QTest::newRow("exit of a known device") << QByteArray("F10|abc|exit") << QStringList{"remove 10.60.0.2 abc"}
                                            << QStringList{"[UDP] Exit announcement from 10.60.0.2"};
  }
  void handlesAnnouncements() {
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, lines);
    startListening();
    peerSender_->writeDatagram(payload, group, multicastPort);
    // Rows that expect nothing have no line of their own to wait for. The marker's port is
    // invalid, so it adds no handler call.
    sendMarker();
    QCOMPARE(handler_.calls, calls);
    QCOMPARE(host_->logLines(), lines);
  }

  // One host naming a new port in every datagram used to make this device open a
  // connection for each; it now gets a few hellos, and the memo of them stays small.
  void aFloodOfAnnouncementsLeadsToBoundedHellos() {
    test::ScriptedPeers peers;
    // Slow answers keep hellos open side by side, so that the peak measured below says something
    // about the limit.
    peers.delay = 300ms;
    // The service and the notifier need each other. The handler callback looks the notifier up
    // only when called, so it is enough that it exists before the listener starts.
    std::unique_ptr<NearbyDevicesNotifier> notifier;
    MulticastService service(MulticastServiceDependencies{
        .host = *host_,
        .handler = [&]() -> AnnouncementHandler& { return *notifier; },
        .clock = [this] { return now_; },
    });
    notifier = std::make_unique<NearbyDevicesNotifier>(NearbyDevicesDependencies{
        .host = *host_,
        .probe = peers,
        .multicast = service,
        .clock = [this] { return now_; },
    });
    QCoro::waitFor(service.startListener());
    QVERIFY(service.isListening());
    // Counted once the listener is open, so that its own socket is part of the baseline.
    const qsizetype descriptors = QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();

    // A new port each time makes every datagram name a new endpoint, so remembering endpoints
    // alone would not hold the hellos back.
    for (int port = 1; port <= 20000; ++port) {
      peerSender_->writeDatagram("F10|attacker|" + QByteArray::number(port), group, multicastPort);
      if (port % 500 == 0) QTest::qWait(1);  // what the socket buffers hold is heard
    }
    peerSender_->writeDatagram("F10|marker|marker", group, multicastPort);
    QTRY_VERIFY(host_->logLines().contains("[UDP] Announcement from 10.60.0.2 with invalid TCP port marker"));

    const auto skipped = std::count_if(records_.begin(), records_.end(),
                                       [](const LogRecord& record) { return record.message.startsWith("Skipped /HELLO"); });
    // A loose lower bound, because UDP may lose some of the 20000 datagrams when a buffer fills.
    QVERIFY2(skipped > 1000, qPrintable(QString::number(skipped)));
    // now_ stands still throughout, so all of it falls into one minute and the allowance of a
    // single address is used up exactly once.
    QCOMPARE(peers.callsStartingWith("hello").size(), HelloGate::perAddressPerMinute);
    QVERIFY(peers.peak <= HelloGate::maxInFlight);
    // Only hellos that were made are remembered, not each port that was refused.
    QVERIFY(notifier->hellos().remembered() <= std::size_t(HelloGate::perAddressPerMinute));
    QVERIFY(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() <= descriptors + 2);
    QTRY_COMPARE(peers.running, 0);
    // The notifier refers to the service but is declared before it, so it would outlive the
    // service if it were not destroyed here.
    notifier.reset();
  }

  void exitOfAnUnknownDeviceLogsNothing() {
    handler_.removes = false;
    startListening();
    peerSender_->writeDatagram("F10|abc|exit", group, multicastPort);
    sendMarker();
    QCOMPARE(handler_.calls, QStringList{"remove 10.60.0.2 abc"});
    QVERIFY(host_->logLines().isEmpty());
  }

  void ignoresAnnouncementsWhileNotDiscoverableOrStopped() {
    startListening();
    handler_.discoverable = false;
    peerSender_->writeDatagram("F10|abc|41284", group, multicastPort);
    // The datagram must be handled before the state changes back. Nothing is logged for it, so
    // there is no line to wait for and a fixed pause has to do.
    QTest::qWait(100);
    handler_.discoverable = true;
    host_->server_.reset();
    peerSender_->writeDatagram("F10|abc|41284", group, multicastPort);
    QTest::qWait(100);
    host_->server_ = RunningServer{"Tester", 41284};
    sendMarker();
    QVERIFY(host_->logLines().isEmpty());
    QVERIFY(handler_.calls.isEmpty());
  }

  void hearsOnlyDatagramsSentToTheGroup() {
    // Another socket of this host joins a second group on the same port: the kernel
    // must not hand its datagrams to our listener.
    QUdpSocket neighbour;
    // By default Linux gives a socket bound to any address the datagrams of every group joined on
    // the host, so this join would feed the listener too unless it turned that off.
    QVERIFY(neighbour.bind(QHostAddress::AnyIPv4, multicastPort, QUdpSocket::ShareAddress));
    QVERIFY(neighbour.joinMulticastGroup(QHostAddress("224.0.0.193"), QNetworkInterface::interfaceFromName("mca")));
    startListening();

    peerSender_->writeDatagram("F10|forged|41284", QHostAddress("10.60.0.1"), multicastPort);
    peerSender_->writeDatagram("F10|other|41284", QHostAddress("224.0.0.193"), multicastPort);
    // Shows that the other group's datagram did arrive at this host, so its absence from the
    // listener is not mere loss.
    QTRY_VERIFY(neighbour.hasPendingDatagrams());
    sendMarker();
    QVERIFY(host_->logLines().isEmpty());
    QVERIFY(handler_.calls.isEmpty());
    // The unicast one reached the socket and was dropped by its destination; the
    // other group's never reached it at all.
    QStringList fine;
    for (const auto& record : records_) {
      if (record.loggerName == "Multicast" && record.level == LogLevel::fine) fine << record.message;
    }
    QCOMPARE(fine, QStringList{"Ignored datagram from 10.60.0.2 to 10.60.0.1"});
  }

 private:
  // Clears the log afterwards so that tests do not find the listener's own start line among the
  // results.
  void startListening() {
    QCoro::waitFor(service_->startListener());
    QVERIFY(service_->isListening());
    host_->log_.clear();
  }

  // Sends an announcement with an unknown port text last, waits for its line and
  // removes it: everything sent before it has been handled then.
  void sendMarker() {
    const bool wasDiscoverable = handler_.discoverable;
    peerSender_->writeDatagram("F10|marker|marker", group, multicastPort);
    QTRY_VERIFY(host_->logLines().contains("[UDP] Announcement from 10.60.0.2 with invalid TCP port marker"));
    handler_.discoverable = wasDiscoverable;
    // The log is rebuilt without the marker's line, so that tests can compare the whole log with
    // what they expect.
    NetworkLogLines kept;
    for (const auto& entry : host_->log_.state()) {
      if (!entry.log.endsWith("invalid TCP port marker")) kept.append(entry, NetworkLogService::maxEntries);
    }
    host_->log_.setState(kept);
  }

  // Returns as soon as count datagrams have come, or with fewer once the wait is over. It can
  // return more than count, because it takes all that are pending at once. QTest::qWait keeps the
  // event loop running in between.
  QStringList readPeer(int count, std::chrono::milliseconds wait = 3000ms) {
    QStringList texts;
    QElapsedTimer timer;
    timer.start();
    while (texts.size() < count && timer.elapsed() < wait.count()) {
      while (peerListener_->hasPendingDatagrams()) texts << QString::fromUtf8(peerListener_->receiveDatagram().data());
      if (texts.size() < count) QTest::qWait(10);
    }
    return texts;
  }

  QStringList warnings() const {
    QStringList messages;
    for (const auto& record : records_) {
      if (record.level == LogLevel::warning) messages << record.message;
    }
    return messages;
  }

  std::unique_ptr<test::NetnsLab> lab_;
  QString peerNs_;
  std::unique_ptr<QUdpSocket> peerListener_;
  std::unique_ptr<QUdpSocket> peerSender_;
  std::unique_ptr<test::TestHost> host_;
  RecordingHandler handler_;
  WallTime now_;
  std::unique_ptr<MulticastService> service_;
  // Filled by the root log listener from the end of init until cleanup; a test clears it to look
  // at a later step alone.
  std::vector<LogRecord> records_;
  LogListener previousListener_;
};

PELMORA_NETNS_TEST_MAIN(MulticastServiceTest)
#include "tst_multicast_service.moc"
