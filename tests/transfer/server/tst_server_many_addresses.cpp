#include "../../discovery/netns_lab.h"
#include "https_test_support.h"

#include "transfer/server/json_response.h"
#include "transfer/server/request_body.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <list>

using namespace pelmora;
using namespace pelmora::test;
using namespace std::chrono_literals;

namespace {

const QString attackerLink = QStringLiteral("10.77.0.1");
const QString peerLink = QStringLiteral("10.78.0.1");
const QHostAddress pairedPeer(QStringLiteral("10.78.0.2"));
const QHostAddress strangerPeer(QStringLiteral("10.78.0.3"));
constexpr int attackerAddresses = 16;
constexpr int goodRequests = 80;

// One machine holding many addresses, keeping each of them at what the server lets one
// address hold: TLS connections whose hello body comes a byte at a time, then silent
// TCP connections (handshakes that never start). Whatever the server closes is opened
// again.
class ManyAddressFlood : public QObject {
 public:
  ManyAddressFlood(QString netns, std::vector<QHostAddress> addresses, QString server, quint16 port,
                   int silentPerAddress, int slowPerAddress)
      : netns_(std::move(netns)), server_(std::move(server)), port_(port) {
    for (const QHostAddress& address : addresses) {
      hosts_.push_back(Host{address, silentPerAddress, slowPerAddress, {}, {}});
    }
    connect(&refill_, &QTimer::timeout, this, &ManyAddressFlood::refill);
    connect(&drip_, &QTimer::timeout, this, &ManyAddressFlood::dripAByte);
    refill_.start(200ms);
    drip_.start(5s);
    refill();
  }

 private:
  struct Host {
    QHostAddress address;
    int silentWanted;
    int slowWanted;
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    std::vector<std::unique_ptr<QSslSocket>> slow;
  };

  template <class Socket>
  static void dropClosed(std::vector<std::unique_ptr<Socket>>& sockets) {
    std::erase_if(sockets, [](const auto& socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
  }

  void refill() {
    // Entering a namespace takes a while; every socket made here is the attacker's.
    InsideNetns inside(netns_);
    for (Host& host : hosts_) {
      dropClosed(host.silent);
      dropClosed(host.slow);
      // Silent ones would hold every handshake the slow ones need to get in.
      if (!bodiesStarted_) bodiesStarted_ = allSlowAreIn();
      while (bodiesStarted_ && int(host.silent.size()) < host.silentWanted) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->bind(host.address);
        socket->connectToHost(server_, port_);
        host.silent.push_back(std::move(socket));
      }
      while (int(host.slow.size()) < host.slowWanted) {
        auto socket = std::make_unique<QSslSocket>();
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->bind(host.address);
        QSslSocket* raw = socket.get();
        connect(raw, &QSslSocket::encrypted, raw, [raw] {
          raw->write("POST /darova/tarvel/hello HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{");
        });
        socket->connectToHostEncrypted(server_, port_);
        host.slow.push_back(std::move(socket));
      }
    }
  }

  bool allSlowAreIn() const {
    return std::all_of(hosts_.begin(), hosts_.end(), [](const Host& host) {
      return int(host.slow.size()) == host.slowWanted &&
             std::all_of(host.slow.begin(), host.slow.end(), [](const auto& socket) { return socket->isEncrypted(); });
    });
  }

  void dripAByte() {
    for (Host& host : hosts_) {
      for (auto& socket : host.slow) {
        if (socket->isEncrypted()) socket->write(" ");
      }
    }
  }

  QString netns_;
  QString server_;
  quint16 port_;
  std::list<Host> hosts_;  // never moved: the sockets in it are not copyable
  bool bodiesStarted_ = false;
  QTimer refill_;
  QTimer drip_;
};

struct Served {
  int withinASecond = 0;
  qint64 worstMs = 0;
  qint64 medianMs = 0;
};

}  // namespace

class ServerManyAddressesTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<NetnsLab> lab_;
  QString attackerNs_;
  QString peerNs_;
  std::vector<QHostAddress> attackers_;
  std::unique_ptr<HttpsServer> server_;

  // The peer asks for the info, each time over a new connection, as a scan or a sender
  // that starts a session does.
  Served serveGoodRequests(const QHostAddress& from) {
    std::vector<qint64> times;
    Served served;
    for (int i = 0; i < goodRequests; ++i) {
      QElapsedTimer clock;
      clock.start();
      RawHttpsClient client;
      {
        InsideNetns inside(peerNs_);
        client.socket().bind(from);
      }
      // Given a second in all: later than that counts as not served.
      bool ok = client.connect(server_->port(), &identity(2), QHostAddress(), peerLink, 1000);
      if (ok) {
        client.send(request("GET", "/darova/tarvel/info"));
        const auto answers = client.readResponses(1, std::max(1, 1000 - int(clock.elapsed())));
        ok = answers.size() == 1 && answers.front().status == 200;
      }
      const qint64 elapsed = clock.elapsed();
      times.push_back(ok ? elapsed : std::numeric_limits<qint64>::max());
      if (ok && elapsed <= 1000) ++served.withinASecond;
    }
    std::sort(times.begin(), times.end());
    served.medianMs = times[times.size() / 2];
    served.worstMs = times.back();
    return served;
  }

 private slots:
  void initTestCase() {
    lab_ = std::make_unique<NetnsLab>();
    attackerNs_ = lab_->addIsolatedHost(true);
    peerNs_ = lab_->addIsolatedHost(true);
    QVERIFY2(!attackerNs_.isEmpty() && !peerNs_.isEmpty(), qPrintable(lab_->error()));
    QVERIFY2(lab_->addDirectLink(attackerNs_, "flood", attackerLink, "eth0", "10.77.0.2"), qPrintable(lab_->error()));
    QVERIFY2(lab_->addDirectLink(peerNs_, "peers", peerLink, "eth0", pairedPeer.toString()), qPrintable(lab_->error()));
    const QString extra = lab_->ipIn(peerNs_, {"addr", "add", strangerPeer.toString() + "/24", "dev", "eth0"});
    QVERIFY2(extra.isEmpty(), qPrintable(extra));
    for (int i = 0; i < attackerAddresses; ++i) {
      const QString address = QStringLiteral("10.77.0.%1").arg(i + 2);
      if (i > 0) {
        const QString failure = lab_->ipIn(attackerNs_, {"addr", "add", address + "/24", "dev", "eth0"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
      }
      attackers_.emplace_back(address);
    }
  }

  void cleanupTestCase() { lab_.reset(); }

  void cleanup() { server_.reset(); }

  void servesAPeerBesideAFloodFromManyAddresses_data() {
    QTest::addColumn<int>("silentPerAddress");
    QTest::addColumn<int>("slowPerAddress");
    QTest::addColumn<bool>("paired");
    QTest::addColumn<bool>("fillsHandshakes");
    QTest::addColumn<bool>("fillsConnections");
    const ServerLimits limits;
    const int handshakes = limits.maxHandshakesPerAddress;
    const int connections = limits.maxConnectionsPerAddress;
    // Every figure is what one address may hold; 16 of them fill the global caps.
    QTest::newRow("stalled handshakes, paired peer") << handshakes << 0 << true << true << false;
    QTest::newRow("slow bodies, paired peer") << 0 << connections << true << false << true;
    // The global handshake cap leaves each address half its own: the rest are bodies.
    QTest::newRow("both, paired peer") << handshakes << connections - handshakes / 2 << true << true << true;
    // A peer that is not paired has one address; the flood's addresses each hold more.
    QTest::newRow("slow bodies, stranger") << 0 << connections << false << false << true;
  }

  void servesAPeerBesideAFloodFromManyAddresses() {
    QFETCH(int, silentPerAddress);
    QFETCH(int, slowPerAddress);
    QFETCH(bool, paired);
    QFETCH(bool, fillsHandshakes);
    QFETCH(bool, fillsConnections);
    auto router = std::make_shared<ApiRouter>();
    router->add("GET", "/darova/tarvel/info", [](const HttpRequest&) -> QCoro::Task<HttpResponse> {
      co_return jsonResponse(200, QStringLiteral("OK"));
    });
    router->add("POST", "/darova/tarvel/hello", [](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
      (void)co_await readRequestBodyLimited(request);
      co_return jsonResponse(200, QStringLiteral("OK"));
    });
    server_ = std::make_unique<HttpsServer>(
        router, HttpsServer::serverConfiguration(sslKeyOf(identity(1)), sslCertificateOf(identity(1))));
    server_->setPairedAddressTest([](const QHostAddress& address) { return address == pairedPeer; });
    server_->listen(QHostAddress::AnyIPv4, 0);

    ManyAddressFlood flood(attackerNs_, attackers_, attackerLink, server_->port(), silentPerAddress, slowPerAddress);
    // The flood holds (nearly) every place the server has for it before the peer comes;
    // with both kinds they take each other's places and the caps are seldom exactly full.
    const ServerLimits limits;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   return (!fillsHandshakes || server_->handshakeCount() * 8 >= limits.maxHandshakes * 7) &&
                          (!fillsConnections ||
                           (server_->handshakeCount() + server_->connectionCount()) * 8 >= limits.maxConnections * 7);
                 },
                 120000),
             qPrintable(QStringLiteral("%1 handshakes, %2 connections")
                            .arg(server_->handshakeCount())
                            .arg(server_->connectionCount())));

    const Served served = serveGoodRequests(paired ? pairedPeer : strangerPeer);
    qInfo("served within 1 s: %d of %d; median %lld ms, worst %lld ms", served.withinASecond, goodRequests,
          served.medianMs, served.worstMs);
    QVERIFY2(served.withinASecond * 100 >= goodRequests * 95, qPrintable(QString::number(served.withinASecond)));
  }
};

PELMORA_NETNS_TEST_MAIN(ServerManyAddressesTest)
#include "tst_server_many_addresses.moc"
