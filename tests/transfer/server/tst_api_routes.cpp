/*
 * Drives the HTTPS API over real TLS connections and checks both the answers and the side effects
 * of info, hello, notify and show. init starts a new server for each test row and cleanup stops
 * it; exchange opens a connection, sends raw bytes and returns one answer. A caller is verified
 * when its certificate matches the fingerprint it claims or the paired record, so the tests vary
 * the client: identity 1 is this device, 2 the peer, 3 a stranger. Effects are read from the
 * fixture's fakes, favourites and network log.
 */
#include "server_fixture.h"

#include "transfer/server/request_body.h"

#include <QFile>
#include <QProcess>

using namespace pelmora;
using namespace pelmora::test;
using namespace std::chrono_literals;

namespace {

const StoredSecurityContext& peerIdentity() { return identity(2); }
const StoredSecurityContext& strangerIdentity() { return identity(3); }

// The port is a Json value so that a test can send a number, a text such as "41284", or null.
QByteArray helloBody(const QString& fingerprint, const Json& port = 5001, const QString& version = QStringLiteral("F10")) {
  return QByteArray::fromStdString(Json{{"alias", "Peer"},
                                        {"deviceModel", "Pixel"},
                                        {"deviceType", "android"},
                                        {"fingerprint", fingerprint.toStdString()},
                                        {"port", port},
                                        {"version", version.toStdString()}}
                                       .dump());
}

// Parses with exceptions off: a body that is not JSON gives a discarded value in place of a throw.
Json jsonOf(const RawResponse& response) { return Json::parse(response.body.toStdString(), nullptr, false); }

// Address, port and alias differ from what helloBody and the loopback connection give, so a
// refresh shows in each of them. Without a pairId the record is a favourite that is not paired.
FavoriteDevice pairedPeer(const QString& fingerprint, std::optional<QString> pairId) {
  FavoriteDevice device;
  device.id = QStringLiteral("f1e2d3c4b5a60718293a4b5c6d7e8f90");
  device.fingerprint = fingerprint;
  device.ip = QStringLiteral("10.9.9.9");
  device.port = 41284;
  device.alias = QStringLiteral("Old name");
  device.deviceType = DeviceType::android;
  device.pairId = std::move(pairId);
  device.editedAlias = QStringLiteral("Office phone");
  return device;
}

// Whether this network namespace has no way out: then interfaces made here reach nothing
// beyond this machine.
bool hasNoDefaultRoute() {
  QFile routes(QStringLiteral("/proc/net/route"));
  // If the table cannot be read the answer is false, so the test that would create interfaces is
  // skipped.
  if (!routes.open(QIODevice::ReadOnly)) return false;
  // Skips the column titles. In each later line the second column is the destination in hex, and
  // 00000000 there marks a default route.
  routes.readLine();
  while (!routes.atEnd()) {
    if (routes.readLine().split('\t').value(1) == "00000000") return false;
  }
  return true;
}

bool runIp(const QStringList& arguments) {
  // True just when the command ran and exited with 0; a program that cannot be started or crashes
  // gives a negative result and so counts as failed.
  return QProcess::execute(QStringLiteral("ip"), arguments) == 0;
}

}  // namespace

class ApiRoutesTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ServerFixture> fixture_;

  // Uses a new connection for each call, and a null client presents no certificate. If connecting
  // fails or no answer comes in time, the returned status is 0, which matches none of the expected
  // codes.
  RawResponse exchange(const QByteArray& bytes, const StoredSecurityContext* client = &peerIdentity()) {
    RawHttpsClient raw;
    if (!raw.connect(fixture_->port(), client)) return {};
    raw.send(bytes);
    auto responses = raw.readResponses(1);
    return responses.empty() ? RawResponse{} : responses.front();
  }

  RawResponse postHello(const QByteArray& body, const StoredSecurityContext* client = &peerIdentity()) {
    return exchange(request("POST", "/darova/tarvel/hello", body), client);
  }

  QByteArray infoTarget(const QString& query) { return "/darova/tarvel/info" + (query.isEmpty() ? QByteArray() : "?" + query.toUtf8()); }

 private slots:
  void init() {
    fixture_ = std::make_unique<ServerFixture>();
    // The blanks around the alias are there to be trimmed: the info test expects plain "Office".
    QVERIFY(fixture_->start(QStringLiteral("  Office  ")));
    // The readiness check has taken a token from 127.0.0.1's info bucket; a fresh
    // minute later every test starts from a full bucket.
    fixture_->now += 121s;
  }

  void cleanup() {
    // The stop is a coroutine that works on the service, so it has to finish before the fixture is
    // destroyed.
    runTask(fixture_->service.stopServer());
    fixture_.reset();
  }

  void infoAnswersThisDevicesDescription() {
    const RawResponse response = exchange(request("GET", infoTarget("deviceId=" + peerIdentity().certificateHash)));
    QCOMPARE(response.status, 200);
    QCOMPARE(response.header("content-type"), QByteArray("application/json"));
    const Json expected = {{"alias", "Office"},
                           {"deviceModel", "Linux"},
                           {"deviceType", "linux"},
                           {"fingerprint", fixture_->ownIdentity.certificateHash.toStdString()},
                           {"port", fixture_->port()},
                           {"version", "F10"}};
    QCOMPARE(QByteArray::fromStdString(jsonOf(response).dump()), QByteArray::fromStdString(expected.dump()));
    // The asker is verified here, but without announce=true it is not looked up.
    QVERIFY(fixture_->discovery.probes.empty());
  }

  void infoChecks_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("discoverable");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QString own = identity(1).certificateHash;
    QTest::newRow("no deviceId") << QString() << true << 200 << QString();
    QTest::newRow("own fingerprint") << "deviceId=" + own << true << 412 << "Self-discovered";
    // The comparison respects case: the same hash in upper case passes as another device and is
    // answered normally.
    QTest::newRow("own fingerprint in upper case") << "deviceId=" + own.toUpper() << true << 200 << QString();
    // Hidden and self-addressed at once gives 412, not 404, so the self-check comes before the
    // discoverable check.
    QTest::newRow("own fingerprint while hidden") << "deviceId=" + own << false << 412 << "Self-discovered";
    QTest::newRow("not discoverable") << QString() << false << 404 << "Not available";
  }

  void infoChecks() {
    QFETCH(QString, query);
    QFETCH(bool, discoverable);
    QFETCH(int, status);
    QFETCH(QString, message);
    fixture_->discovery.discoverable = discoverable;
    const RawResponse response = exchange(request("GET", infoTarget(query)));
    QCOMPARE(response.status, status);
    // An empty message in a row means that the body is not compared, as in the rows that expect
    // 200.
    if (!message.isEmpty()) QCOMPARE(response.body, QByteArray::fromStdString(Json{{"message", message.toStdString()}}.dump()));
  }

  void infoAnnounceLooksUpTheVerifiedAsker_data() {
    QTest::addColumn<QString>("portQuery");
    QTest::addColumn<QString>("loggedPort");
    QTest::addColumn<int>("probedPort");  // 0: no look-up
    QTest::newRow("given port") << "&port=5000" << "5000" << 5000;
    // Rows are built before init has started a server, so its port is not known yet; "own" and -1
    // are replaced by the real port in the test body.
    QTest::newRow("no port: own port") << QString() << "own" << -1;
    // Text that is no number is logged as "invalid", while 0 and 65536 are logged as sent. None of
    // the three leads to a look-up, since a port must lie between 1 and 65535.
    QTest::newRow("port not a number") << "&port=abc" << "invalid" << 0;
    QTest::newRow("port 0") << "&port=0" << "0" << 0;
    QTest::newRow("port 65536") << "&port=65536" << "65536" << 0;
  }

  void infoAnnounceLooksUpTheVerifiedAsker() {
    QFETCH(QString, portQuery);
    QFETCH(QString, loggedPort);
    QFETCH(int, probedPort);
    const QString ownPort = QString::number(fixture_->port());
    if (loggedPort == QLatin1String("own")) loggedPort = ownPort;
    if (probedPort == -1) probedPort = fixture_->port();
    const QString asker = peerIdentity().certificateHash;
    // The deviceId equals the hash of the certificate that exchange presents by default, which
    // makes this asker verified.
    const RawResponse response = exchange(request("GET", infoTarget("deviceId=" + asker + "&announce=true" + portQuery)));
    QCOMPARE(response.status, 200);
    QVERIFY(fixture_->networkLogHas(QStringLiteral("[TCP] Received /INFO from 127.0.0.1:") + loggedPort));
    if (probedPort == 0) {
      QVERIFY(fixture_->discovery.probes.empty());
    } else {
      QCOMPARE(fixture_->discovery.probes.size(), 1u);
      QCOMPARE(fixture_->discovery.probes[0],
               (FakeDiscovery::Probe{QStringLiteral("127.0.0.1"), probedPort, std::optional<QString>(asker)}));
    }
  }

  void infoAnnounceFromUnverifiedAskerIsAnsweredButNotLookedUp_data() {
    QTest::addColumn<bool>("presentsCertificate");
    QTest::newRow("other certificate") << true;
    QTest::newRow("no certificate") << false;
  }

  void infoAnnounceFromUnverifiedAskerIsAnsweredButNotLookedUp() {
    QFETCH(bool, presentsCertificate);
    // The query names the peer while the connection presents the stranger's certificate or none.
    // Info stays open to such callers with 200; the look-up alone depends on the match.
    const RawResponse response =
        exchange(request("GET", infoTarget("deviceId=" + peerIdentity().certificateHash + "&announce=true&port=5000")),
                 presentsCertificate ? &strangerIdentity() : nullptr);
    QCOMPARE(response.status, 200);
    QVERIFY(fixture_->discovery.probes.empty());
  }

  void infoIsLimitedPerAddressBeforeTheSelfCheck() {
    RawHttpsClient client;
    QVERIFY(client.connect(fixture_->port(), &peerIdentity()));
    const QByteArray own = infoTarget("deviceId=" + fixture_->ownIdentity.certificateHash);
    // The clock stands still during the loop, so no token comes back however long the 60 requests
    // take. They share one connection and are sent without waiting for answers.
    for (int i = 0; i < 60; ++i) client.send(request("GET", own));
    const auto passed = client.readResponses(60);
    QCOMPARE(passed.size(), 60u);
    for (const auto& response : passed) QCOMPARE(response.status, 412);

    // Request 61 carries the same own fingerprint as the 60 before it. With the self-check first
    // it would get 412 again; 429 shows that the limit is applied earlier and that the refused
    // requests used up tokens too.
    client.send(request("GET", own));
    const auto refused = client.readResponses(1);
    QCOMPARE(refused.size(), 1u);
    QCOMPARE(refused[0].status, 429);
    QCOMPARE(refused[0].body, QByteArray::fromStdString(Json{{"message", "Too many requests"}}.dump()));

    // Another program on the same address shares the bucket; one second earns a token.
    QCOMPARE(exchange(request("GET", infoTarget({}))).status, 429);
    fixture_->now += 1s;
    QCOMPARE(exchange(request("GET", infoTarget({}))).status, 200);
    QCOMPARE(exchange(request("GET", infoTarget({}))).status, 429);
  }

  void helloFromVerifiedPeerRecordsItAndRefreshesThePairedDevice() {
    const QString peer = peerIdentity().certificateHash;
    fixture_->favorites.addFavorite(pairedPeer(peer, QStringLiteral("p1")));
    const RawResponse response = postHello(helloBody(peer));
    QCOMPARE(response.status, 200);
    QVERIFY(jsonOf(response)["fingerprint"] == Json(fixture_->ownIdentity.certificateHash.toStdString()));
    QCOMPARE(fixture_->discovery.devices.size(), 1u);
    // The address is the one the connection came from, as the body carries none; the port is the
    // 5001 that the body declares.
    QCOMPARE(fixture_->discovery.devices[0],
             (Device{QStringLiteral("127.0.0.1"), 5001, peer, QStringLiteral("Peer"), QStringLiteral("Pixel"),
                     DeviceType::android}));
    // Address, port and alias follow the hello, while the name the user gave the device must
    // survive it.
    const FavoriteDevice updated = *fixture_->favorites.find(peer);
    QCOMPARE(updated.ip, QStringLiteral("127.0.0.1"));
    QCOMPARE(updated.port, 5001);
    QCOMPARE(updated.alias, QStringLiteral("Peer"));
    QCOMPARE(updated.editedAlias, std::optional<QString>(QStringLiteral("Office phone")));
    QVERIFY(fixture_->networkLogHas(QStringLiteral("[TCP] Received /HELLO from Peer, 127.0.0.1:5001")));
  }

  void helloFromUnverifiedPeerIsAnsweredButChangesNothing_data() {
    QTest::addColumn<bool>("presentsCertificate");
    QTest::newRow("other certificate") << true;
    QTest::newRow("no certificate") << false;
  }

  void helloFromUnverifiedPeerIsAnsweredButChangesNothing() {
    QFETCH(bool, presentsCertificate);
    const QString peer = peerIdentity().certificateHash;
    const FavoriteDevice before = pairedPeer(peer, QStringLiteral("p1"));
    fixture_->favorites.addFavorite(before);
    // The body claims the peer's fingerprint, but the connection does not prove it. The answer is
    // still 200, so the test has to look at the device list and the stored record to see the
    // difference.
    const RawResponse response = postHello(helloBody(peer), presentsCertificate ? &strangerIdentity() : nullptr);
    QCOMPARE(response.status, 200);
    QVERIFY(fixture_->discovery.devices.empty());
    QCOMPARE(*fixture_->favorites.find(peer), before);
  }

  // Each row is sent with the peer's valid certificate, so a refusal comes from the request itself
  // or from this device being hidden, not from a missing proof of identity.
  void helloRefusals_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("discoverable");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QString peer = identity(2).certificateHash;
    const QString own = identity(1).certificateHash;
    const QByteArray path = "/darova/tarvel/hello";
    QTest::newRow("not JSON") << request("POST", path, "{alias") << true << 400 << "Request body malformed";
    // Valid JSON, but not an object, so it is refused with the same message as text that does not
    // parse.
    QTest::newRow("a list") << request("POST", path, "[1,2]") << true << 400 << "Request body malformed";
    QTest::newRow("no fingerprint") << request("POST", path, R"({"alias":"a","version":"F10","port":1})") << true << 400
                                    << "Request body malformed";
    QTest::newRow("alias of the wrong kind")
        << request("POST", path, R"({"alias":{},"fingerprint":"x","version":"F10","port":1})") << true << 400
        << "Request body malformed";
    // Two checks could refuse this body, the fingerprint and the version X1. The expected 412
    // fixes their order: self-discovery is tested before the protocol version.
    QTest::newRow("own fingerprint before version") << request("POST", path, helloBody(own, 1, "X1")) << true << 412
                                                    << "Self-discovered";
    QTest::newRow("foreign protocol") << request("POST", path, helloBody(peer, 1, "X1")) << true << 405 << "Not allowed";
    QTest::newRow("not discoverable") << request("POST", path, helloBody(peer)) << false << 404 << "Not available";
    QTest::newRow("port 0") << request("POST", path, helloBody(peer, 0)) << true << 400 << "Sender port is invalid";
    QTest::newRow("no port") << request("POST", path, helloBody(peer, nullptr)) << true << 400 << "Sender port is invalid";
    // Declares one byte more than the limit but sends two bytes, so the refusal has to come from
    // the header alone, without waiting for the rest.
    QTest::newRow("declared too long")
        << QByteArray("POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: 65537\r\n\r\n{}") << true << 413
        << "Request body too large";
    QByteArray longBody = helloBody(peer);
    // Blanks after a JSON object are allowed, so length is the one thing wrong with this body.
    // 65537 is one byte above the limit.
    longBody.append(QByteArray(65537 - longBody.size(), ' '));
    // A chunked request declares no total length, so the server has to count while it reads. The
    // chunk size is written in hex, here 10001 for 65537 bytes.
    QTest::newRow("sent too long without length")
        << QByteArray("POST " + path + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
                      QByteArray::number(longBody.size(), 16) + "\r\n" + longBody + "\r\n0\r\n\r\n")
        << true << 413 << "Request body too large";
  }

  void helloRefusals() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, discoverable);
    QFETCH(int, status);
    QFETCH(QString, message);
    fixture_->discovery.discoverable = discoverable;
    const RawResponse response = exchange(bytes);
    QCOMPARE(response.status, status);
    QCOMPARE(response.header("content-type"), QByteArray("application/json"));
    QCOMPARE(response.body, QByteArray::fromStdString(Json{{"message", message.toStdString()}}.dump()));
    // A refused hello must not leave a device behind, whichever check stopped it.
    QVERIFY(fixture_->discovery.devices.empty());
  }

  void helloAcceptsBodiesUpToTheLimitAndLenientPorts_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("port");
    const QString peer = identity(2).certificateHash;
    QByteArray exact = helloBody(peer);
    // Padded with blanks to exactly the limit, which is still accepted; the refusal rows begin one
    // byte higher.
    exact.append(QByteArray(smallJsonBodyLimit - exact.size(), ' '));
    QTest::newRow("exactly 65,536 bytes") << exact << 5001;
    QTest::newRow("port 65535") << helloBody(peer, 65535) << 65535;
    // A port sent as text is read as a number, so "41284" ends up as the integer 41284 in the
    // recorded device.
    QTest::newRow("port as text") << helloBody(peer, "41284") << 41284;
  }

  void helloAcceptsBodiesUpToTheLimitAndLenientPorts() {
    QFETCH(QByteArray, body);
    QFETCH(int, port);
    QCOMPARE(postHello(body).status, 200);
    QCOMPARE(fixture_->discovery.devices.size(), 1u);
    QCOMPARE(fixture_->discovery.devices[0].port, port);
  }

  void helloAnswersOnlyPost() {
    const RawResponse response = exchange(request("GET", "/darova/tarvel/hello"));
    // The wrong method gets 404 without a JSON body, the same answer as an unknown path, and not
    // the 405 that a foreign protocol version gets.
    QCOMPARE(response.status, 404);
    QVERIFY(!response.header("content-type").contains("json"));
  }

  void helloEscapesPeerTextInTheLog() {
    Json body = Json::parse(helloBody(peerIdentity().certificateHash).toStdString());
    // Written raw, the newline would start a second log line that looks like the server's own, and
    // the escape byte would colour a terminal. The entry must show both as visible text on one
    // line.
    body["alias"] = "Evil\n[TCP] forged\x1b[31m";
    QCOMPARE(postHello(QByteArray::fromStdString(body.dump())).status, 200);
    QVERIFY(fixture_->networkLogHas(QStringLiteral("[TCP] Received /HELLO from Evil\\n[TCP] forged\\x1b[31m, 127.0.0.1:5001")));
  }

  void notifyAnswersOnlyVerifiedPairedDevices_data() {
    QTest::addColumn<QString>("storedPairId");
    QTest::addColumn<QString>("sentPairId");
    QTest::addColumn<int>("client");  // identity the sender presents; 0: none
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // The pairId a notice carries is matched with the record's id, not with its own pairId. That
    // field, "p1" here, just has to be present for the device to count as paired.
    const QString id = QStringLiteral("f1e2d3c4b5a60718293a4b5c6d7e8f90");
    QTest::newRow("paired") << "p1" << id << 2 << 200 << "OK";
    QTest::newRow("paired record without pairId") << QString() << id << 2 << 401 << "Unpaired devices";
    QTest::newRow("unknown pairing id") << "p1" << "0000" << 2 << 401 << "Unpaired devices";
    // The id is right in this row and the next, so they show that knowing it is not enough: the
    // connection must also present the certificate stored for the paired device.
    QTest::newRow("another certificate") << "p1" << id << 3 << 401 << "Unpaired devices";
    QTest::newRow("no certificate") << "p1" << id << 0 << 401 << "Unpaired devices";
  }

  void notifyAnswersOnlyVerifiedPairedDevices() {
    QFETCH(QString, storedPairId);
    QFETCH(QString, sentPairId);
    QFETCH(int, client);
    QFETCH(int, status);
    QFETCH(QString, message);
    fixture_->favorites.addFavorite(pairedPeer(
        peerIdentity().certificateHash, storedPairId.isEmpty() ? std::nullopt : std::optional<QString>(storedPairId)));
    // The notice is answered also while this device is hidden.
    fixture_->discovery.discoverable = false;
    const QByteArray body = QByteArray::fromStdString(Json{{"pairId", sentPairId.toStdString()}, {"code", 7}}.dump());
    const RawResponse response =
        exchange(request("POST", "/darova/tarvel/notify", body), client ? &identity(client) : nullptr);
    QCOMPARE(response.status, status);
    QCOMPARE(response.body, QByteArray::fromStdString(Json{{"message", message.toStdString()}}.dump()));
    // The log entry is expected in each row, so a notice is recorded with its code even when it is
    // refused.
    QVERIFY(fixture_->networkLogHas(QStringLiteral("[TCP] Received /NOTIFY:7 from 127.0.0.1")));
  }

  void notifyRefusesMalformedAndOversizeBodies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("no code") << QByteArray(R"({"pairId":"p"})") << 400;
    QTest::newRow("code of the wrong kind") << QByteArray(R"({"pairId":"p","code":"seven"})") << 400;
    // The object itself is complete and valid; the 70,000 blanks behind it push the body over the
    // limit.
    QTest::newRow("too long") << QByteArray(R"({"pairId":"p","code":1})" + QByteArray(70000, ' ')) << 413;
  }

  void notifyRefusesMalformedAndOversizeBodies() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QCOMPARE(exchange(request("POST", "/darova/tarvel/notify", body)).status, status);
  }

  void showAnswersOnlyTheInstanceToken_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<int>("status");
    QTest::newRow("right token") << "token=" + singleInstanceToken << true << 200;
    // Has the right length and differs in the last character alone; the next row is a correct
    // beginning. Together they show that the whole token has to match.
    QTest::newRow("wrong token") << QStringLiteral("token=k3Jx9QpL2mVb7RtY0wZs4NcB") << true << 403;
    QTest::newRow("token prefix") << QStringLiteral("token=k3Jx9QpL2mVb") << true << 403;
    QTest::newRow("no token") << QString() << true << 403;
    // A correct token does not help where the platform has no desktop window, and the caller gets
    // the same 403 as for a wrong one.
    QTest::newRow("right token, not a desktop") << "token=" + singleInstanceToken << false << 403;
  }

  void showAnswersOnlyTheInstanceToken() {
    QFETCH(QString, query);
    QFETCH(bool, desktop);
    QFETCH(int, status);
    fixture_->window.desktop = desktop;
    fixture_->discovery.discoverable = false;  // no gate on show
    const RawResponse response = exchange(request("POST", "/darova/tarvel/show?" + query.toUtf8()), nullptr);
    QCOMPARE(response.status, status);
    // The body is {} for success and refusal alike, so the status alone tells them apart and the
    // reason is not given.
    QCOMPARE(response.body, QByteArray("{}"));
    QCOMPARE(response.header("content-type"), QByteArray("application/json"));
    // The window may be shown only after the answer has gone out, so success is waited for. For a
    // refusal the expected count is 0 from the start, and the wait ends at once.
    QVERIFY(QTest::qWaitFor([&] { return fixture_->window.shows == (status == 200 ? 1 : 0); }, 1000));
  }

  void showRefusesCallersOnOtherAddresses() {
    if (!hasNoDefaultRoute()) QSKIP("needs a network namespace of its own (see tools/test)");
    // Two ends of a veth pair in this namespace: the request leaves from a non-loopback
    // address of this machine and reaches the server on another.
    runIp({"link", "del", "pmshow0"});
    QVERIFY(runIp({"link", "add", "pmshow0", "type", "veth", "peer", "name", "pmshow1"}));
    // Deleting one end of a veth pair removes the other too. The guard runs also when a QVERIFY
    // below returns early, so the next run finds no leftover link.
    const auto removeLink = qScopeGuard([] { runIp({"link", "del", "pmshow0"}); });
    QVERIFY(runIp({"addr", "add", "10.213.77.1/24", "dev", "pmshow0"}));
    QVERIFY(runIp({"addr", "add", "10.213.77.2/24", "dev", "pmshow1"}));
    QVERIFY(runIp({"link", "set", "pmshow0", "up"}));
    QVERIFY(runIp({"link", "set", "pmshow1", "up"}));

    RawHttpsClient client;
    // Tried again until it succeeds or the time is up, as a link that was just brought up may need
    // a moment before it carries traffic.
    QVERIFY(QTest::qWaitFor(
        [&] { return client.connect(fixture_->port(), nullptr, QHostAddress("10.213.77.2"), "10.213.77.1"); }, 5000));
    client.send(request("POST", "/darova/tarvel/show?token=" + singleInstanceToken.toUtf8()));
    const auto responses = client.readResponses(1);
    QCOMPARE(responses.size(), 1u);
    // The token is right and the window is a desktop one, so the caller's address is the remaining
    // ground for this 403.
    QCOMPARE(responses[0].status, 403);
    QCOMPARE(responses[0].body, QByteArray("{}"));
    // Confirms that the request really left from the other address; over loopback the 403 would
    // prove something else.
    QCOMPARE(client.socket().localAddress(), QHostAddress("10.213.77.2"));
    QCOMPARE(fixture_->window.shows, 0);
  }

  void otherPathsGetTheRouterNotFound() {
    const RawResponse response = exchange(request("POST", "/darova/tarvel/unknown", "{}"));
    QCOMPARE(response.status, 404);
    // The content type tells this 404 from the one a hidden device gives, which carries a JSON
    // message.
    QVERIFY(!response.header("content-type").contains("json"));
  }
};

QTEST_GUILESS_MAIN(ApiRoutesTest)
#include "tst_api_routes.moc"
