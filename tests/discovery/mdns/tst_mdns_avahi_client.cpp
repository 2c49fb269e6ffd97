// The Avahi client against a real avahi-daemon on a private bus and host: one event per
// service name whatever the number of interfaces, addresses merged on resolve, names
// taken twice, and a daemon that goes away and comes back.
#include "avahi_lab.h"
#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "discovery/mdns/avahi_dns_sd_client.h"
#include "discovery/mdns/mdns_service.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QTest>

using namespace pelmora;
using namespace pelmora::test;

namespace {

const QString type = QStringLiteral("_darova-pelmora._tcp");
// A second interface beside loopback, so that every service shows up twice to Avahi.
const QString labAddress = QStringLiteral("10.71.0.1");

// Empty text on success, otherwise the command with its error output. A command that fails to
// start or exceeds 10 seconds counts as failed too.
QString ip(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("ip"), arguments);
  if (!process.waitForFinished(10000) || process.exitCode() != 0) {
    return QStringLiteral("ip %1: %2").arg(arguments.join(' '), QString::fromLocal8Bit(process.readAllStandardError()));
  }
  return {};
}

// What one browse reported, in order.
struct BrowseLog {
  std::vector<DnsSdBrowseEvent> events;
  std::vector<QString> failures;

  // The connections capture `this`, so a log must stay where it was built. Create it before
  // start(), or early events are missed.
  explicit BrowseLog(DnsSdBrowse& browse) {
    QObject::connect(&browse, &DnsSdBrowse::event, &browse, [this](const DnsSdBrowseEvent& event) { events.push_back(event); });
    QObject::connect(&browse, &DnsSdBrowse::failed, &browse,
                     [this](const DnsSdError& error) { failures.push_back(error.message()); });
  }

  // Events that carry no service are left out of the count.
  int count(DnsSdBrowseEvent::Kind kind, const QString& name) const {
    return int(std::count_if(events.begin(), events.end(), [&](const DnsSdBrowseEvent& event) {
      return event.kind == kind && event.service && event.service->name == name;
    }));
  }

  // Returns the first match, so addresses that arrived only in a later event would be missing from
  // the result.
  std::optional<DnsSdService> resolved(const QString& name) const {
    for (const auto& event : events) {
      if (event.kind == DnsSdBrowseEvent::Kind::resolved && event.service && event.service->name == name) {
        return event.service;
      }
    }
    return std::nullopt;
  }
};

// The resolve test compares against this port and these attributes, so change them together.
DnsSdAdvertisementRequest request(const QString& name, const QString& fingerprint) {
  return {name, type, 41284, {{"v", "F10"}, {"fp", fingerprint}, {"ip4", labAddress}}};
}

}  // namespace

class MdnsAvahiClientTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The bridge must exist before it can take an address. All of this precedes startDaemon, so
    // the daemon finds both interfaces when it starts.
    for (const QStringList& step : {QStringList{"link", "add", "lab0", "type", "bridge"},
                                    QStringList{"addr", "add", labAddress + "/24", "dev", "lab0"},
                                    QStringList{"link", "set", "lab0", "multicast", "on"},
                                    QStringList{"link", "set", "lab0", "up"}}) {
      const QString failure = ip(step);
      QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    QString failure = lab_.startBus();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = lab_.startDaemon();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The listener captures `this`, so cleanupTestCase puts the previous one back before the test
    // object goes away.
    previous_ = setRootLogListener([this](const LogRecord& record) { records_.push_back(record); });
  }

  void cleanupTestCase() { setRootLogListener(previous_); }

  // Qt Test runs this before each test, so the warning counts below start from zero every time.
  void init() { records_.clear(); }

  void aServiceIsFoundOnceAndResolvedOnAllItsInterfaces() {
    NetworkLogService networkLog;
    AvahiDnsSdClient publisher(networkLog);
    AvahiDnsSdClient browser(networkLog);
    auto advertisement = publisher.createAdvertisement(request("Lab Service", "abc123"));
    QCoro::waitFor(advertisement->ready());
    QCoro::waitFor(advertisement->start());
    QVERIFY(advertisement->isPublished());

    auto browse = browser.createBrowse(type);
    BrowseLog seen(*browse);
    QCoro::waitFor(browse->ready());
    QCoro::waitFor(browse->start());
    QTRY_COMPARE_WITH_TIMEOUT(seen.count(DnsSdBrowseEvent::Kind::found, "Lab Service"), 1, 10000);

    // Only name and type are given; port, attributes and addresses are empty, so the values
    // compared below must come from resolving.
    QCoro::waitFor(browse->resolve(DnsSdService{"Lab Service", type, 0, {}, {}}));
    QTRY_VERIFY_WITH_TIMEOUT(seen.resolved("Lab Service").has_value(), 10000);
    const DnsSdService service = *seen.resolved("Lab Service");
    QCOMPARE(service.port, 41284);
    QCOMPARE(service.txt, (std::map<QString, QString>{{"v", "F10"}, {"fp", "abc123"}, {"ip4", labAddress}}));
    // The instance on loopback and the one on the lab link each add their address.
    QCOMPARE(QSet<QString>(service.hostAddresses.begin(), service.hostAddresses.end()),
             (QSet<QString>{"127.0.0.1", labAddress}));

    // Withdrawing one service that is visible on two interfaces must still give a single lost
    // event.
    QCoro::waitFor(advertisement->stop());
    QTRY_COMPARE_WITH_TIMEOUT(seen.count(DnsSdBrowseEvent::Kind::lost, "Lab Service"), 1, 10000);
    // QTRY_COMPARE is satisfied the moment a count reaches 1. The extra 300 ms lets a late
    // duplicate show up before the exact counts are checked.
    QTest::qWait(300);
    QCOMPARE(seen.count(DnsSdBrowseEvent::Kind::found, "Lab Service"), 1);
    QCOMPARE(seen.count(DnsSdBrowseEvent::Kind::lost, "Lab Service"), 1);
    QVERIFY(seen.failures.empty());
  }

  void resolvingAServiceThatIsNotThereFails() {
    NetworkLogService networkLog;
    AvahiDnsSdClient client(networkLog);
    auto browse = client.createBrowse(type);
    QCoro::waitFor(browse->ready());
    QCoro::waitFor(browse->start());
    // Empty while the attempt runs. It becomes true only if resolve() threw an error that
    // MdnsService classes as a resolve failure; a normal return gives false.
    std::optional<bool> resolveFailure;
    // The coroutine reaches its captures through the lambda object, so the lambda is a named
    // variable that outlives the attempt.
    const auto attempt = [&]() -> QCoro::Task<> {
      // Built before the co_await: GCC 12 destroys an aggregate temporary inside one twice.
      const DnsSdService nobody{"Nobody", type, 0, {}, {}};
      try {
        co_await browse->resolve(nobody);
        resolveFailure = false;
      } catch (const DnsSdError& error) {
        resolveFailure = MdnsService::isResolveFailure(error);
      }
    };
    auto task = attempt();
    // QTRY_VERIFY keeps the event loop running, which lets the suspended attempt finish.
    QTRY_VERIFY(resolveFailure.has_value());
    QVERIFY(*resolveFailure);
  }

  void aNameTakenTwiceMovesTheSecondToAnAlternative() {
    NetworkLogService networkLog;
    AvahiDnsSdClient first(networkLog);
    AvahiDnsSdClient second(networkLog);
    AvahiDnsSdClient browser(networkLog);
    auto one = first.createAdvertisement(request("Twin", "fp-one"));
    auto two = second.createAdvertisement(request("Twin", "fp-two"));
    std::vector<DnsSdAdvertiseEvent> events;
    connect(two.get(), &DnsSdAdvertisement::event, this, [&](const DnsSdAdvertiseEvent& event) { events.push_back(event); });
    // The order decides who keeps the name: `one` is fully started before `two` asks for the same
    // one.
    for (auto* advertisement : {one.get(), two.get()}) {
      QCoro::waitFor(advertisement->ready());
      QCoro::waitFor(advertisement->start());
    }
    // Read without waiting, so both names must be settled by the time start() completes.
    QCOMPARE(one->name(), QStringLiteral("Twin"));
    QCOMPARE(two->name(), QStringLiteral("Twin #2"));
    QCOMPARE(events.size(), std::size_t(1));
    QCOMPARE(events.front().kind, DnsSdAdvertiseEvent::Kind::nameExists);
    // The event carries the name that was refused, not the alternative chosen instead.
    QCOMPARE(events.front().name, QStringLiteral("Twin"));

    auto browse = browser.createBrowse(type);
    BrowseLog seen(*browse);
    QCoro::waitFor(browse->ready());
    QCoro::waitFor(browse->start());
    QTRY_COMPARE_WITH_TIMEOUT(seen.count(DnsSdBrowseEvent::Kind::found, "Twin"), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(seen.count(DnsSdBrowseEvent::Kind::found, "Twin #2"), 1, 10000);
    QCoro::waitFor(browse->resolve(DnsSdService{"Twin #2", type, 0, {}, {}}));
    QTRY_VERIFY_WITH_TIMEOUT(seen.resolved("Twin #2").has_value(), 10000);
    // The fingerprint shows that the alternative name leads to the second request and not to the
    // first.
    QCOMPARE(seen.resolved("Twin #2")->attribute("fp"), std::optional<QString>("fp-two"));
  }

  // Last: it stops the daemon.
  void withoutADaemonDnsSdWaitsAndComesBackWithIt() {
    lab_.stopDaemon();
    NetworkLogService networkLog;
    // Declared before the service because nearby() hands out callbacks that point into this
    // object.
    Peers peers;
    auto service = MdnsService::createWithAvahi(MdnsService::Context{
        networkLog, [] { return QStringLiteral("Lab Desk"); }, [] { return QStringLiteral("lab-fp"); },
        [] { return QStringList{labAddress}; }, peers.nearby()});
    QCoro::waitFor(service->startAdvertising(41284));
    QCoro::waitFor(service->startBrowse());
    QTest::qWait(300);
    // True although nothing is published yet: it reflects the request, while the absent
    // advertising line below shows that no publication took place.
    QVERIFY(service->isAdvertising());
    // Advertising and browsing were both asked for, yet they share one client and so one warning.
    QCOMPARE(unavailableWarnings(), 1);
    QCOMPARE(lines(networkLog).count(unavailableLine), 1);
    QVERIFY(!containsAdvertisingLine(networkLog));

    // Another program's service, published by a client that waits for the daemon too.
    NetworkLogService otherLog;
    AvahiDnsSdClient other(otherLog);
    auto otherAdvertisement = other.createAdvertisement(request("Other", "other-fp"));
    QCoro::waitFor(otherAdvertisement->ready());
    QCoro::waitFor(otherAdvertisement->start());
    // The second client adds its own warning to the first one's, since the root log collects from
    // both.
    QTRY_COMPARE(unavailableWarnings(), 2);

    // The first absence is already over the counting line: two clients, two warnings. records_ is
    // not cleared in the loop, so the total after absence 2 is 2 * 2 = 4 and after absence 3 it is
    // 2 * 3 = 6.
    for (int absence = 2; absence <= 3; ++absence) {
      const QString failure = lab_.startDaemon();
      QVERIFY2(failure.isEmpty(), qPrintable(failure));
      // Exactly one line per return; this holds on the second pass only because the log is cleared
      // before each stop.
      QTRY_COMPARE_WITH_TIMEOUT(lines(networkLog).count(availableLine), 1, 10000);
      QTRY_VERIFY_WITH_TIMEOUT(containsAdvertisingLine(networkLog), 10000);
      // Our browse is back: it finds the other service and probes the lab address.
      QTRY_VERIFY_WITH_TIMEOUT(peers.probed.contains(labAddress + ":41284 other-fp"), 10000);
      // The name must return unchanged, without the " #2" that a collision would add.
      QCOMPARE(service->advertisedName(), std::optional<QString>("Lab Desk"));

      // Cleared while the daemon still runs, so that the next absence is the only thing logged
      // afterwards and the next return has to probe afresh.
      networkLog.clear();
      otherLog.clear();
      peers.probed.clear();
      lab_.stopDaemon();
      // Each client says so once per absence, however often it is asked meanwhile.
      QTRY_COMPARE_WITH_TIMEOUT(unavailableWarnings(), 2 * absence, 10000);
      QCoro::waitFor(service->startBrowse());
      QTest::qWait(300);
      QCOMPARE(unavailableWarnings(), 2 * absence);
      // Comparing the whole log also rules out a repeated line or a false report that the daemon
      // is back.
      QCOMPARE(lines(networkLog), QStringList{unavailableLine});
      QCOMPARE(lines(otherLog), QStringList{unavailableLine});
    }
    // The daemon is stopped again here, so both flags show that the requests outlive its absence.
    QVERIFY(service->isAdvertising());
    QVERIFY(service->isBrowsing());
  }

 private:
  // Nearby devices that know nobody and get no answer to a hello; they only note which endpoints
  // the service probed.
  struct Peers {
    QStringList probed;
    MdnsNearbyDevices nearby() {
      return {[](const std::optional<QString>&) { return std::optional<Device>(); },
              [this](QString ip, int port, std::optional<QString> fingerprint) { return hello(ip, port, fingerprint); },
              [](const QString&) {}, [](const QString&, const QString&, int) {}};
    }
    QCoro::Task<std::optional<Device>> hello(QString ip, int port, std::optional<QString> fingerprint) {
      probed.append(QStringLiteral("%1:%2 %3").arg(ip).arg(port).arg(fingerprint.value_or("-")));
      co_return std::nullopt;
    }
  };

  static inline const QString unavailableLine =
      QStringLiteral("[mDNS] Avahi daemon not available; DNS-SD is off until it returns");
  static inline const QString availableLine = QStringLiteral("[mDNS] Avahi daemon is available again; DNS-SD is on");

  static QStringList lines(const NetworkLogService& networkLog) {
    QStringList texts;
    for (const LogEntry& entry : networkLog.state()) texts.append(entry.log);
    return texts;
  }

  static bool containsAdvertisingLine(const NetworkLogService& networkLog) {
    // contains() matches a whole entry, so an advertisement under "Lab Desk #2" or on another port
    // would not count.
    return lines(networkLog).contains("[mDNS] Advertising \"Lab Desk\" on _darova-pelmora._tcp port 41284");
  }

  // Counts over all clients since init(), whereas a NetworkLogService holds only the lines of the
  // client using it. The root log text has no "[mDNS] " prefix.
  int unavailableWarnings() const {
    return int(std::count_if(records_.begin(), records_.end(), [](const LogRecord& record) {
      return record.level == LogLevel::warning && record.loggerName == "Mdns" &&
             record.message == "Avahi daemon not available; DNS-SD is off until it returns";
    }));
  }

  AvahiLab lab_;
  std::vector<LogRecord> records_;
  LogListener previous_;
};

// This main enters the private namespaces before the tests run, so the `ip` commands in
// initTestCase change only the private network.
PELMORA_AVAHI_TEST_MAIN(MdnsAvahiClientTest)
#include "tst_mdns_avahi_client.moc"
