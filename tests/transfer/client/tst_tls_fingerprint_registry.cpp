/*
 * Checks the registry that keeps, per host and port, the certificate fingerprints a client expects
 * and the ones it has seen, together with the helpers that build peer URLs and word failed
 * requests. Each registry test builds its own registry over clock(), which reads now_, so a pin is
 * aged by adding seconds instead of waiting. Pins restrict an endpoint while they live; without a
 * live one it takes whatever fingerprint comes. The URL and error tests share no state with the
 * rest.
 */
#include "transfer/client/http_request_error.h"
#include "transfer/client/peer_url.h"
#include "transfer/client/tls_fingerprint_registry.h"

#include <QTest>

using namespace pelmora;
using namespace std::chrono_literals;

namespace {
// Lower case matters: the registry hands fingerprints back in that form and QCOMPARE is exact.
// F.toUpper() gives the tests a really different spelling.
const QString F = QStringLiteral("aa11aa11aa11aa11aa11aa11aa11aa11aa11aa11");
const QString G = QStringLiteral("bb22bb22bb22bb22bb22bb22bb22bb22bb22bb22");
const QString host = QStringLiteral("192.168.1.5");
}  // namespace

class TlsFingerprintRegistryTest : public QObject {
  Q_OBJECT

 private:
  // Qt Test runs all slots on one object, so this time carries over from slot to slot. Tests may
  // rely on differences only, not on the absolute value.
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
  TlsFingerprintRegistry::Clock clock() {
    // Captures the object, not the value, so a registry built earlier sees later changes to now_.
    return [this] { return now_; };
  }

 private slots:
  void acceptsAnyFingerprintWithoutPinAndRecordsIt() {
    TlsFingerprintRegistry registry(clock());
    QVERIFY(registry.isAccepted(F, host, 41284));
    registry.recordObserved(F.toUpper(), QStringLiteral("192.168.1.5"), 41284);
    QCOMPARE(registry.observedFingerprint(host, 41284), std::optional<QString>(F));
    QCOMPARE(registry.observedFingerprint(host, 41285), std::nullopt);
  }

  void pinAcceptsOnlyItsFingerprintWhateverTheCase() {
    TlsFingerprintRegistry registry(clock());
    registry.expect(F.toUpper(), host, 41284);
    QVERIFY(!registry.isAccepted(G, host, 41284));
    QVERIFY(registry.isAccepted(F, host, 41284));
    QVERIFY(registry.isAccepted(F.toUpper(), host, 41284));
    // The pin belongs to that port only.
    QVERIFY(registry.isAccepted(G, host, 41285));
  }

  void pinExpiresAfterItsLifetime() {
    TlsFingerprintRegistry registry(clock());
    registry.expect(F, host, 41284);
    // The lifetime is 120 s with the end included: at 120 s G is still refused, at 121 s the
    // endpoint is open again.
    now_ += 120s;
    QVERIFY2(!registry.isAccepted(G, host, 41284), "a pin expiring exactly now still counts");
    now_ += 1s;
    QVERIFY(registry.isAccepted(G, host, 41284));
    QVERIFY(!registry.hasPinsFor(host, 41284));
  }

  void twoPinsForOneEndpointEachLiveUntilTheirOwnExpiry() {
    TlsFingerprintRegistry registry(clock());
    registry.expect(F, host, 41284);
    now_ += 60s;
    registry.expect(G, host, 41284);
    QVERIFY(registry.isAccepted(F, host, 41284));
    QVERIFY(registry.isAccepted(G, host, 41284));
    now_ += 61s;  // F is gone, G still lives
    // F is refused here although its own pin has merely expired: G's live pin, good until 180 s,
    // keeps the endpoint restricted at 121 s.
    QVERIFY(!registry.isAccepted(F, host, 41284));
    QVERIFY(registry.isAccepted(G, host, 41284));
    QCOMPARE(registry.pinsFor(host, 41284), std::set<QString>{G});
  }

  void renewingAPinMovesItsExpiry() {
    TlsFingerprintRegistry registry(clock());
    registry.expect(F, host, 41284);
    now_ += 100s;
    registry.expect(F, host, 41284);
    // Now 200 s after the first pin but 100 s after the second. Had the first expiry of 120 s
    // stayed, G would be accepted.
    now_ += 100s;
    QVERIFY(!registry.isAccepted(G, host, 41284));
  }

  void purgeDropsEndpointsWithoutLivePins() {
    TlsFingerprintRegistry registry(clock());
    registry.expect(F, host, 1);
    registry.expect(F, host, 2);
    now_ += 121s;
    registry.expect(F, host, 3);  // purges first
    QVERIFY(!registry.hasPinsFor(host, 1));
    QVERIFY(!registry.hasPinsFor(host, 2));
    QVERIFY(registry.hasPinsFor(host, 3));
  }

  void observedMapIsEmptiedWhenFull() {
    TlsFingerprintRegistry registry(clock());
    for (int port = 1; port <= 256; ++port) registry.recordObserved(F, host, port);
    QCOMPARE(registry.observedCount(), 256u);
    // The 257th endpoint finds 256 entries, so the map is emptied first and then holds this one
    // alone.
    registry.recordObserved(G, QStringLiteral("10.0.0.1"), 9);
    QCOMPARE(registry.observedCount(), 1u);
    QCOMPARE(registry.observedFingerprint(QStringLiteral("10.0.0.1"), 9), std::optional<QString>(G));
  }

  void keysEndpointsByLowerCasedHostAndPort() {
    QCOMPARE(hostPortKey(QStringLiteral("My-PC.local"), 41284), QStringLiteral("my-pc.local:41284"));
  }

  void buildsPeerUrlsWithQueryAsGiven() {
    const Device device{QStringLiteral("10.0.0.7"), 41284, F, QStringLiteral("x"), std::nullopt, DeviceType::linux};
    QCOMPARE(buildPeerUrl(ApiRoute::upload, device,
                          std::vector<std::pair<QString, QString>>{{"sessionId", "s1"}, {"fileId", "f1"}, {"token", "t1"}}),
             QStringLiteral("https://10.0.0.7:41284/darova/tarvel/upload?sessionId=s1&fileId=f1&token=t1"));
    // An empty parameter list still leaves the question mark, while the call without a list below
    // adds none.
    QCOMPARE(buildPeerUrl(ApiRoute::cancel, device, std::vector<std::pair<QString, QString>>{}),
             QStringLiteral("https://10.0.0.7:41284/darova/tarvel/cancel?"));
    QCOMPARE(buildPeerUrl(ApiRoute::preUpload, device), QStringLiteral("https://10.0.0.7:41284/darova/tarvel/pre-upload"));
    QCOMPARE(urlFor(ApiRoute::hello, QStringLiteral("10.0.0.7"), 5000), QStringLiteral("https://10.0.0.7:5000/darova/tarvel/hello"));
  }

  void expectPeerFingerprintPinsTheDeviceEndpoint() {
    TlsFingerprintRegistry registry(clock());
    expectPeerFingerprint(registry, Device{host, 41284, F, {}, std::nullopt, DeviceType::linux});
    QCOMPARE(registry.pinsFor(host, 41284), std::set<QString>{F});
  }

  void formatsFailedRequests_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    // The kind travels as an int because the column is declared so; the test casts it back.
    const int answer = int(HttpRequestError::Kind::answer);
    QTest::newRow("code") << answer << 403 << QByteArray(R"({"message":"Invalid token","code":"TOKEN_INVALID"})")
                          << "[403/TOKEN_INVALID] Invalid token";
    QTest::newRow("message only") << answer << 423 << QByteArray(R"({"message":"PIN required"})") << "[423] PIN required";
    // A null code counts as no code, so only the status stands in the brackets.
    QTest::newRow("null code") << answer << 409 << QByteArray(R"({"message":"Busy","code":null})") << "[409] Busy";
    // A body that isn't JSON is shown as it is, after the status.
    QTest::newRow("plain text") << answer << 404 << QByteArray("Not Found") << "[404] Not Found";
    QTest::newRow("time-out") << int(HttpRequestError::Kind::timedOut) << 0 << QByteArray()
                              << "Connection to 10.0.0.7:41284 timed out";
  }

  void formatsFailedRequests() {
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    // With a status the error's own message is, say, "HTTP 403", which no row expects, so the text
    // must come from the body. With status 0 the message itself has to come through unchanged.
    const QString message = status ? QStringLiteral("HTTP %1").arg(status) : text;
    const HttpRequestError error(HttpRequestError::Kind(kind), message, QStringLiteral("https://10.0.0.7:41284/"), status,
                                 body);
    QCOMPARE(formatHttpError(error), text);
  }
};

QTEST_GUILESS_MAIN(TlsFingerprintRegistryTest)
#include "tst_tls_fingerprint_registry.moc"
