// MdnsService's own rules, over a DNS-SD client scripted by the test: names and
// attributes, the order of browse steps, retries on a fast-forwarded clock, and which
// addresses of a found peer are probed and what its answer changes.
#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "discovery/mdns/mdns_service.h"
#include "fake_dns_sd_client.h"

#include <QTest>

#include <tuple>

using namespace pelmora;
using namespace pelmora::test;
using namespace std::chrono_literals;

namespace {

using Hello = std::tuple<QString, int, std::optional<QString>>;

// The nearby-devices list as DNS-SD sees it; the test decides who answers a HELLO.
struct Peers {
  // Searched by byFingerprint only. A device answered through hello is not added here, so a test
  // that wants a known device must push it itself.
  std::vector<Device> devices;
  std::vector<Hello> hellos;
  // Left empty, every HELLO goes unanswered, which is how the tests about probe order make the
  // service walk through its whole candidate list.
  std::function<std::optional<Device>(const QString& ip, int port)> answer;
  // While set and not completed, it holds each HELLO open after it was recorded, so a test can act
  // in the middle of a verification.
  std::shared_ptr<Completion> gate;
  QStringList marked;
  // One entry per reported loss, as fingerprint, address and port.
  std::vector<std::tuple<QString, QString, int>> lost;

  // Ignores case and returns the first match. A missing or empty fingerprint matches nothing, so a
  // device stored with an empty one can't be found by accident.
  std::optional<Device> byFingerprint(const std::optional<QString>& fingerprint) const {
    if (!fingerprint || fingerprint->isEmpty()) return std::nullopt;
    for (const Device& device : devices) {
      if (device.fingerprint.toLower() == fingerprint->toLower()) return device;
    }
    return std::nullopt;
  }

  // Takes its arguments by value because the coroutine can outlive the caller's strings while it
  // is suspended at the gate.
  QCoro::Task<std::optional<Device>> hello(QString ip, int port, std::optional<QString> fingerprint) {
    // Recorded before the wait, so a test can count the HELLOs sent while the gate still holds
    // their answers back.
    hellos.emplace_back(ip, port, fingerprint);
    co_await waitFor(gate);
    // The answer is looked up only after the gate opens, and called with the address and port but
    // not the fingerprint that was asked for.
    co_return answer ? answer(ip, port) : std::nullopt;
  }
};

// Wires one MdnsService to the fake client, the scripted peers and a clock moved by hand. The
// callbacks capture this, so a Harness must stay where it was built.
struct Harness {
  NetworkLogService networkLog;
  // Not owned: the service takes the client over in the constructor, and this pointer is good only
  // while the service lives.
  FakeDnsSdClient* client = nullptr;
  QString deviceName = QStringLiteral("Desk");
  QString fingerprint = QStringLiteral("own-fp");
  QStringList localIps{QStringLiteral("192.168.1.20")};
  Peers peers;
  // Stands still until a test adds to it. Retry delays still pass in real time; this clock only
  // tells the service how long a browse has run.
  std::chrono::steady_clock::time_point now{};
  // Declared last so that it is destroyed first, while the log, the peers and the strings its
  // callbacks reach still exist.
  std::unique_ptr<MdnsService> service;

  Harness() {
    auto fake = std::make_unique<FakeDnsSdClient>();
    // The raw pointer has to be taken here, before the unique_ptr is moved into the service.
    client = fake.get();
    MdnsNearbyDevices nearby{
        [this](const std::optional<QString>& fp) { return peers.byFingerprint(fp); },
        [this](QString ip, int port, std::optional<QString> fp) { return peers.hello(ip, port, fp); },
        [this](const QString& fp) { peers.marked.append(fp); },
        [this](const QString& fp, const QString& ip, int port) { peers.lost.emplace_back(fp, ip, port); },
    };
    // Name, fingerprint and addresses are handed over as callbacks, so a test can change the
    // fields after construction and before it starts the service.
    MdnsService::Context context{networkLog, [this] { return deviceName; }, [this] { return fingerprint; },
                                 [this] { return localIps; }, nearby};
    // The retry unit is 20 ms, which keeps the whole series of 1, 2 and 4 units down to 140 ms of
    // real waiting.
    service = std::make_unique<MdnsService>(std::move(fake), context, MdnsTiming{20ms, [this] { return now; }});
  }

  QStringList lines() const {
    QStringList texts;
    for (const LogEntry& entry : networkLog.state()) texts.append(entry.log);
    return texts;
  }

  // Returns once the start has finished, so events raised on the returned browse reach a service
  // that is already listening.
  FakeBrowse* browsing() {
    QCoro::waitFor(service->startBrowse());
    return client->lastBrowse();
  }
};

// The defaults match what the tests expect in log lines and probes: the name Peer and port 41284.
// With no hosts, the addresses can come only from the "ip4" attribute.
DnsSdService peerService(std::map<QString, QString> txt, QStringList hosts = {}, int port = 41284,
                         const QString& name = QStringLiteral("Peer")) {
  return DnsSdService{name, MdnsService::serviceType, port, std::move(txt), std::move(hosts)};
}

Device deviceAt(const QString& ip, int port, const QString& fingerprint) {
  return Device{ip, port, fingerprint, QStringLiteral("Peer"), std::nullopt, DeviceType::linux};
}

}  // namespace

// Each test builds its own Harness, so only the captured log records are shared, and init empties
// those. A slot ending in _data supplies the rows for the slot of the same name, which Qt Test
// runs once per row.
class MdnsServiceTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before every test function and every data row, so the records never carry
  // over from one to the next.
  void init() {
    records_.clear();
    previousLevel_ = rootLogLevel();
    // Everything must be let through, because retryLines looks for records at the fine level.
    setRootLogLevel(LogLevel::all);
    // The call hands back the listener it replaces, which cleanup puts back. The new one captures
    // this test object, so it must not stay installed after the test.
    previous_ = setRootLogListener([this](const LogRecord& record) { records_.push_back(record); });
  }

  void cleanup() {
    setRootLogListener(previous_);
    setRootLogLevel(previousLevel_);
  }

  // --- advertising ---------------------------------------------------------------

  void advertisesNameAndAttributes_data() {
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QStringList>("localIps");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ip4");  // empty: no "ip4" key
    QTest::newRow("plain") << "Desk" << QStringList{"192.168.1.20", "10.0.0.2"} << "Desk"
                           << "192.168.1.20,10.0.0.2";
    // A name of nothing but spaces falls back to the product name. The next row shows that a name
    // with other characters keeps its padding.
    QTest::newRow("blank name") << "   " << QStringList{"10.0.0.2"} << "Pelmora" << "10.0.0.2";
    QTest::newRow("padded name kept") << "  Desk  " << QStringList{"10.0.0.2"} << "  Desk  " << "10.0.0.2";
    QTest::newRow("no address") << "Desk" << QStringList{} << "Desk" << "";
    // An IPv6 address alone gives the same result as no address at all: the key is left out.
    QTest::newRow("no IPv4 address") << "Desk" << QStringList{"fe80::1"} << "Desk" << "";
    // Seventy one-byte letters are cut to 63, the longest a DNS label can be.
    QTest::newRow("long name") << QString(70, 'x') << QStringList{"10.0.0.2"} << QString(63, 'x') << "10.0.0.2";
  }

  void advertisesNameAndAttributes() {
    QFETCH(QString, deviceName);
    QFETCH(QStringList, localIps);
    QFETCH(QString, name);
    QFETCH(QString, ip4);
    Harness h;
    // Both must be set before startAdvertising, since the request checked below is built from
    // them.
    h.deviceName = deviceName;
    h.localIps = localIps;
    QCoro::waitFor(h.service->startAdvertising(41284));

    QVERIFY(h.service->isAdvertising());
    const auto& request = h.client->lastAdvertisement()->request();
    QCOMPARE(request.name, name);
    QCOMPARE(request.type, QStringLiteral("_darova-pelmora._tcp"));
    QCOMPARE(request.port, 41284);
    // The maps are compared whole, so an extra attribute would fail the test as surely as a
    // missing one.
    std::map<QString, QString> txt{{"v", "F10"}, {"fp", "own-fp"}};
    if (!ip4.isEmpty()) txt["ip4"] = ip4;
    QCOMPARE(request.txt, txt);
    QCOMPARE(h.lines(),
             QStringList{QStringLiteral("[mDNS] Advertising \"%1\" on _darova-pelmora._tcp port 41284").arg(name)});
  }

  void cutsInstanceNameAtCharacterBoundary_data() {
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QString>("expected");
    // 63 bytes is the limit itself, so nothing is cut.
    QTest::newRow("63 bytes stay") << QString(63, 'a') << QString(63, 'a');
    // Two-byte letters: 31 of them are 62 bytes, a 32nd would make 64.
    QTest::newRow("two-byte letters") << QString(40, QChar(0xE4)) << QString(31, QChar(0xE4));
    // One emoji is 4 bytes in UTF-8: fifteen make 60 and a sixteenth would make 64. It is also two
    // QChars, so a cut that counted QChars could split the pair.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("four-byte emoji") << emoji.repeated(20) << emoji.repeated(15);
    // "e" and a combining acute (1 + 2 bytes): the cut falls between letters, not
    // between a letter and its accent.
    const QString accented = QStringLiteral("e\u0301");
    // Each accented letter takes 3 bytes, so exactly 21 of them fill the 63 bytes.
    QTest::newRow("accents stay on their letter") << accented.repeated(30) << accented.repeated(21);
    QTest::newRow("blank") << "\t " << "Pelmora";
  }

  void cutsInstanceNameAtCharacterBoundary() {
    QFETCH(QString, deviceName);
    QFETCH(QString, expected);
    const QString name = MdnsService::instanceNameFor(deviceName);
    QCOMPARE(name, expected);
    // Measured in UTF-8 bytes, because that is what DNS counts; the number of QChars would be
    // smaller for anything outside ASCII.
    QVERIFY(name.toUtf8().size() <= 63);
  }

  void ipv4AttributeKeepsTheLeadingRunWithin251_data() {
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("expected");
    // Fifteen addresses of 15 characters take 15 * 16 - 1 = 239 characters.
    QStringList fifteen;
    for (int i = 100; i < 115; ++i) fifteen.append(QStringLiteral("192.168.100.%1").arg(i));
    const QString first15 = fifteen.join(',');
    // Another comma and 15 characters would give 239 + 1 + 15 = 255, so the sixteenth address is
    // left out.
    QTest::newRow("a 16th long one would pass 251") << (fifteen + QStringList{"192.168.100.115"}) << first15;
    // 239 + 1 + 11 = 251 exactly; anything after that is out.
    QTest::newRow("up to exactly 251") << (fifteen + QStringList{"10.10.10.10", "1.2.3.4"})
                                       << first15 + QStringLiteral(",10.10.10.10");
    QTest::newRow("no later address that would still fit")
        << (fifteen + QStringList{"192.168.100.115", "1.2.3.4"}) << first15;
    QTest::newRow("only literals, in order")
        << QStringList{"fe80::1", "10.0.0.2", "host", "1.2.3", "172.16.0.9"} << "10.0.0.2,172.16.0.9";
    QTest::newRow("none") << QStringList{"fe80::1"} << QString();
  }

  void ipv4AttributeKeepsTheLeadingRunWithin251() {
    QFETCH(QStringList, addresses);
    QFETCH(QString, expected);
    const auto joined = MdnsService::joinIpv4Attribute(addresses);
    QCOMPARE(joined.value_or(QString()), expected);
    // value_or above turns a missing value into an empty string, so this check is what tells them
    // apart: with no usable address the result must be nullopt, not "".
    QCOMPARE(joined.has_value(), !expected.isEmpty());
    if (joined) QVERIFY(joined->size() <= 251);
  }

  void concurrentStartsShareOneAdvertisement() {
    Harness h;
    // Holds the advertisement short of ready, so the second start arrives while the first is still
    // under way.
    h.client->readyGate = std::make_shared<Completion>();
    auto first = h.service->startAdvertising(41284);
    auto second = h.service->startAdvertising(41284);
    QVERIFY(!first.isReady());
    QVERIFY(!second.isReady());
    h.client->readyGate->complete();
    QCoro::waitFor(first);
    QCoro::waitFor(second);
    QCoro::waitFor(h.service->startAdvertising(41284));  // advertising already: nothing
    QCOMPARE(h.client->advertisements.size(), std::size_t(1));
    // Counting objects alone would miss a second start on the same advertisement, so the starts
    // are counted too.
    QCOMPARE(h.client->lastAdvertisement()->starts, 1);
  }

  void stopWaitsForTheStartAndNamesTheService() {
    Harness h;
    QCoro::waitFor(h.service->stopAdvertising());  // nothing to stop: no line
    QVERIFY(h.lines().isEmpty());

    h.client->readyGate = std::make_shared<Completion>();
    auto start = h.service->startAdvertising(41284);
    // Called while the start is still held at the gate. The stop must wait for it, or the
    // advertisement would come up after it was told to stop.
    auto stop = h.service->stopAdvertising();
    QVERIFY(!stop.isReady());
    h.client->readyGate->complete();
    QCoro::waitFor(stop);
    QVERIFY(!h.service->isAdvertising());
    // The start is seen through to its own line before the stop takes effect, so the log holds
    // both lines in that order.
    QCOMPARE(h.lines(), (QStringList{"[mDNS] Advertising \"Desk\" on _darova-pelmora._tcp port 41284",
                                     "[mDNS] Stopped advertising \"Desk\""}));
    QTRY_VERIFY(h.client->advertisements.front().isNull());  // released
  }

  void failedAdvertiseLeavesNoneAndTheNextStartTriesAgain() {
    Harness h;
    // Fails a single attempt: the second start below succeeds without the test resetting it.
    h.client->failNextReady = QStringLiteral("no daemon");
    QCoro::waitFor(h.service->startAdvertising(41284));
    QVERIFY(!h.service->isAdvertising());
    QCOMPARE(h.lines(), QStringList{"[mDNS] Advertise failed: no daemon"});
    QVERIFY(hasWarning("Failed to advertise mDNS service", "no daemon"));

    QCoro::waitFor(h.service->startAdvertising(41284));
    QVERIFY(h.service->isAdvertising());
    // The retry opens a new advertisement instead of reusing the one that failed.
    QCOMPARE(h.client->advertisements.size(), std::size_t(2));
  }

  void reportsRenamesAndStopsOnAStreamFailure() {
    Harness h;
    QCoro::waitFor(h.service->startAdvertising(41284));
    FakeAdvertisement* advertisement = h.client->lastAdvertisement();
    // A name conflict is only logged. The service keeps advertising, and the client supplies the
    // new name.
    advertisement->raise(DnsSdAdvertiseEvent::Kind::nameExists, QStringLiteral("Desk"));
    advertisement->rename(QStringLiteral("Desk #2"));
    advertisement->raise(DnsSdAdvertiseEvent::Kind::published, QStringLiteral("Desk #2"));
    QCOMPARE(h.service->advertisedName(), std::optional<QString>("Desk #2"));

    // The service ends the advertisement by itself here; the test never calls stopAdvertising.
    // That happens asynchronously, hence the QTRY on the next line.
    advertisement->fail(QStringLiteral("daemon said no"));
    QTRY_VERIFY(!h.service->isAdvertising());
    QCOMPARE(advertisement->stops, 1);
    QVERIFY(hasWarning("mDNS advertise stream failed", "daemon said no"));
    // The last line carries the name in use at the end, "Desk #2", not the one first asked for.
    QCOMPARE(h.lines(), (QStringList{"[mDNS] Advertising \"Desk\" on _darova-pelmora._tcp port 41284",
                                     "[mDNS] Advertise name already exists: Desk",
                                     "[mDNS] Advertising \"Desk #2\" on _darova-pelmora._tcp port 41284",
                                     "[mDNS] Advertise failed: daemon said no",
                                     "[mDNS] Stopped advertising \"Desk #2\""}));
  }

  void announcesOnlyWhatWentOut() {
    Harness h;
    h.client->publish = false;  // no daemon yet: the advertisement waits
    QCoro::waitFor(h.service->startAdvertising(41284));
    // Advertising counts as on once the start has finished, even though nothing was published.
    // Only the log line waits for the published event.
    QVERIFY(h.service->isAdvertising());
    QVERIFY(h.lines().isEmpty());
    h.client->lastAdvertisement()->raise(DnsSdAdvertiseEvent::Kind::published, QStringLiteral("Desk"));
    QCOMPARE(h.lines(), QStringList{"[mDNS] Advertising \"Desk\" on _darova-pelmora._tcp port 41284"});
  }

  // --- browse steps and retries ------------------------------------------------------

  void browseStepsRunInOrderAndAStopVoidsEarlierStarts() {
    Harness h;
    // Keeps the first start unfinished so that the three calls after it have to queue up behind
    // it.
    h.client->readyGate = std::make_shared<Completion>();
    auto running = h.service->startBrowse();
    auto duplicate = h.service->startBrowse();
    auto stop = h.service->stopBrowse();
    auto restart = h.service->startBrowse();
    QVERIFY(!restart.isReady());
    h.client->readyGate->complete();
    // Waiting for the last call is enough: the steps run in order, so the three before it must
    // have finished, which the next check confirms.
    QCoro::waitFor(restart);
    QVERIFY(running.isReady() && duplicate.isReady() && stop.isReady());

    // The first start runs, the duplicate finds it running, the stop ends it and only
    // the start after the stop opens a new browse.
    QCOMPARE(h.client->browses.size(), std::size_t(2));
    QVERIFY(h.service->isBrowsing());
    QCOMPARE(h.lines(), (QStringList{"[mDNS] Browsing _darova-pelmora._tcp",
                                     "[mDNS] Stopped browsing _darova-pelmora._tcp",
                                     "[mDNS] Browsing _darova-pelmora._tcp"}));
  }

  void failedStartsAreRetriedAfter1_2_4UnitsThenGivenUp() {
    Harness h;
    // Stays in force until it is reset, so every retry fails as well.
    h.client->failBrowseStart = QStringLiteral("no browser");
    QCoro::waitFor(h.service->startBrowse());
    // One first attempt and three retries make four browses.
    QTRY_COMPARE(h.client->browses.size(), std::size_t(4));
    const QString giveUp = QStringLiteral("[mDNS] Browse recovery stopped after 3 retries; refresh to retry");
    QTRY_VERIFY(h.lines().contains(giveUp));
    // The delay doubles from the 20 ms unit: 20, 40, then 80 ms.
    QCOMPARE(retryLines(), (QStringList{"mDNS browse retry 1 in 20 ms", "mDNS browse retry 2 in 40 ms",
                                        "mDNS browse retry 3 in 80 ms"}));
    QCOMPARE(h.lines().count(QStringLiteral("[mDNS] Browse failed: no browser")), 4);
    QVERIFY(hasWarning("Failed to start mDNS browse", "no browser"));
    // A fourth retry would be due after 160 ms if the doubling went on, so 200 ms is long enough
    // to show that none comes.
    QTest::qWait(200);
    QCOMPARE(h.client->browses.size(), std::size_t(4));  // down until asked again
    QVERIFY(!h.service->isBrowsing());

    h.client->failBrowseStart.reset();
    QCoro::waitFor(h.service->startBrowse());
    QVERIFY(h.service->isBrowsing());
  }

  void streamErrorsRetryAndALongRunEarnsFreshRetries() {
    Harness h;
    // Moves the clock on by the given run and then breaks the current browse. It returns the
    // number of browses from before the failure, so the caller can wait for exactly one more.
    const auto failAfter = [&h](std::chrono::seconds ran) {
      const std::size_t browses = h.client->browses.size();
      h.now += ran;
      h.client->lastBrowse()->fail(QStringLiteral("browseError"), QStringLiteral("bus hiccup"));
      return browses;
    };
    QCoro::waitFor(h.service->startBrowse());
    // Three failures 30 s into a browse: retries after 1, 2 and 4 units, then none.
    for (int retry = 1; retry <= 3; ++retry) {
      const std::size_t before = failAfter(30s);
      QTRY_COMPARE(h.client->browses.size(), before + 1);
      // The new browse must be up before the next failure is raised on it, or its run would not be
      // counted from its own start.
      QTRY_VERIFY(h.service->isBrowsing());
    }
    // By now the clock has moved 120 s in all, yet no fresh retries are earned: what counts is how
    // long a single browse ran, not their sum.
    failAfter(30s);
    QTRY_VERIFY(h.lines().contains("[mDNS] Browse recovery stopped after 3 retries; refresh to retry"));
    QVERIFY(!h.service->isBrowsing());
    QCOMPARE(retryLines(), (QStringList{"mDNS browse retry 1 in 20 ms", "mDNS browse retry 2 in 40 ms",
                                        "mDNS browse retry 3 in 80 ms"}));
    QVERIFY(hasWarning("mDNS browse stream failed", "bus hiccup"));

    // Asked again; one failure early in the browse, then one after 90 s: that browse
    // ran long enough to start over with a retry after one unit.
    records_.clear();
    // Starting by request also clears the count: the next failure is logged as retry 1 although
    // the three retries before were used up.
    QCoro::waitFor(h.service->startBrowse());
    std::size_t before = failAfter(30s);
    QTRY_COMPARE(h.client->browses.size(), before + 1);
    QTRY_VERIFY(h.service->isBrowsing());
    before = failAfter(90s);
    QTRY_COMPARE(h.client->browses.size(), before + 1);
    // Without the long run the second line would read "retry 2 in 40 ms".
    QCOMPARE(retryLines(), (QStringList{"mDNS browse retry 1 in 20 ms", "mDNS browse retry 1 in 20 ms"}));
  }

  void stopCancelsAPendingRetry() {
    Harness h;
    h.client->failBrowseStart = QStringLiteral("no browser");
    QCoro::waitFor(h.service->startBrowse());
    // Comes while the first retry is still waiting out its 20 ms.
    QCoro::waitFor(h.service->stopBrowse());
    // Five times the first delay, so a retry that had survived the stop would have opened a second
    // browse by now.
    QTest::qWait(100);
    QCOMPARE(h.client->browses.size(), std::size_t(1));
  }

  void aResolveFailureOnTheStreamKeepsTheBrowse() {
    Harness h;
    FakeBrowse* browse = h.browsing();
    // This comes as a stream error, the same way as one that ends the browse. Only its code and
    // text mark it as one service that couldn't be resolved.
    browse->fail(QStringLiteral("discoveryError"), QStringLiteral("Failed to resolve service Peer: Timeout reached"));
    QVERIFY(hasWarning("mDNS service resolution failed", "Failed to resolve service Peer: Timeout reached"));
    QVERIFY(h.lines().contains("[mDNS] Resolve failed: Failed to resolve service Peer: Timeout reached"));
    // Longer than the 20 ms a first retry would take, so a restart would show up in the checks
    // below.
    QTest::qWait(50);
    QVERIFY(h.service->isBrowsing());
    QCOMPARE(browse->stops, 0);
  }

  void recognisesResolveFailures_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("resolveFailure");
    // Both the code and the message must fit. The last two rows each break one of them: a
    // discovery error with another text, and a resolve text under the browse code.
    QTest::newRow("named failure") << "discoveryError" << "discoveryTxtResolveFailed" << true;
    QTest::newRow("our resolver's text") << "discoveryError" << "Failed to resolve service Peer: x" << true;
    QTest::newRow("lost before resolved")
        << "discoveryError" << "Cannot resolve a service that was not found: Peer" << true;
    QTest::newRow("callback registration")
        << "discoveryError" << "Failed to register service info callback (error -65540)" << true;
    QTest::newRow("other discovery error") << "discoveryError" << "Daemon gone" << false;
    QTest::newRow("browse code") << "browseError" << "discoveryServiceResolveFailed" << false;
  }

  void recognisesResolveFailures() {
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(bool, resolveFailure);
    QCOMPARE(MdnsService::isResolveFailure(DnsSdError(code, message)), resolveFailure);
    // Any other exception type is refused, even when its text would match, because it carries no
    // DNS-SD code.
    QVERIFY(!MdnsService::isResolveFailure(std::runtime_error("discoveryServiceResolveFailed")));
  }

  // --- found services ---------------------------------------------------------------

  void resolvesWhatItFindsAndReportsResolveFailures() {
    Harness h;
    FakeBrowse* browse = h.browsing();
    browse->raise(DnsSdBrowseEvent::Kind::found, peerService({}));
    // A failed resolve may come without a service. It must not be dereferenced, and is logged as
    // "null".
    browse->raise(DnsSdBrowseEvent::Kind::resolveFailed, std::nullopt);
    browse->raise(DnsSdBrowseEvent::Kind::resolveFailed, peerService({}));
    // Only the found event asks for a resolve; the failures raised after it don't ask again.
    QCOMPARE(browse->resolved, std::vector<QString>{"Peer"});
    QVERIFY(h.lines().contains("[mDNS] Resolve failed for null"));
    QVERIFY(h.lines().contains("[mDNS] Resolve failed for Peer"));

    // Events of a browse that was stopped change nothing.
    QCoro::waitFor(h.service->stopBrowse());
    browse->raise(DnsSdBrowseEvent::Kind::found, peerService({}, {}, 41284, "Late"));
    QCOMPARE(browse->resolved, std::vector<QString>{"Peer"});
  }

  void probesCandidatesInOrderOfPromise_data() {
    QTest::addColumn<QString>("ip4");
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<QStringList>("localIps");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("blanks, empty pieces and duplicates drop out")
        << " 10.0.0.5 , ,192.168.1.9," << QStringList{"192.168.1.9"} << QStringList{"192.168.1.20"}
        << QStringList{"192.168.1.9", "10.0.0.5"};
    QTest::newRow("the first local network ranks highest")
        << "192.168.1.9,10.0.0.9" << QStringList{} << QStringList{"10.0.0.2", "192.168.1.20"}
        << QStringList{"10.0.0.9", "192.168.1.9"};
    QTest::newRow("a /16 below a /24") << "192.168.7.7,192.168.1.7" << QStringList{} << QStringList{"192.168.1.20"}
                                       << QStringList{"192.168.1.7", "192.168.7.7"};
    QTest::newRow("link-local above public, equal scores keep their order")
        << "8.8.8.8,169.254.3.4,1.1.1.1" << QStringList{} << QStringList{}
        << QStringList{"169.254.3.4", "8.8.8.8", "1.1.1.1"};
    // Covers 0.x, loopback, multicast, the reserved range from 240 up and broadcast. The host list
    // is filtered as well, not just the attribute.
    QTest::newRow("addresses that reach no peer are never probed")
        << "0.1.2.3,127.0.0.1,224.0.0.251,239.1.1.1,240.0.0.1,255.255.255.255,10.1.1.1"
        << QStringList{"127.0.0.1"} << QStringList{} << QStringList{"10.1.1.1"};
    QTest::newRow("only dotted-quad literals")
        << "peer.local,fe80::1,10.1.1.01,10.1.1,10.1.1.2" << QStringList{"fe80::2"} << QStringList{}
        << QStringList{"10.1.1.2"};
    QStringList twenty;
    for (int i = 1; i <= 20; ++i) twenty.append(QStringLiteral("10.9.0.%1").arg(i));
    QTest::newRow("at most 16") << twenty.join(',') << QStringList{} << QStringList{} << twenty.mid(0, 16);
  }

  void probesCandidatesInOrderOfPromise() {
    QFETCH(QString, ip4);
    QFETCH(QStringList, hosts);
    QFETCH(QStringList, localIps);
    QFETCH(QStringList, expected);
    Harness h;
    h.localIps = localIps;
    FakeBrowse* browse = h.browsing();
    browse->raise(DnsSdBrowseEvent::Kind::resolved, peerService({{"fp", "peer-fp"}, {"ip4", ip4}}, hosts));
    // No answer is set, so each HELLO fails and the service moves on to the next candidate until
    // the list is used up.
    QTRY_COMPARE(h.peers.hellos.size(), std::size_t(expected.size()));
    QStringList probed;
    for (const auto& [ip, port, fingerprint] : h.peers.hellos) {
      probed.append(ip);
      QCOMPARE(port, 41284);
      QCOMPARE(fingerprint, std::optional<QString>("peer-fp"));
    }
    QCOMPARE(probed, expected);
    QTRY_VERIFY(h.lines().contains(
        QStringLiteral("[mDNS] Could not verify any endpoint for Peer in %1").arg(expected.join(','))));
    QVERIFY(h.service->endpointsByName().empty());
  }

  void probesNothingWithoutAUsableAddress() {
    Harness h;
    FakeBrowse* browse = h.browsing();
    browse->raise(DnsSdBrowseEvent::Kind::resolved, peerService({{"fp", "peer-fp"}, {"ip4", "127.0.0.1"}}));
    // Nothing signals that a probe was not sent, so the test gives the event loop some time before
    // it checks.
    QTest::qWait(20);
    QVERIFY(h.peers.hellos.empty());
    // Having no candidate is silent: there isn't even a "Could not verify" line, which is kept for
    // addresses that were tried.
    QCOMPARE(h.lines(), QStringList{"[mDNS] Browsing _darova-pelmora._tcp"});
  }

  void probesOnlyPeersOfOurProtocol_data() {
    QTest::addColumn<std::optional<QString>>("fingerprint");
    QTest::addColumn<std::optional<QString>>("version");
    QTest::addColumn<bool>("probed");
    QTest::newRow("our own advertisement") << std::optional<QString>("own-fp") << std::optional<QString>("F10") << false;
    // Our own advertisement is recognised by the exact spelling, so the same letters in another
    // case count as a peer.
    QTest::newRow("own fingerprint in other case")
        << std::optional<QString>("OWN-FP") << std::optional<QString>("F10") << true;
    // The rows accept F9 although we send F10, and refuse G1: the leading letter decides, not the
    // number. A missing or empty version is let through.
    QTest::newRow("another protocol") << std::optional<QString>("peer-fp") << std::optional<QString>("G1") << false;
    QTest::newRow("no version") << std::optional<QString>("peer-fp") << std::optional<QString>() << true;
    QTest::newRow("empty version") << std::optional<QString>("peer-fp") << std::optional<QString>("") << true;
    QTest::newRow("older F version") << std::optional<QString>("peer-fp") << std::optional<QString>("F9") << true;
    QTest::newRow("no fingerprint") << std::optional<QString>() << std::optional<QString>("F10") << true;
  }

  void probesOnlyPeersOfOurProtocol() {
    QFETCH(std::optional<QString>, fingerprint);
    QFETCH(std::optional<QString>, version);
    QFETCH(bool, probed);
    Harness h;
    FakeBrowse* browse = h.browsing();
    std::map<QString, QString> txt{{"ip4", "10.0.0.5"}};
    if (fingerprint) txt["fp"] = *fingerprint;
    if (version) txt["v"] = *version;
    browse->raise(DnsSdBrowseEvent::Kind::resolved, peerService(txt));
    QTest::qWait(20);
    QCOMPARE(h.peers.hellos.size(), std::size_t(probed ? 1 : 0));
    // A peer that advertised no fingerprint is greeted without one, not with an empty string.
    if (probed) QCOMPARE(std::get<2>(h.peers.hellos.front()), fingerprint);
  }

  void remembersTheVerifiedEndpointAndReportsItsLoss() {
    Harness h;
    // Only the second address answers, and with another port and another spelling of the
    // fingerprint than advertised, to show which of them is kept.
    h.peers.answer = [](const QString& ip, int) -> std::optional<Device> {
      if (ip != "10.0.0.6") return std::nullopt;
      return deviceAt(ip, 41300, "PEER-FP");
    };
    FakeBrowse* browse = h.browsing();
    browse->raise(DnsSdBrowseEvent::Kind::resolved, peerService({{"fp", "peer-fp"}, {"ip4", "10.0.0.5,10.0.0.6"}}));
    QTRY_COMPARE(h.peers.marked, QStringList{"peer-fp"});
    QCOMPARE(h.peers.hellos.size(), std::size_t(2));
    // The port is the one the peer reported, 41300 and not 41284, while the fingerprint keeps its
    // advertised spelling.
    const std::map<QString, MdnsEndpoint> endpoints{{"Peer", MdnsEndpoint{"10.0.0.6", 41300, "peer-fp"}}};
    QCOMPARE(h.service->endpointsByName(), endpoints);

    browse->raise(DnsSdBrowseEvent::Kind::lost, peerService({}, {}, 0, "Stranger"));  // never verified: silent
    // This event carries no fingerprint or address and still has port 41284. The loss report is
    // filled from the endpoint remembered under the name.
    browse->raise(DnsSdBrowseEvent::Kind::lost, peerService({}));
    QCOMPARE(h.peers.lost, (std::vector<std::tuple<QString, QString, int>>{{"peer-fp", "10.0.0.6", 41300}}));
    QVERIFY(h.service->endpointsByName().empty());
    QCOMPARE(h.lines(), (QStringList{"[mDNS] Browsing _darova-pelmora._tcp",
                                     "[mDNS] Peer advertised port 41284, but reported 41300",
                                     "[mDNS] Verified Peer at 10.0.0.6:41300",
                                     "[mDNS] Lost Peer at 10.0.0.6"}));
  }

  void aPeerWithoutFingerprintIsKeptUnderTheOneItAnswered() {
    Harness h;
    h.peers.answer = [](const QString& ip, int port) -> std::optional<Device> { return deviceAt(ip, port, "answered-fp"); };
    FakeBrowse* browse = h.browsing();
    // No attributes at all: the address comes from the resolved hosts alone.
    browse->raise(DnsSdBrowseEvent::Kind::resolved, peerService({}, {"10.0.0.5"}));
    QTRY_COMPARE(h.peers.marked, QStringList{"answered-fp"});
    QCOMPARE(h.service->endpointsByName().at("Peer").fingerprint, QStringLiteral("answered-fp"));
  }

  void aKnownDeviceAtOneOfTheAddressesNeedsNoHello() {
    Harness h;
    // Address and port both match the advertisement and the fingerprint differs only in case, so
    // the entry is used as it stands and marked without a probe.
    h.peers.devices.push_back(deviceAt("10.0.0.6", 41284, "PEER-FP"));
    FakeBrowse* browse = h.browsing();
    browse->raise(DnsSdBrowseEvent::Kind::resolved, peerService({{"fp", "peer-fp"}, {"ip4", "10.0.0.5,10.0.0.6"}}));
    QTRY_COMPARE(h.peers.marked, QStringList{"peer-fp"});
    QVERIFY(h.peers.hellos.empty());
    QVERIFY(h.lines().contains("[mDNS] Using known endpoint Peer at 10.0.0.6:41284"));
  }

  void aKnownDeviceOnAnotherPortIsProbedFirstAtItsAddress() {
    Harness h;
    h.peers.devices.push_back(deviceAt("10.0.0.6", 41300, "peer-fp"));
    FakeBrowse* browse = h.browsing();
    browse->raise(DnsSdBrowseEvent::Kind::resolved, peerService({{"fp", "peer-fp"}, {"ip4", "192.168.1.5,10.0.0.6"}}));
    QTRY_COMPARE(h.peers.hellos.size(), std::size_t(2));
    QCOMPARE(std::get<0>(h.peers.hellos.front()), QStringLiteral("10.0.0.6"));
  }

  void resolutionsOfOnePeerShareOneVerification() {
    Harness h;
    // Keeps the first verification open while the other two resolutions arrive.
    h.peers.gate = std::make_shared<Completion>();
    h.peers.answer = [](const QString& ip, int port) -> std::optional<Device> { return deviceAt(ip, port, "peer-fp"); };
    FakeBrowse* browse = h.browsing();
    const auto service = peerService({{"fp", "peer-fp"}, {"ip4", "10.0.0.5"}});
    browse->raise(DnsSdBrowseEvent::Kind::resolved, service);
    browse->raise(DnsSdBrowseEvent::Kind::resolved, service);
    // The same fingerprint in another case is the same peer.
    browse->raise(DnsSdBrowseEvent::Kind::resolved, peerService({{"fp", "PEER-FP"}, {"ip4", "10.0.0.5"}}));
    QCOMPARE(h.peers.hellos.size(), std::size_t(1));
    h.peers.gate->complete();
    QTRY_COMPARE(h.peers.marked, QStringList{"peer-fp"});
    // Leaves time for a second HELLO that might have been queued behind the first, so the count
    // below would catch it.
    QTest::qWait(20);
    QCOMPARE(h.peers.hellos.size(), std::size_t(1));

    // Once it ended, a new resolution verifies again.
    browse->raise(DnsSdBrowseEvent::Kind::resolved, service);
    QTRY_COMPARE(h.peers.marked.size(), 2);
  }

  void aStopDropsTheVerificationUnderWay() {
    Harness h;
    h.peers.gate = std::make_shared<Completion>();
    h.peers.answer = [](const QString& ip, int port) -> std::optional<Device> { return deviceAt(ip, port, "peer-fp"); };
    FakeBrowse* browse = h.browsing();
    // Two addresses, so the test can show both that the pending answer is dropped and that the
    // second address is never tried.
    browse->raise(DnsSdBrowseEvent::Kind::resolved, peerService({{"fp", "peer-fp"}, {"ip4", "10.0.0.5,10.0.0.6"}}));
    QCOMPARE(h.peers.hellos.size(), std::size_t(1));
    QCoro::waitFor(h.service->stopBrowse());
    // The held HELLO now succeeds, but only after the stop, so it must neither mark the peer nor
    // store an endpoint.
    h.peers.gate->complete();
    QTest::qWait(20);
    QVERIFY(h.peers.marked.isEmpty());
    QCOMPARE(h.peers.hellos.size(), std::size_t(1));
    QVERIFY(h.service->endpointsByName().empty());
  }

 private:
  // Level, logger name, message and error must all match exactly within one record.
  bool hasWarning(const QString& message, const QString& error) const {
    for (const LogRecord& record : records_) {
      if (record.level == LogLevel::warning && record.loggerName == "Mdns" && record.message == message &&
          record.error == error) {
        return true;
      }
    }
    return false;
  }

  // Returns the retry messages in the order they were logged, so comparing the list checks the
  // count, the numbering and the delays together.
  QStringList retryLines() const {
    QStringList lines;
    for (const LogRecord& record : records_) {
      if (record.level == LogLevel::fine && record.message.startsWith("mDNS browse retry")) lines.append(record.message);
    }
    return lines;
  }

  // Filled by the root listener installed in init, so it holds records from every logger; the
  // helpers above pick out what they need.
  std::vector<LogRecord> records_;
  LogListener previous_;
  LogLevel previousLevel_ = LogLevel::info;
};

// Runs with a QCoreApplication and no display. The event loop it provides is what the QTRY checks
// and qWait depend on. The moc include has to follow because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(MdnsServiceTest)
#include "tst_mdns_service.moc"
