/*
 * Checks that a TLS server with connection limits keeps answering a well-behaved peer while other
 * connections stay silent, trickle or pile up. Each test calls `start` with the limits it wants to
 * reach, shortened so that deadlines pass quickly, and then opens the troublesome connections.
 * `goodPeerIsServed` measures whether a normal request still succeeds in time, and the server's
 * handshake and connection counts show that its slots are given back. The server is held in a
 * member and destroyed by `cleanup` after each test.
 */
#include "https_test_support.h"

#include "transfer/server/json_response.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

using namespace pelmora;
using namespace pelmora::test;
using namespace std::chrono_literals;

namespace {

// All three lie in the loopback network, so one machine can appear to the server as three
// different peers, each with its own per-address count.
const QHostAddress goodPeer(QStringLiteral("127.0.0.1"));
const QHostAddress attacker(QStringLiteral("127.0.0.2"));
const QHostAddress otherHost(QStringLiteral("127.0.0.3"));

// Connects over TLS from `from`; answers whether the server let the handshake finish.
bool handshake(QSslSocket& socket, quint16 port, const QHostAddress& from) {
  // The certificate is not verified, so a failed handshake can't be blamed on trust in it.
  socket.setPeerVerifyMode(QSslSocket::VerifyNone);
  // Binding before connecting fixes the source address, which is what the per-address limits count
  // by.
  socket.bind(from);
  socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
  (void)QTest::qWaitFor(
      [&] { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
  // False covers both a connection that the server closed and one still unencrypted after five
  // seconds.
  return socket.isEncrypted();
}

}  // namespace

class ServerUnderLoadTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<HttpsServer> server_;

  // Listens on a port chosen by the system, so callers read it from `server_->port()`. Without an
  // argument the default limits apply.
  void start(ServerLimits limits = {}) {
    auto router = std::make_shared<ApiRouter>();
    router->add("GET", "/darova/tarvel/info", [](const HttpRequest&) -> QCoro::Task<HttpResponse> {
      co_return jsonResponse(200, QStringLiteral("OK"));
    });
    router->add("POST", "/body", [](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
      // Reads the body to its end before answering, so a slow sender keeps this handler waiting
      // and the body rate limit has something to act on.
      while (co_await request.body().read()) {
      }
      co_return jsonResponse(200, QStringLiteral("OK"));
    });
    server_ = std::make_unique<HttpsServer>(
        router, HttpsServer::serverConfiguration(sslKeyOf(identity(1)), sslCertificateOf(identity(1))), limits);
    server_->listen(QHostAddress::LocalHost, 0);
  }

  // A peer that follows the protocol asks for the info and gets it within a second.
  bool goodPeerIsServed(const QHostAddress& from = goodPeer) {
    // Started before the connection is made, so the handshake counts towards the 1000 ms too and
    // not just the wait for the answer.
    QElapsedTimer clock;
    clock.start();
    RawHttpsClient client;
    if (!client.connect(server_->port(), nullptr, from)) return false;
    client.send(request("GET", "/darova/tarvel/info"));
    const auto answers = client.readResponses(1, 1000);
    return answers.size() == 1 && answers.front().status == 200 && clock.elapsed() < 1000;
  }

 private slots:
  // Qt Test calls this after every test function and data row, so no connection count carries over
  // into the next one.
  void cleanup() { server_.reset(); }

  void servesAGoodPeerBesideSilentConnections_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("closeAtOnce");
    QTest::newRow("30 silent") << 30 << false;
    QTest::newRow("300 silent") << 300 << false;
    QTest::newRow("30 closed at once") << 30 << true;
  }

  void servesAGoodPeerBesideSilentConnections() {
    QFETCH(int, count);
    QFETCH(bool, closeAtOnce);
    start();
    // Connections that never send a ClientHello, as a port scan makes them.
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < count; ++i) {
      auto socket = std::make_unique<QTcpSocket>();
      socket->bind(attacker);
      socket->connectToHost(QHostAddress::LocalHost, server_->port());
      silent.push_back(std::move(socket));
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
          // A socket that was refused counts as settled as well; the point is that no attempt is
          // still pending when the good peer arrives.
          return std::all_of(silent.begin(), silent.end(),
                             [](const auto& s) { return s->state() != QAbstractSocket::ConnectingState; });
        },
        5000));
    if (closeAtOnce) {
      for (auto& socket : silent) socket->abort();
    }
    QVERIFY(goodPeerIsServed());
    // Even with 300 silent connections from one address, the unfinished handshakes stay within the
    // cap for a single address.
    QVERIFY(server_->handshakeCount() <= ServerLimits{}.maxHandshakesPerAddress);

    // Destroying the sockets closes them. The handshake count must then fall to 0, and the address
    // that held them is served again.
    silent.clear();
    QTRY_COMPARE_WITH_TIMEOUT(server_->handshakeCount(), 0, 5000);
    QVERIFY(goodPeerIsServed());
    QVERIFY(goodPeerIsServed(attacker));
  }

  void dropsASilentHandshakeAtItsDeadline() {
    ServerLimits limits;
    // Short enough to pass well within the five-second waits below.
    limits.handshakeTimeout = 300ms;
    start(limits);
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, server_->port());
    // Seeing the count reach 1 first proves that the server had taken the connection; otherwise
    // the 0 below could mean that it was never counted.
    QTRY_COMPARE_WITH_TIMEOUT(server_->handshakeCount(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, 5000);
    QCOMPARE(server_->handshakeCount(), 0);
    QVERIFY(goodPeerIsServed());
  }

  void closesARequestThatTrickles_data() {
    QTest::addColumn<QByteArray>("opening");
    QTest::addColumn<QByteArray>("drip");
    QTest::newRow("head") << QByteArray("GET /darova/tarvel/info HTTP/1.1\r\n") << QByteArray("X");
    // Promises 100000 bytes, far more than the drip delivers, so the body is still incomplete when
    // its deadline comes.
    QTest::newRow("body") << request("POST", "/body").replace("Content-Length: 0", "Content-Length: 100000")
                          << QByteArray("0123456789");
  }

  // One byte (or a few) every 200 ms kept a connection for ever; each phase now ends
  // at its own deadline.
  void closesARequestThatTrickles() {
    QFETCH(QByteArray, opening);
    QFETCH(QByteArray, drip);
    ServerLimits limits;
    limits.headTimeout = 1s;
    limits.bodyRateWindow = 1s;
    limits.minBodyBytesPerWindow = 1024;
    start(limits);
    RawHttpsClient client;
    QVERIFY(client.connect(server_->port()));
    client.send(opening);
    QTimer dripper;
    connect(&dripper, &QTimer::timeout, this, [&] { client.send(drip); });
    // Five drips a second. The head gains five bytes without ever reaching its blank line, and the
    // body gains 5 x 10 = 50 bytes per one-second window where 1024 are required.
    dripper.start(200ms);
    QVERIFY(client.waitForClosed(10000));
    // The connection is closed without an HTTP answer.
    QVERIFY(client.readResponses(1, 0).empty());
    QCOMPARE(server_->connectionCount(), 0);
  }

  void refusesConnectionsBeyondThePerAddressCap() {
    ServerLimits limits;
    limits.maxConnectionsPerAddress = 3;
    start(limits);
    // Busy connections: each has begun a request.
    std::vector<std::unique_ptr<RawHttpsClient>> busy;
    for (int i = 0; i < 3; ++i) {
      busy.push_back(std::make_unique<RawHttpsClient>());
      QVERIFY(busy.back()->connect(server_->port(), nullptr, attacker));
      // The blank line that ends the head is missing, so the request stays open. These connections
      // are not idle and can't be closed to make room.
      busy.back()->send("GET /darova/tarvel/info HTTP/1.1\r\n");
    }
    QTRY_COMPARE_WITH_TIMEOUT(server_->connectionCount(), 3, 5000);
    QSslSocket beyond;
    // The fourth connection from this address exceeds the cap of 3 and is refused, while another
    // address is still served.
    QVERIFY(!handshake(beyond, server_->port(), attacker));
    QVERIFY(goodPeerIsServed());
  }

  void closesIdleConnectionsFirstAtACap_data() {
    QTest::addColumn<QHostAddress>("newcomer");
    QTest::addColumn<int>("perAddress");
    QTest::addColumn<int>("total");
    // Each row lets one cap bind and sets the other to 100. For the per-address cap the newcomer
    // shares the address of the idle connections; for the total it comes from another.
    QTest::newRow("per address") << otherHost << 3 << 100;
    QTest::newRow("total") << goodPeer << 100 << 3;
  }

  void closesIdleConnectionsFirstAtACap() {
    QFETCH(QHostAddress, newcomer);
    QFETCH(int, perAddress);
    QFETCH(int, total);
    ServerLimits limits;
    limits.maxConnectionsPerAddress = perAddress;
    limits.maxConnections = total;
    start(limits);
    std::vector<std::unique_ptr<RawHttpsClient>> idle;
    for (int i = 0; i < 3; ++i) {
      idle.push_back(std::make_unique<RawHttpsClient>());
      // The handshake is done but no request is sent, which makes the connection idle.
      QVERIFY(idle.back()->connect(server_->port(), nullptr, otherHost));
    }
    QTRY_COMPARE_WITH_TIMEOUT(server_->connectionCount(), 3, 5000);
    QVERIFY(goodPeerIsServed(newcomer));
    // The oldest idle one made room; the others stay.
    QVERIFY(idle.front()->waitForClosed());
    QCOMPARE(idle[1]->socket().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(idle[2]->socket().state(), QAbstractSocket::ConnectedState);
  }
};

QTEST_MAIN(ServerUnderLoadTest)
#include "tst_server_under_load.moc"
