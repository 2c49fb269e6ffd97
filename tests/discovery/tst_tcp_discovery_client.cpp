/*
 * Runs the discovery client against a real TLS server on loopback and compares the device it
 * returns, the requests the server received and the lines the host logged. Two identities drive
 * the cases: the client owns one and the server presents the other, so the fingerprint in an
 * answer, the pinned one and the certificate can be made to agree or clash. Before each test
 * init() builds a fresh host, client and peer with a valid answer; a test then replaces that
 * answer where needed, runs the coroutine to its end and inspects the recorded state.
 */
#include "../transfer/server/https_test_support.h"
#include "core/network_log/network_log_service.h"
#include "discovery/tcp_discovery_client.h"
#include "netns_lab.h"
#include "test_host.h"
#include "transfer/client/peer_http_clients.h"
#include "transfer/server/api_route.h"
#include "transfer/server/api_router.h"
#include "transfer/server/json_response.h"

#include <QTest>

using namespace pelmora;

namespace {

// The peer's server: a real TLS server on loopback whose info and hello answers the
// test chooses, and which keeps what it was asked.
struct PeerServer {
  // Both handlers capture this, so the object must keep its address while the server runs; the
  // fixture holds it by unique_ptr and does not move it.
  explicit PeerServer(const StoredSecurityContext& identity) {
    auto router = std::make_shared<ApiRouter>();
    router->add("GET", apiRoutePath(ApiRoute::info), [this](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
      queries << request.query.toString(QUrl::FullyDecoded);
      co_return HttpResponse(answer);  // a copy: QCoro moves from a named value
    });
    router->add("POST", apiRoutePath(ApiRoute::hello), [this](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
      // The body arrives in chunks, and read() yields an empty optional at its end, which stops
      // the loop.
      QByteArray body;
      while (auto chunk = co_await request.body().read()) body += *chunk;
      helloBodies << body;
      co_return HttpResponse(answer);
    });
    server = test::startLoopbackServer(router, identity);
  }

  void answerWith(const Json& dto) {
    answer = HttpResponse{200, "application/json", QByteArray::fromStdString(dto.dump())};
  }

  int port() const { return server->port(); }

  std::unique_ptr<HttpsServer> server;
  HttpResponse answer;
  QStringList queries;
  QList<QByteArray> helloBodies;
};

// A complete answer, accepted as long as the fingerprint is that of the certificate the server
// presents. The port is a fixed value, not the one the test server listens on.
Json registerDto(const QString& fingerprint) {
  return Json{{"alias", "Peer"}, {"deviceModel", "Linux"}, {"deviceType", "linux"},
              {"fingerprint", fingerprint.toStdString()}, {"port", 41284}, {"version", "F10"}};
}

}  // namespace

class TcpDiscoveryClientTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    own_ = test::identity(1);
    peerIdentity_ = test::identity(2);
  }

  // The order matters: clients_ is built from *registry_, and client_ from *host_ and clients_, so
  // each must exist before the object that uses it.
  void init() {
    host_ = std::make_unique<test::TestHost>();
    // The host's fingerprint has to be the hash of the client's own certificate, because the tests
    // expect it as deviceId in the query and in the hello body.
    host_->fingerprint_ = own_.certificateHash;
    registry_ = std::make_unique<TlsFingerprintRegistry>();
    clients_ = std::make_unique<PeerHttpClients>(own_, *registry_);
    client_ = std::make_unique<TcpDiscoveryClient>(TcpDiscoveryClientDependencies{
        .host = *host_,
        .httpClient = clients_->quickClient(),
        .deviceInfo = DeviceInfo{DeviceType::linux, QStringLiteral("Linux")},
    });
    peer_ = std::make_unique<PeerServer>(peerIdentity_);
    peer_->answerWith(registerDto(peerIdentity_.certificateHash));
  }

  // Users go before what they use. host_ and registry_ stay until the next init() replaces them,
  // by which time the clients built on them are gone.
  void cleanup() {
    peer_.reset();
    client_.reset();
    clients_.reset();
  }

  void turnsAnAnswerIntoADevice_data() {
    // A null Json stands for an answer without a port; expectedPort -1 means that the client falls
    // back to the port it connected to.
    QTest::addColumn<Json>("port");
    QTest::addColumn<int>("expectedPort");
    QTest::newRow("its own port") << Json(41290) << 41290;
    QTest::newRow("port 0") << Json(0) << -1;
    QTest::newRow("negative") << Json(-5) << -1;
    QTest::newRow("above 65535") << Json(70000) << -1;
    QTest::newRow("missing") << Json() << -1;
  }
  void turnsAnAnswerIntoADevice() {
    QFETCH(Json, port);
    QFETCH(int, expectedPort);
    Json dto = registerDto(peerIdentity_.certificateHash);
    if (port.is_null()) dto.erase("port");
    else dto["port"] = port;
    // Without a deviceType the answer is still accepted, and the device gets DeviceType::unknown.
    dto.erase("deviceType");
    peer_->answerWith(dto);
    const auto device = test::runTask(client_->fetchInfo(false, "127.0.0.1", peer_->port(), std::nullopt));
    QVERIFY(device);
    QCOMPARE(device->ip, QString("127.0.0.1"));
    // An answered 41290 is taken over, while 0, -5, 70000 or no port at all give the port the
    // request went to.
    QCOMPARE(device->port, expectedPort == -1 ? peer_->port() : expectedPort);
    QCOMPARE(device->fingerprint, peerIdentity_.certificateHash);
    QCOMPARE(device->deviceType, DeviceType::unknown);
    QCOMPARE(peer_->queries, QStringList{"deviceId=" + own_.certificateHash});
    QVERIFY(host_->logLines().isEmpty());
  }

  // The port parameter is sent only while a server runs; without one the announce request goes out
  // with no port. Both requests reach the same peer, so the recorded queries also fix their order.
  void asksForAnAnnounceWithThePortOfARunningServer() {
    host_->server_ = RunningServer{"Tester", 50000};
    QVERIFY(test::runTask(client_->fetchInfo(true, "127.0.0.1", peer_->port(), std::nullopt)));
    host_->server_.reset();
    QVERIFY(test::runTask(client_->fetchInfo(true, "127.0.0.1", peer_->port(), std::nullopt)));
    QCOMPARE(peer_->queries, (QStringList{"deviceId=" + own_.certificateHash + "&announce=true&port=50000",
                                          "deviceId=" + own_.certificateHash + "&announce=true"}));
  }

  void acceptsTheExpectedFingerprintInAnyLetterCase() {
    // The answer and the expected value are both put in upper case, so the comparison with the
    // certificate's own hash must ignore case as well.
    peer_->answerWith(registerDto(peerIdentity_.certificateHash.toUpper()));
    QVERIFY(test::runTask(
        client_->fetchInfo(false, "127.0.0.1", peer_->port(), peerIdentity_.certificateHash.toUpper())));
  }

  void refusesAnAnswerForAnotherDevice() {
    // The certificate is the expected one, but the answer claims another identity.
    peer_->answerWith(registerDto(own_.certificateHash));
    // The pin matches the certificate, so the handshake passes and the answer is read; its
    // fingerprint is then compared with the expected one, which gives this log line rather than
    // the certificate one.
    QVERIFY(!test::runTask(client_->fetchInfo(false, "127.0.0.1", peer_->port(), peerIdentity_.certificateHash)));
    QCOMPARE(host_->logLines(), QStringList{QStringLiteral("[TCP] Device fingerprint mismatch from 127.0.0.1: "
                                                           "expected %1, got %2")
                                                .arg(peerIdentity_.certificateHash, own_.certificateHash)});
  }

  void refusesAnAnswerThatIsNotTheCertificate() {
    peer_->answerWith(registerDto(own_.certificateHash));
    // With no expected fingerprint, the answer is held against the certificate seen in the TLS
    // handshake, and a difference is logged with both values.
    QVERIFY(!test::runTask(client_->fetchInfo(false, "127.0.0.1", peer_->port(), std::nullopt)));
    QCOMPARE(host_->logLines(), QStringList{QStringLiteral("[TCP] Certificate fingerprint mismatch from 127.0.0.1: "
                                                           "expected DTO %1, observed TLS %2")
                                                .arg(own_.certificateHash, peerIdentity_.certificateHash)});
  }

  void aPinnedFingerprintRefusesAnotherCertificateSilently() {
    QVERIFY(!test::runTask(client_->fetchInfo(false, "127.0.0.1", peer_->port(), own_.certificateHash)));
    QVERIFY(peer_->queries.isEmpty());  // the handshake already failed
    QVERIFY(host_->logLines().isEmpty());
  }

  void failuresAnswerNoneWithoutALogLine_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("self-discovered") << 412 << QByteArray(R"({"message":"Self-discovered"})");
    QTest::newRow("not JSON") << 200 << QByteArray("<html>");
    QTest::newRow("not a RegisterDto") << 200 << QByteArray(R"({"alias":"x"})");
    // The fingerprint x does not match the certificate either, yet no mismatch line is expected,
    // so this answer has to be dropped before fingerprints are compared.
    QTest::newRow("another protocol") << 200
                                      << QByteArray::fromStdString(
                                             Json{{"alias", "Peer"}, {"fingerprint", "x"}, {"version", "G1"}}.dump());
  }
  void failuresAnswerNoneWithoutALogLine() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    peer_->answer = HttpResponse{status, "application/json", body};
    QVERIFY(!test::runTask(client_->fetchInfo(false, "127.0.0.1", peer_->port(), std::nullopt)));
    // One recorded query proves that the request arrived, so the empty result comes from the
    // answer and not from a failed connection.
    QCOMPARE(peer_->queries.size(), 1);
    QVERIFY(host_->logLines().isEmpty());
  }

  void helloSendsTheOwnRegisterDto() {
    // Alias and port of a running server go into the sent DTO, while the fingerprint comes from
    // the host and the model and type from the client's DeviceInfo.
    host_->server_ = RunningServer{"Server name", 50001};
    const auto device = test::runTask(client_->postHello(peerIdentity_.certificateHash, "127.0.0.1", peer_->port()));
    QVERIFY(device);
    QCOMPARE(peer_->helloBodies.size(), 1);
    const RegisterDto sent = fromJson<RegisterDto>(peer_->helloBodies.front());
    QCOMPARE(sent, (RegisterDto{"Server name", QString("Linux"), DeviceType::linux, own_.certificateHash, 50001,
                                "F10"}));
    // A hello that succeeds logs this line alone; a failed one adds a further line after it.
    QCOMPARE(host_->logLines(), QStringList{QStringLiteral("[TCP] Sending /HELLO to 127.0.0.1:%1").arg(peer_->port())});

    // With no running server the DTO still carries an alias and a port, here the host's Tester and
    // 41284.
    host_->server_.reset();
    QCOMPARE(client_->buildRegisterDto().alias, QString("Tester"));
    QCOMPARE(client_->buildRegisterDto().port, std::optional<qint64>(41284));
  }

  // Unlike fetchInfo(), which stays silent on such failures, postHello() logs them. For an error
  // status the line holds the code and the message taken from the JSON body.
  void helloFailuresAreLogged() {
    peer_->answer = HttpResponse{404, "application/json", R"({"message":"Not available"})"};
    // Read now, because peer_ is gone by the time the second hello needs the number.
    const int port = peer_->port();
    QVERIFY(!test::runTask(client_->postHello(std::nullopt, "127.0.0.1", port)));
    QCOMPARE(host_->logLines().last(), QStringLiteral("[TCP] Failed /HELLO to 127.0.0.1:%1: [404] Not available").arg(port));

    peer_.reset();  // nobody listens any more
    QVERIFY(!test::runTask(client_->postHello(std::nullopt, "127.0.0.1", port)));
    // Only the start of the line is compared; the reason for a refused connection is left open.
    QVERIFY(host_->logLines().last().startsWith(QStringLiteral("[TCP] Failed /HELLO to 127.0.0.1:%1: ").arg(port)));
  }

  void describesPairedAndOwnDevices() {
    FavoriteDevice paired;
    paired.fingerprint = "abc";
    paired.port = 41299;
    paired.alias = "Their name";
    paired.editedAlias = "My name for it";
    paired.deviceType = DeviceType::android;
    // The edited alias wins over the peer's own name, and the model stays empty because none is
    // taken from the favourite.
    QCOMPARE(deviceFromFavorite(paired, "10.0.0.4"),
             (Device{"10.0.0.4", 41299, "abc", "My name for it", std::nullopt, DeviceType::android}));
    paired.editedAlias.reset();
    QCOMPARE(deviceFromFavorite(paired, "10.0.0.4").alias, QString("Their name"));

    const DeviceInfo info{DeviceType::linux, "Linux"};
    // Without a network or a running server, dashes fill the address and alias and the port is -1.
    // With several local addresses the first one is used, as the next check shows.
    QCOMPARE(ownDevice(NetworkState{}, std::nullopt, "abc", info),
             (Device{"-", -1, "abc", "-", QString("Linux"), DeviceType::linux}));
    QCOMPARE(ownDevice(NetworkState{{"10.0.0.2", "10.0.0.3"}, true}, RunningServer{"Me", 41300}, "abc", info),
             (Device{"10.0.0.2", 41300, "abc", "Me", QString("Linux"), DeviceType::linux}));
  }

 private:
  StoredSecurityContext own_;
  StoredSecurityContext peerIdentity_;
  // Members are destroyed in reverse order, so keep each one below those it is built from.
  std::unique_ptr<test::TestHost> host_;
  std::unique_ptr<TlsFingerprintRegistry> registry_;
  std::unique_ptr<PeerHttpClients> clients_;
  std::unique_ptr<TcpDiscoveryClient> client_;
  std::unique_ptr<PeerServer> peer_;
};

PELMORA_NETNS_TEST_MAIN(TcpDiscoveryClientTest)
#include "tst_tcp_discovery_client.moc"
