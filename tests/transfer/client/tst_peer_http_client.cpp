/*
 * Drives a real client against a loopback HTTPS server and checks both ends: the answer or error
 * kind the client got, and the certificate, headers and body bytes the server saw. A fresh server
 * is started before each test, and its handlers write into members of the test object, so a test
 * reads those members after its request has finished. identity(1) is the server's certificate,
 * identity(3) the one the client shows, and identity(2) serves as a pin that cannot match. Apart
 * from the container test, each test makes its own fingerprint registry, so pins and observations
 * do not carry over.
 */
#include "../../core/store_fixture.h"
#include "../server/https_test_support.h"

#include "core/container/app_container.h"
#include "transfer/security/security_context_service.h"

#include "transfer/client/peer_http_clients.h"
#include "transfer/server/json_response.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QSslServer>
#include <QTcpServer>

#include <qcoro/qcorotimer.h>

using namespace pelmora;
using namespace pelmora::test;
using namespace std::chrono_literals;

namespace {

// Runs the task to its end and turns a thrown HttpRequestError into a value; nullopt means the
// request succeeded. Other exception types pass through and fail the test by themselves.
std::optional<HttpRequestError> failureOf(QCoro::Task<PeerResponse> task) {
  try {
    runTask(std::move(task));
  } catch (const HttpRequestError& error) {
    return error;
  }
  return std::nullopt;
}

}  // namespace

class PeerHttpClientTest : public QObject {
  Q_OBJECT

 private:
  // The handlers capture `this`, so the server must be gone before the test object is; cleanup
  // sees to that after each test.
  std::unique_ptr<HttpsServer> server_;
  int calls_ = 0;
  // Written by the info handler and not reset by init, so a test must request that path before
  // reading it. Empty means the client showed no certificate.
  QString presentedFingerprint_;
  QByteArray acceptEncoding_;
  // Sum of the chunk sizes the upload handler read; the bytes themselves are not kept.
  qint64 bodyBytes_ = 0;

  // Reads the port at the time of the call, because init replaces the server for each test.
  QString url(const QString& path = QStringLiteral("/darova/tarvel/info")) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(server_->port()).arg(path);
  }
  QString endpointHost() const { return QStringLiteral("127.0.0.1"); }

 private slots:
  // The counters start from zero here since tests compare them with exact values, such as 0 calls
  // after a refused certificate.
  void init() {
    calls_ = 0;
    bodyBytes_ = 0;
    auto router = std::make_shared<ApiRouter>();
    router->add("GET", "/darova/tarvel/info", [this](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
      ++calls_;
      presentedFingerprint_ = request.peerCertificate.isNull() ? QString() : fingerprintOf(request.peerCertificate);
      acceptEncoding_ = request.header("accept-encoding");
      co_return jsonResponse(200, std::nullopt, std::nullopt, Json{{"ok", true}});
    });
    router->add("POST", "/refuse", [](const HttpRequest&) -> QCoro::Task<HttpResponse> {
      co_return jsonResponse(403, QStringLiteral("Invalid token"), apiErrorCode::tokenInvalid);
    });
    // The 1500 ms sleep has to stay well above the 300 ms receive timeout and the 200 ms cancel
    // delay used below, or those tests would see a normal answer.
    router->add("GET", "/slow", [](const HttpRequest&) -> QCoro::Task<HttpResponse> {
      co_await QCoro::sleepFor(1500ms);
      co_return jsonResponse(200);
    });
    router->add("POST", "/upload", [this](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
      while (const auto chunk = co_await request.body().read()) bodyBytes_ += chunk->size();
      co_return jsonResponse(200);
    });
    // An answer of the asked size, to a GET and to a POST alike.
    const auto sizedAnswer = [](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
      // Reads any request body to its end before answering, so the small JSON body of the POST
      // rows is consumed as well.
      while (co_await request.body().read()) {
      }
      // The query must carry `bytes`. The body is that many spaces, which is enough because
      // callers compare only its size.
      co_return HttpResponse{200, "application/json", QByteArray(request.queryValue(QStringLiteral("bytes"))->toLongLong(), ' ')};
    };
    router->add("GET", "/answer", sizedAnswer);
    router->add("POST", "/answer", sizedAnswer);
    server_ = startLoopbackServer(router, identity(1));
  }

  void cleanup() { server_.reset(); }

  // Without a pin the handshake is accepted, and the certificate that was seen is stored under its
  // host and port.
  void unpinnedRequestRecordsTheFingerprintPerEndpoint() {
    TlsFingerprintRegistry registry;
    PeerHttpClient client({}, identity(3), registry);
    const PeerResponse response = runTask(client.get(url()));
    QCOMPARE(response.status, 200);
    QVERIFY(response.isJson());
    QCOMPARE(response.body, QByteArray(R"({"ok":true})"));
    QCOMPARE(registry.observedFingerprint(endpointHost(), server_->port()),
             std::optional<QString>(identity(1).certificateHash));
    // The client shows its own identity, as peers expect.
    QCOMPARE(presentedFingerprint_, identity(3).certificateHash);
  }

  // The pin names identity(2) while the server shows identity(1). Zero handler calls prove that no
  // request got through, and the registry still learns the fingerprint that was really presented,
  // even though it was refused.
  void pinnedRequestRefusesAnotherCertificateBeforeSendingAnything() {
    TlsFingerprintRegistry registry;
    registry.expect(identity(2).certificateHash, endpointHost(), server_->port());
    PeerHttpClient client({}, identity(3), registry);
    const auto failure = failureOf(client.get(url()));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), HttpRequestError::Kind::certificateRefused);
    QCOMPARE(calls_, 0);
    QCOMPARE(registry.observedFingerprint(endpointHost(), server_->port()),
             std::optional<QString>(identity(1).certificateHash));
  }

  // A handler count would miss a partial request, so this test works one level lower and counts
  // completed handshakes and raw decrypted bytes.
  void refusedHandshakeCarriesNoRequestByte() {
    // A bare TLS server that counts what reaches it after its handshake.
    QSslServer bare;
    bare.setSslConfiguration(HttpsServer::serverConfiguration(sslKeyOf(identity(1)), sslCertificateOf(identity(1))));
    QVERIFY(bare.listen(QHostAddress::LocalHost, 0));
    qint64 received = 0;
    int handshakes = 0;
    // QSslServer hands out a socket only once its handshake is complete, so a refusal by the
    // client during the handshake leaves this slot uncalled.
    connect(&bare, &QSslServer::pendingConnectionAvailable, this, [&] {
      while (QTcpSocket* socket = bare.nextPendingConnection()) {
        ++handshakes;
        connect(socket, &QTcpSocket::readyRead, this, [&received, socket] { received += socket->readAll().size(); });
      }
    });
    TlsFingerprintRegistry registry;
    registry.expect(identity(2).certificateHash, endpointHost(), bare.serverPort());
    PeerHttpClient client({}, identity(3), registry);
    const auto failure = failureOf(client.get(QStringLiteral("https://127.0.0.1:%1/x").arg(bare.serverPort())));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), HttpRequestError::Kind::certificateRefused);
    // Keeps the event loop running for 100 ms, so that a late handshake or byte would be counted
    // before the zero checks.
    QTest::qWait(100);
    QCOMPARE(handshakes, 0);
    QCOMPARE(received, 0);
  }

  // The pin is given in upper case to show that the comparison ignores case. The second request
  // shows that a matching pin keeps working on the same client.
  void pinnedRequestPassesWithTheExpectedCertificateInAnyCase() {
    TlsFingerprintRegistry registry;
    registry.expect(identity(1).certificateHash.toUpper(), endpointHost(), server_->port());
    PeerHttpClient client({}, identity(3), registry);
    QCOMPARE(runTask(client.get(url())).status, 200);
    QCOMPARE(runTask(client.get(url())).status, 200);
    QCOMPARE(calls_, 2);
  }

  // The first request leaves behind a connection accepted without a pin. Once a pin for
  // identity(2) is set, reusing that connection would skip the check, so the second request must
  // fail and the handler count must stay at 1.
  void keptAliveUnpinnedConnectionNeverCarriesAPinnedRequest() {
    TlsFingerprintRegistry registry;
    PeerHttpClient client({}, identity(3), registry);
    QCOMPARE(runTask(client.get(url())).status, 200);
    registry.expect(identity(2).certificateHash, endpointHost(), server_->port());
    const auto failure = failureOf(client.get(url()));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), HttpRequestError::Kind::certificateRefused);
    QCOMPARE(calls_, 1);
  }

  // A 403 becomes an error of kind `answer` that keeps status and body. The formatted text joins
  // the status with the code and message from the JSON body, giving [403/TOKEN_INVALID] Invalid
  // token.
  void answerOutsideSuccessCarriesStatusAndBody() {
    TlsFingerprintRegistry registry;
    PeerHttpClient client({}, identity(3), registry);
    const auto failure = failureOf(client.postJson(url(QStringLiteral("/refuse")), "{}"));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), HttpRequestError::Kind::answer);
    QCOMPARE(failure->status(), 403);
    QCOMPARE(formatHttpError(*failure), QStringLiteral("[403/TOKEN_INVALID] Invalid token"));
  }

  // The TCP connection succeeds here, so the connect timeout has to cover the TLS handshake too.
  // The limit is 300 ms, and the 1500 ms bound leaves room for a slow machine.
  void silentListenerEndsInConnectTimeout() {
    QTcpServer silent;  // accepts TCP, never speaks TLS
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    TlsFingerprintRegistry registry;
    PeerHttpClientOptions options;
    options.connectTimeout = 300ms;
    PeerHttpClient client(options, identity(3), registry);
    QElapsedTimer clock;
    clock.start();
    const auto failure = failureOf(client.get(QStringLiteral("https://127.0.0.1:%1/x").arg(silent.serverPort())));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), HttpRequestError::Kind::timedOut);
    QVERIFY(formatHttpError(*failure).contains(QStringLiteral("timed out")));
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
  }

  // The connection is made normally and the handler then sleeps five times as long as the 300 ms
  // limit. The kind is the same as for a connect timeout, so the message is checked for the word
  // that tells the phases apart.
  void slowAnswerEndsInReceiveTimeout() {
    TlsFingerprintRegistry registry;
    PeerHttpClientOptions options;
    options.receiveTimeout = 300ms;
    PeerHttpClient client(options, identity(3), registry);
    const auto failure = failureOf(client.get(url(QStringLiteral("/slow"))));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), HttpRequestError::Kind::timedOut);
    QVERIFY(QString::fromUtf8(failure->what()).contains(QStringLiteral("answer")));
  }

  // The cancel fires after 200 ms, while the handler is still in its 1500 ms sleep.
  void cancelAbortsTheRequestAndIsNotATimeout() {
    TlsFingerprintRegistry registry;
    PeerHttpClient client({}, identity(3), registry);
    CancelToken cancel;
    QTimer::singleShot(200ms, &cancel, &CancelToken::cancel);
    PeerRequest request;
    request.url = url(QStringLiteral("/slow"));
    // The request holds only a pointer, so the token must outlive both sends.
    request.cancel = &cancel;
    const auto failure = failureOf(client.send(request));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), HttpRequestError::Kind::canceled);
    // A canceled handle stops later requests before they start.
    QCOMPARE(failureOf(client.send(request))->kind(), HttpRequestError::Kind::canceled);
  }

  // Port 0 lets the system pick a free port; the probe closes at the end of its scope, which
  // leaves a port number nobody listens on.
  void nothingListeningIsAConnectionFailure() {
    quint16 port = 0;
    {
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
      port = probe.serverPort();
    }
    TlsFingerprintRegistry registry;
    PeerHttpClient client({}, identity(3), registry);
    const auto failure = failureOf(client.get(QStringLiteral("https://127.0.0.1:%1/x").arg(port)));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), HttpRequestError::Kind::connectionFailed);
  }

  // The limit is inclusive: exactly peerAnswerBytesLimit bytes pass and one more is refused. The
  // rows repeat this with bodiesOverOwnConnections on, so both ways of sending keep the same
  // limit.
  void answerBeyondTheLimitIsRefused_data() {
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("at the limit") << false << peerAnswerBytesLimit;
    QTest::newRow("beyond the limit") << false << peerAnswerBytesLimit + 1;
    QTest::newRow("at the limit, own connection") << true << peerAnswerBytesLimit;
    QTest::newRow("beyond the limit, own connection") << true << peerAnswerBytesLimit + 1;
  }

  void answerBeyondTheLimitIsRefused() {
    QFETCH(bool, streamed);
    QFETCH(qint64, bytes);
    TlsFingerprintRegistry registry;
    PeerHttpClientOptions options;
    options.bodiesOverOwnConnections = streamed;
    PeerHttpClient client(options, identity(3), registry);
    const QString target = url(QStringLiteral("/answer?bytes=%1").arg(bytes));
    PeerRequest request = postJsonRequest(target, "{}");
    // Rows without own connections go out as a GET; both methods reach the same handler, so the
    // answers are alike.
    if (!streamed) request.method = "GET";
    if (bytes <= peerAnswerBytesLimit) {
      QCOMPARE(runTask(client.send(request)).body.size(), bytes);
      return;
    }
    // The server did answer 200, yet an oversized answer counts as a failed connection and not as
    // kind `answer`. The message text is what sets it apart from a refused connection.
    const auto failure = failureOf(client.send(request));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), HttpRequestError::Kind::connectionFailed);
    QVERIFY2(formatHttpError(*failure).contains(QStringLiteral("Invalid answer")), qPrintable(formatHttpError(*failure)));
  }

  // Sends 3 MiB from a device instead of from memory. QBuffer works on `data` without copying it,
  // so the array must outlive the device.
  void streamsBodyFromDeviceWithProgress() {
    TlsFingerprintRegistry registry;
    PeerHttpClients clients(identity(3), registry);
    QByteArray data(3 * 1024 * 1024, 'u');
    QBuffer device(&data);
    QVERIFY(device.open(QIODevice::ReadOnly));
    qint64 lastSent = 0;
    PeerRequest request;
    request.method = "POST";
    request.url = url(QStringLiteral("/upload"));
    request.bodyDevice = &device;
    request.contentLength = data.size();
    request.contentType = "application/octet-stream";
    // Keeps the highest value reported, so this test checks that progress reaches the full size,
    // not that it arrives in order.
    request.onUploadProgress = [&](qint64 sent, qint64) { lastSent = std::max(lastSent, sent); };
    QCOMPARE(runTask(clients.uploadClient().send(request)).status, 200);
    QCOMPARE(bodyBytes_, data.size());
    QCOMPARE(lastSent, data.size());
  }

  // Each info request overwrites the recorded header, so it must be checked before the next client
  // is used. `identity` asks for no compression.
  void uploadClientAsksForUncompressedAnswers() {
    TlsFingerprintRegistry registry;
    PeerHttpClients clients(identity(3), registry);
    runTask(clients.uploadClient().get(url()));
    QCOMPARE(acceptEncoding_, QByteArray("identity"));
    runTask(clients.quickClient().get(url()));
    QVERIFY(acceptEncoding_.contains("gzip"));
  }

  // The client comes from the container, and the registry fetched separately from that container
  // must hold what the client observed, which proves that both use one instance. The fingerprint
  // the server saw must likewise equal the one in the container's security state.
  void containerClientsShareTheOneRegistryAndTheDeviceIdentity() {
    StoreFixture store;
    store.ensureIdentity = [](PersistenceService& persistence) {
      return ensureSecurityContext(persistence, QStringLiteral("Pelmora"));
    };
    AppContainer container(AppContainerOverrides{store.open(), {}, {}, {}});
    PeerHttpClients& clients = container.get<PeerHttpClients>();
    QCOMPARE(runTask(clients.quickClient().get(url())).status, 200);
    QCOMPARE(container.get<TlsFingerprintRegistry>().observedFingerprint(endpointHost(), server_->port()),
             std::optional<QString>(identity(1).certificateHash));
    QCOMPARE(presentedFingerprint_, container.get<SecurityContextService>().state().certificateHash);
  }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(PeerHttpClientTest)
#include "tst_peer_http_client.moc"
