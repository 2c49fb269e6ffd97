/*
 * Checks how local addresses are recognised, ordered and turned into two lists, the published one
 * and the one for automatic sweeps, and how the notifier decides when to read them again. Most
 * tests replace the system by two coroutines, one for the Wi-Fi address and one for the interface
 * entries, so the readings are fixed or can be made slow or failing. The last test uses the real
 * sources and changes addresses on a virtual link. Log records are collected during each test,
 * because some outcomes, such as ignored addresses, are reported there.
 */
#include "core/logging/logger.h"
#include "discovery/network_state_notifier.h"
#include "netns_lab.h"

#include <QCoro/QCoroTimer>

#include <QElapsedTimer>
#include <QTest>

using namespace pelmora;

namespace {

// The interface name and index are fixed, so expected log lines contain "(eth0 #2, ...)". A prefix
// of nullopt stands for an entry whose prefix length isn't known.
NetworkInterfaceAddress entry(const QString& address, std::optional<int> prefix = 24, bool up = true,
                              bool preferred = true) {
  return {address, QStringLiteral("eth0"), 2, prefix, up, preferred};
}

// The coroutines read the captured values from their closures, not from their own frames. The
// returned sources must therefore outlive the tasks they start.
NetworkAddressSources fixedSources(std::optional<QString> wifi, std::vector<NetworkInterfaceAddress> entries) {
  return {[wifi]() -> QCoro::Task<std::optional<QString>> { co_return wifi; },
          [entries]() -> QCoro::Task<std::vector<NetworkInterfaceAddress>> { co_return entries; }};
}

template <class T>
T await(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

}  // namespace

class NetworkStateTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    records_.clear();
    // The listener captures this, so cleanup() has to put the previous one back; otherwise later
    // log lines would still be written to this object.
    previous_ = setRootLogListener([this](const LogRecord& record) { records_.push_back(record); });
  }
  void cleanup() { setRootLogListener(previous_); }

  void recognisesPrivateAddresses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isPrivate");
    QTest::newRow("10/8") << "10.1.2.3" << true;
    QTest::newRow("192.168/16") << "192.168.0.1" << true;
    QTest::newRow("172.16") << "172.16.0.1" << true;
    QTest::newRow("172.31") << "172.31.255.254" << true;
    // 172.16/12 runs from 172.16 to 172.31. The rows take both ends and the neighbours 172.15 and
    // 172.32 just outside.
    QTest::newRow("172.32") << "172.32.0.1" << false;
    QTest::newRow("172.15") << "172.15.0.1" << false;
    QTest::newRow("carrier-grade NAT") << "100.64.0.7" << false;
    QTest::newRow("loopback") << "127.0.0.1" << false;
    QTest::newRow("link-local") << "169.254.3.4" << false;
    QTest::newRow("IPv6") << "fd00::1" << false;
    // The embedded address is private, but the text is IPv6 and isn't converted.
    QTest::newRow("mapped IPv6") << "::ffff:10.0.0.1" << false;
    // Some parsers read this short form as 10.0.0.1. Here four parts are required.
    QTest::newRow("three parts") << "10.0.1" << false;
    QTest::newRow("word") << "router" << false;
  }
  void recognisesPrivateAddresses() {
    QFETCH(QString, text);
    QFETCH(bool, isPrivate);
    QCOMPARE(isPrivateIPv4Address(text), isPrivate);
  }

  void ordersLocalAddresses_data() {
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("wifi");
    QTest::addColumn<QStringList>("ordered");
    QTest::newRow("wifi first, router last")
        << QStringList{"10.0.0.5", "192.168.1.1"} << "192.168.1.20"
        << QStringList{"192.168.1.20", "10.0.0.5", "192.168.1.1"};
    QTest::newRow("router-like wifi goes last")
        << QStringList{"10.0.0.5"} << "192.168.1.1" << QStringList{"10.0.0.5", "192.168.1.1"};
    QTest::newRow("router-like wifi leads the .1 group")
        << QStringList{"10.0.0.1", "10.0.0.5"} << "192.168.1.1"
        << QStringList{"10.0.0.5", "192.168.1.1", "10.0.0.1"};
    // The last number as a whole has to be 1; a final digit 1, as in .11, isn't enough.
    QTest::newRow(".11 and .21 are not router-like")
        << QStringList{"10.0.0.1", "10.0.0.11", "10.0.0.21"} << QString()
        << QStringList{"10.0.0.11", "10.0.0.21", "10.0.0.1"};
    QTest::newRow("wifi alone") << QStringList{} << "10.0.0.7" << QStringList{"10.0.0.7"};
    QTest::newRow("wifi dropped as duplicate")
        << QStringList{"10.0.0.5", "10.0.0.7"} << "10.0.0.7" << QStringList{"10.0.0.7", "10.0.0.5"};
    // Duplicates are removed only against the Wi-Fi address. Without one the list passes through
    // unchanged.
    QTest::newRow("no wifi keeps duplicates")
        << QStringList{"10.0.0.5", "10.0.0.5"} << QString() << QStringList{"10.0.0.5", "10.0.0.5"};
  }
  void ordersLocalAddresses() {
    QFETCH(QStringList, addresses);
    QFETCH(QString, wifi);
    QFETCH(QStringList, ordered);
    const auto result = orderLocalIps({addresses.begin(), addresses.end()},
                                      wifi.isEmpty() ? std::nullopt : std::optional<QString>(wifi));
    QCOMPARE(QStringList(result.begin(), result.end()), ordered);
  }

  void derivesPublishedAndSweptAddresses_data() {
    QTest::addColumn<QString>("wifi");
    QTest::addColumn<std::vector<NetworkInterfaceAddress>>("entries");
    QTest::addColumn<QStringList>("localIps");
    QTest::addColumn<QStringList>("legacy");
    QTest::addColumn<QString>("ignoredLine");
    QTest::newRow("nothing") << QString() << std::vector<NetworkInterfaceAddress>{} << QStringList{}
                             << QStringList{} << QString();
    QTest::newRow("public wifi dropped") << "100.64.0.7" << std::vector{entry("10.0.0.5")}
                                         << QStringList{"10.0.0.5"} << QStringList{"10.0.0.5"} << QString();
    // A /32 has no neighbours to sweep, so the address is published but left out of the sweep, and
    // the log says so.
    QTest::newRow("wifi only as /32") << "192.168.1.20" << std::vector{entry("192.168.1.20", 32), entry("10.0.0.5")}
                                      << QStringList{"192.168.1.20", "10.0.0.5"} << QStringList{"10.0.0.5"}
                                      << "Ignoring automatic legacy scan addresses: [192.168.1.20/32 (eth0 #2, up: "
                                         "true, preferred: true)]";
    // Without an interface entry no prefix or state speaks against the address, so it is swept
    // too.
    QTest::newRow("wifi without an entry is in both lists")
        << "192.168.1.20" << std::vector{entry("10.0.0.5")} << QStringList{"192.168.1.20", "10.0.0.5"}
        << QStringList{"192.168.1.20", "10.0.0.5"} << QString();
    QTest::newRow("down and deprecated are in neither")
        << QString() << std::vector{entry("10.0.0.5", 24, false), entry("10.0.0.6", 24, true, false), entry("10.0.0.7")}
        << QStringList{"10.0.0.7"} << QStringList{"10.0.0.7"}
        << "Ignoring automatic legacy scan addresses: [10.0.0.5/24 (eth0 #2, up: false, preferred: true), "
           "10.0.0.6/24 (eth0 #2, up: true, preferred: false)]";
    QTest::newRow("public and loopback entries are not private")
        << QString() << std::vector{entry("127.0.0.1", 8), entry("8.8.8.8"), entry("172.20.0.2", std::nullopt)}
        << QStringList{"172.20.0.2"} << QStringList{"172.20.0.2"} << QString();
  }
  void derivesPublishedAndSweptAddresses() {
    QFETCH(QString, wifi);
    QFETCH(std::vector<NetworkInterfaceAddress>, entries);
    QFETCH(QStringList, localIps);
    QFETCH(QStringList, legacy);
    QFETCH(QString, ignoredLine);
    const auto addresses =
        await(readLocalAddresses(fixedSources(wifi.isEmpty() ? std::nullopt : std::optional(wifi), entries)));
    QCOMPARE(QStringList(addresses.localIps.begin(), addresses.localIps.end()), localIps);
    QCOMPARE(QStringList(addresses.legacyScanIps.begin(), addresses.legacyScanIps.end()), legacy);
    QStringList messages;
    for (const auto& record : records_) messages << record.message;
    // A row that expects no line demands that no "Ignoring" message was written at all, whatever
    // its text.
    if (ignoredLine.isEmpty()) {
      QVERIFY(!messages.join('\n').contains("Ignoring"));
    } else {
      QVERIFY2(messages.contains(ignoredLine), qPrintable(messages.join('\n')));
    }
  }

  void survivesFailingSources() {
    NetworkAddressSources sources{
        []() -> QCoro::Task<std::optional<QString>> {
          // The co_return below is never reached, but it makes the lambda a coroutine. Without it
          // the exception would leave the call itself and not arrive through the awaited task.
          throw std::runtime_error("no wifi service");
          co_return std::nullopt;
        },
        []() -> QCoro::Task<std::vector<NetworkInterfaceAddress>> {
          throw std::runtime_error("listing refused");
          co_return {};
        }};
    NetworkStateNotifier notifier(sources);
    await(notifier.refresh());
    // Both sources failed, yet the state counts as initialized, with an empty list. The failures
    // reach only the log, and with different levels: a warning for Wi-Fi, info for the listing.
    QCOMPARE(notifier.state(), (NetworkState{{}, true}));
    const auto find = [&](const QString& message) {
      return std::find_if(records_.begin(), records_.end(), [&](const LogRecord& r) { return r.message == message; });
    };
    const auto wifi = find("Failed to get wifi IP");
    QVERIFY(wifi != records_.end());
    QCOMPARE(int(wifi->level), int(LogLevel::warning));
    QCOMPARE(wifi->error, QString("no wifi service"));
    const auto listing = find("Failed to get network interfaces");
    QVERIFY(listing != records_.end());
    QCOMPARE(int(listing->level), int(LogLevel::info));
    QCOMPARE(listing->error, QString("listing refused"));
  }

  void replacesStateOnlyWhenTheListChanges() {
    std::vector<NetworkInterfaceAddress> entries;
    NetworkAddressSources sources{[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                                  [&entries]() -> QCoro::Task<std::vector<NetworkInterfaceAddress>> {
                                    co_return std::vector(entries);  // a copy; QCoro would move it out
                                  }};
    NetworkStateNotifier notifier(sources);
    int changes = 0;
    const Subscription counting = notifier.listen([&](const NetworkState&, const NetworkState&) { ++changes; });

    await(notifier.refresh());  // the first reading replaces the initial state, even when empty
    QCOMPARE(changes, 1);
    await(notifier.refresh());
    QCOMPARE(changes, 1);

    entries = {entry("10.0.0.5"), entry("10.0.1.5")};
    await(notifier.refresh());
    QCOMPARE(changes, 2);
    entries = {entry("10.0.1.5"), entry("10.0.0.5")};  // the order counts
    await(notifier.refresh());
    QCOMPARE(changes, 3);
    QCOMPARE(notifier.state().localIps, (std::vector<QString>{"10.0.1.5", "10.0.0.5"}));
    QCOMPARE(notifier.legacyScanIps(), (std::vector<QString>{"10.0.1.5", "10.0.0.5"}));
    QCOMPARE(toJson(notifier.state()), QString(R"({"localIps":["10.0.1.5","10.0.0.5"],"initialized":true})"));
  }

  void foldsOverlappingComputations() {
    // A slow listing: requests that arrive while it runs share one more reading.
    int readings = 0;
    NetworkAddressSources sources{[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                                  [&readings]() -> QCoro::Task<std::vector<NetworkInterfaceAddress>> {
                                    const int reading = ++readings;
                                    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
                                    co_return std::vector{entry(QStringLiteral("10.0.0.%1").arg(reading))};
                                  }};
    NetworkStateNotifier notifier(sources);
    int done = 0;
    // The captures live in this closure, which therefore has a name and outlasts the suspended
    // calls. The tasks they return can be dropped, as QCoro tasks start at once and go on alone.
    auto request = [&]() -> QCoro::Task<> {
      co_await notifier.refresh();
      ++done;
    };
    for (int i = 0; i < 5; ++i) request();
    QTRY_COMPARE(done, 5);
    // The first request starts reading 1. The other four arrive during its 50 ms and can't rely on
    // it, so they share reading 2, which yields 10.0.0.2.
    QCOMPARE(readings, 2);
    // Every caller completed only after a reading that started after its request.
    QCOMPARE(notifier.state().localIps, std::vector<QString>{"10.0.0.2"});
  }

  void seesAddressChangesAfterTheDebounce() {
    // Real rtnetlink events from a veth pair in this test's own namespace.
    QCOMPARE(test::ip({"link", "add", "wat0", "type", "veth", "peer", "name", "wat1"}), QString());
    QCOMPARE(test::ip({"link", "set", "wat0", "up"}), QString());
    QCOMPARE(test::ip({"link", "set", "wat1", "up"}), QString());
    QCOMPARE(test::ip({"addr", "add", "10.77.0.5/24", "dev", "wat0"}), QString());

    NetworkStateNotifier notifier;
    await(notifier.init());
    QTRY_VERIFY(notifier.state().localIps == std::vector<QString>{"10.77.0.5"});
    QVERIFY(notifier.isWatchingConnectivity());
    // 600 ms is longer than the 400 ms debounce, so leftover events are handled before the count
    // is taken as the baseline.
    QTest::qWait(600);  // the link coming up may still be debouncing
    const int before = notifier.computations();

    // Five changes 100 ms apart make one reading, 400 ms after the last.
    QElapsedTimer sinceLast;
    for (int i = 1; i <= 5; ++i) {
      QCOMPARE(test::ip({"addr", "add", QStringLiteral("10.77.%1.5/24").arg(i), "dev", "wat0"}), QString());
      // Restarted after each change, so it measures from the last one. A debounce counted from the
      // first change would end too early for the check below.
      sinceLast.start();
      if (i < 5) QTest::qWait(100);
    }
    QTRY_COMPARE_WITH_TIMEOUT(notifier.computations(), before + 1, 5000);
    QVERIFY2(sinceLast.elapsed() >= NetworkStateNotifier::connectivityDebounce.count(),
             qPrintable(QString::number(sinceLast.elapsed())));
    QCOMPARE(notifier.state().localIps.size(), std::size_t(6));
    // Leaves room for a second, unwanted reading to show itself before the count is compared
    // again.
    QTest::qWait(600);
    QCOMPARE(notifier.computations(), before + 1);

    QCOMPARE(test::ip({"addr", "del", "10.77.0.5/24", "dev", "wat0"}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(notifier.state().localIps.size(), std::size_t(5), 5000);
    QVERIFY(std::find(notifier.state().localIps.begin(), notifier.state().localIps.end(), "10.77.0.5") ==
            notifier.state().localIps.end());
    // Deleting one end of a veth pair removes the other as well, so wat1 needs no command.
    test::ip({"link", "del", "wat0"});
  }

 private:
  std::vector<LogRecord> records_;
  LogListener previous_;
};

PELMORA_NETNS_TEST_MAIN(NetworkStateTest)
#include "tst_network_state.moc"
