/*
 * Runs several instances of the program at once and checks what they learn of one another by
 * multicast, range scans, direct questions and heartbeats. A test starts its instances with
 * startNode, drives them with text commands through run, and reads back their device lists and log
 * lines. Host number n gets the address 10.200.0.n, so expected addresses can be written out in
 * the tests. Lab and nodes are made anew for each test function, and the nodes must go before the
 * lab whose namespaces they run in.
 */
#include "netns_lab.h"
#include "node_process.h"

#include <QNetworkInterface>
#include <QTest>
#include <QUdpSocket>

using namespace pelmora;

namespace {
const QString subnet = QStringLiteral("10.200.0.");
}  // namespace

// Several instances of the program, each in a namespace of its own, on one bridge.
class DiscoveryLanTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { lab_ = std::make_unique<test::NetnsLab>(); }

  // hosts_ keeps its old entries, so a test may read it only for hosts it has started itself;
  // startNode overwrites the entry.
  void cleanup() {
    nodes_.clear();
    lab_.reset();
  }

  void twoAndThreeInstancesFindEachOtherByMulticastAlone() {
    auto& a = startNode(1, {"--name", "Alpha"});
    auto& b = startNode(2, {"--name", "Bravo"});
    QVERIFY2(a.waitUntilKnows(b.fingerprint()), qPrintable(a.failure()));
    QVERIFY2(b.waitUntilKnows(a.fingerprint()), qPrintable(b.failure()));
    // Alpha was ready before Bravo started, so it hears Bravo's announcement. The endpoint joins
    // the sender's address with the port named in the datagram.
    QVERIFY(a.log().contains("[UDP] Announcement from 10.200.0.2; TCP endpoint 10.200.0.2:41284"));

    auto& c = startNode(3, {"--name", "Charlie"});
    for (auto* node : {&a, &b}) {
      QVERIFY(node->waitUntilKnows(c.fingerprint()));
      QVERIFY(c.waitUntilKnows(node->fingerprint()));
    }
    // Two, not three: an instance does not list itself.
    QCOMPARE(c.devices().size(), std::size_t(2));
    // Every one is known under its own address, with the name it gave.
    for (const Device& device : a.devices()) {
      QCOMPARE(device.ip, device.fingerprint == b.fingerprint() ? subnet + "2" : subnet + "3");
      QCOMPARE(device.alias, device.fingerprint == b.fingerprint() ? QString("Bravo") : QString("Charlie"));
      QCOMPARE(device.port, 41284);
    }
  }

  void exitAnnouncementRemovesTheDeviceAtOnce() {
    auto& a = startNode(1, {"--name", "Alpha"});
    auto& b = startNode(2, {"--name", "Bravo"});
    QVERIFY(a.waitUntilKnows(b.fingerprint()));
    QVERIFY(b.run("announce-exit"));
    // The two-second limit is what "at once" means here: the removal has to come from the exit
    // message, as no heartbeat is run and the clock is not advanced.
    QVERIFY(a.waitUntilForgets(b.fingerprint(), 2000));
    QVERIFY(a.waitForLog("[UDP] Exit announcement from 10.200.0.2"));
  }

  void heartbeatRemovesAStoppedServerAndKeepsABusyPeer() {
    auto& a = startNode(1, {"--name", "Alpha"});
    auto& b = startNode(2, {"--name", "Bravo"});
    auto& c = startNode(3, {"--name", "Charlie"});
    QVERIFY(a.waitUntilKnows(b.fingerprint()));
    QVERIFY(a.waitUntilKnows(c.fingerprint()));
    QVERIFY(a.run("busy " + c.fingerprint()));  // a transfer with Charlie waits or runs
    QVERIFY(b.run("stop-server"));
    // Charlie's server stops too, so a probe of it would fail just as Bravo's does. Only the busy
    // mark can explain why it stays listed.
    QVERIFY(c.run("stop-server"));

    // Bravo announced itself lately: one failed check is forgiven.
    QVERIFY(a.run("advance 181"));
    QVERIFY(a.run("heartbeat"));
    QVERIFY(a.knows(b.fingerprint()));
    // The second advance and check bring the failures to two, which is the count the log line
    // names.
    QVERIFY(a.run("advance 181"));
    QVERIFY(a.run("heartbeat"));
    QVERIFY(!a.knows(b.fingerprint()));
    QVERIFY(a.log().contains("[TCP] Removed Bravo, 10.200.0.2 after 2 failed heartbeat checks"));

    // An hour of silence later the busy peer is still listed and was never probed.
    QVERIFY(a.run("advance 3600"));
    QVERIFY(a.run("heartbeat"));
    QVERIFY(a.knows(c.fingerprint()));
    // The log is joined into one string because QStringList::contains compares whole entries,
    // while this text would be only part of a line.
    QVERIFY(!a.log().join('\n').contains("Charlie, 10.200.0.3 after"));
  }

  void rangeScanFindsTheInstanceInTheRangeAndNothingOutside() {
    // Both targets must be up before Alpha starts, since its start-up scan is what finds Bravo.
    // Multicast is off on all three, leaving the scan as the only way to be found.
    auto& b = startNode(2, {"--name", "Bravo", "--no-multicast"});
    // Host 20 is on the same bridge but outside 2-5, so it would answer if the scan went beyond
    // its range.
    auto& c = startNode(20, {"--name", "Charlie", "--no-multicast"});
    // The start-up scan covers the configured range, as does a full smart scan; a range
    // with addresses left to probe stands in for the /24 sweep.
    auto& a = startNode(1, {"--name", "Alpha", "--no-multicast", "--full-net-scan", "--range", subnet + "2-5"});
    QVERIFY(a.waitUntilKnows(b.fingerprint()));
    QVERIFY(a.run("smart-scan force"));
    QCOMPARE(a.devices().size(), std::size_t(1));
    QVERIFY(!a.knows(c.fingerprint()));
    QVERIFY(!c.knows(a.fingerprint()));
    // Probing asks, it does not announce: Bravo was asked without learning of Alpha.
    QVERIFY(!b.knows(a.fingerprint()));
  }

  void askingWithAnnounceMakesThePeerLookUsUp() {
    auto& a = startNode(1, {"--name", "Alpha", "--no-multicast"});
    auto& b = startNode(2, {"--name", "Bravo", "--no-multicast"});
    QVERIFY(a.run("ask " + subnet + "2 41284"));
    QVERIFY(b.waitUntilKnows(a.fingerprint()));
    QCOMPARE(b.devices().front().ip, subnet + "1");
    QVERIFY(!a.knows(b.fingerprint()));  // the question itself adds nobody
  }

  void anAddressChangeIsSeenAndRestartsDiscovery() {
    auto& a = startNode(1, {"--name", "Alpha"});
    QVERIFY(QTest::qWaitFor([&] { return a.localIps() == QStringList{subnet + "1"}; }, 5000));
    // Counts the restart lines instead of looking for one, because the log keeps growing: the
    // added address must bring the count to before + 1, its removal to before + 2.
    const auto restarts = [&] { return a.log().filter("[UDP] Restarting multicast listener on 41284 via eth0").size(); };
    const int before = restarts();

    QCOMPARE(lab_->ipIn(hosts_.at(1), {"addr", "add", "10.201.0.1/24", "dev", "eth0"}), QString());
    QVERIFY(QTest::qWaitFor([&] { return a.localIps().contains("10.201.0.1"); }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return restarts() == before + 1; }, 5000));

    QCOMPARE(lab_->ipIn(hosts_.at(1), {"addr", "del", "10.201.0.1/24", "dev", "eth0"}), QString());
    QVERIFY(QTest::qWaitFor([&] { return a.localIps() == QStringList{subnet + "1"}; }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return restarts() == before + 2; }, 5000));
  }

  void forgedAndMalformedDatagramsChangeNothingButTheLog() {
    auto& a = startNode(1, {"--name", "Alpha"});
    const QString forger = lab_->addHost(subnet + "9");
    QVERIFY2(!forger.isEmpty(), qPrintable(lab_->error()));
    std::unique_ptr<QUdpSocket> socket;
    {
      // A socket belongs to the namespace it is created in, and interface names are looked up
      // there too. Binding and choosing eth0 therefore happen inside this scope, while sending
      // works from outside it.
      test::InsideNetns inside(forger);
      socket = std::make_unique<QUdpSocket>();
      QVERIFY(socket->bind(QHostAddress::AnyIPv4, 0));
      socket->setMulticastInterface(QNetworkInterface::interfaceFromName("eth0"));
    }
    const QHostAddress group("224.0.0.192");
    // Straight to the listener's port, not to the group.
    socket->writeDatagram("F10|" + QByteArray(40, 'e') + "|41284", QHostAddress(subnet + "1"), 41284);
    // Alpha's own fingerprint, as if it heard itself.
    socket->writeDatagram("F10|" + a.fingerprint().toUtf8() + "|41284", group, 41284);
    socket->writeDatagram("F10|" + QByteArray(40, 'f') + "|4128a", group, 41284);
    QVERIFY2(a.waitForLog("[UDP] Announcement from 10.200.0.9 with invalid TCP port 4128a"), qPrintable(a.failure()));
    QVERIFY(QTest::qWaitFor([&] { return a.errors().contains("Ignored datagram from 10.200.0.9 to 10.200.0.1"); }, 2000));
    // A hello wrongly started by one of these datagrams would need a moment to show up, so the
    // checks for absence wait first.
    QTest::qWait(300);
    QVERIFY(a.devices().empty());
    const QString log = a.log().join('\n');
    QVERIFY(!log.contains("TCP endpoint 10.200.0.9"));
    QVERIFY(!log.contains("HELLO"));
  }

 private:
  // Adds the host, starts an instance in it and returns once it is ready. The reference stays
  // valid while more nodes are added, since the vector holds pointers, and ends with cleanup.
  // Failures end the run through qFatal because QVERIFY returns without a value, which a function
  // returning a reference cannot do.
  test::NodeProcess& startNode(int host, const QStringList& arguments) {
    const QString netns = lab_->addHost(subnet + QString::number(host));
    hosts_[host] = netns;
    if (netns.isEmpty()) qFatal("cannot add a host: %s", qPrintable(lab_->error()));
    nodes_.push_back(std::make_unique<test::NodeProcess>(netns, arguments));
    auto& node = *nodes_.back();
    if (!node.waitReady()) qFatal("node did not start: %s", qPrintable(node.failure()));
    return node;
  }

  std::unique_ptr<test::NetnsLab> lab_;
  std::map<int, QString> hosts_;
  std::vector<std::unique_ptr<test::NodeProcess>> nodes_;
};

PELMORA_NETNS_TEST_MAIN(DiscoveryLanTest)
#include "tst_discovery_lan.moc"
