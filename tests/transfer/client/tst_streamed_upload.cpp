#include "../../core/store_fixture.h"
#include "../server/https_test_support.h"

#include "transfer/client/peer_http_client.h"
#include "transfer/send/upload_body_device.h"
#include "transfer/server/json_response.h"

#include <QRandomGenerator>
#include <QSslServer>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace pelmora;
using namespace pelmora::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 MiB = 1024 * 1024;

std::optional<HttpRequestError> failureOf(QCoro::Task<PeerResponse> task) {
  try {
    runTask(std::move(task));
  } catch (const HttpRequestError& error) {
    return error;
  }
  return std::nullopt;
}

}  // namespace

// Uploads whose body is a file go over a TLS connection of their own.
class StreamedUploadTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<HttpsServer> server_;
  QTemporaryDir dir_;
  QString path_;
  QByteArray content_;
  QByteArray received_;
  QByteArray contentType_;
  QString query_;
  QString presentedFingerprint_;
  bool bodyEnded_ = false;

  QString url(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(server_->port()).arg(path); }

  PeerRequest uploadRequest(const QString& path, UploadBodyDevice& body) const {
    PeerRequest request;
    request.method = "POST";
    request.url = url(path);
    request.bodyDevice = &body;
    request.contentLength = content_.size();
    request.contentType = "application/octet-stream";
    return request;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // Not a multiple of any piece size, so the last piece is a short one.
    content_.resize(9 * MiB + 12345);
    QRandomGenerator generator(7);
    for (char& byte : content_) byte = char(generator.bounded(256));
    path_ = dir_.filePath(QStringLiteral("large.bin"));
    QFile file(path_);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content_), content_.size());
  }

  void init() {
    received_.clear();
    contentType_.clear();
    bodyEnded_ = false;
    auto router = std::make_shared<ApiRouter>();
    router->add("POST", "/darova/tarvel/upload", [this](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
      contentType_ = request.header("content-type");
      query_ = request.query.toString();
      presentedFingerprint_ = request.peerCertificate.isNull() ? QString() : fingerprintOf(request.peerCertificate);
      while (const auto chunk = co_await request.body().read()) received_.append(*chunk);
      bodyEnded_ = true;
      co_return jsonResponse(200, std::nullopt, std::nullopt, Json{{"ok", true}});
    });
    router->add("POST", "/refuse", [](const HttpRequest&) -> QCoro::Task<HttpResponse> {
      co_return jsonResponse(403, QStringLiteral("Invalid token"), apiErrorCode::tokenInvalid);
    });
    server_ = startLoopbackServer(router, identity(1));
  }

  void cleanup() { server_.reset(); }

  void bodyArrivesByteIdenticalWithProgressToTheEnd() {
    TlsFingerprintRegistry registry;
    registry.expect(identity(1).certificateHash, QStringLiteral("127.0.0.1"), server_->port());
    PeerHttpClient client({}, identity(3), registry);
    UploadBodyDevice body(path_, 64 * 1024);
    QVERIFY(body.openFile());
    PeerRequest request = uploadRequest(QStringLiteral("/darova/tarvel/upload?sessionId=s1&fileId=f1&token=t1"), body);
    qint64 lastSent = -1;
    qint64 lastTotal = 0;
    bool monotonic = true;
    request.onUploadProgress = [&](qint64 sent, qint64 total) {
      monotonic = monotonic && sent >= lastSent;
      lastSent = sent;
      lastTotal = total;
    };
    const PeerResponse response = runTask(client.send(std::move(request)));
    QCOMPARE(response.status, 200);
    QVERIFY(response.isJson());
    QCOMPARE(response.jsonObject("answer").value("ok", false), true);
    QVERIFY(bodyEnded_);
    QCOMPARE(received_.size(), content_.size());
    QVERIFY(received_ == content_);
    QCOMPARE(contentType_, QByteArray("application/octet-stream"));
    QCOMPARE(query_, QStringLiteral("sessionId=s1&fileId=f1&token=t1"));
    QCOMPARE(presentedFingerprint_, identity(3).certificateHash);
    QVERIFY(monotonic);
    QCOMPARE(lastSent, content_.size());
    QCOMPARE(lastTotal, content_.size());
  }

  void unpinnedEndpointRecordsItsFingerprint() {
    TlsFingerprintRegistry registry;
    PeerHttpClient client({}, identity(3), registry);
    UploadBodyDevice body(path_, 64 * 1024);
    QVERIFY(body.openFile());
    QCOMPARE(runTask(client.send(uploadRequest(QStringLiteral("/darova/tarvel/upload"), body))).status, 200);
    QCOMPARE(registry.observedFingerprint(QStringLiteral("127.0.0.1"), server_->port()),
             std::optional<QString>(identity(1).certificateHash));
  }

  void pinMismatchIsRefusedBeforeAnyRequestByte() {
    // A bare TLS server that counts what reaches it after its handshake.
    QSslServer bare;
    bare.setSslConfiguration(HttpsServer::serverConfiguration(sslKeyOf(identity(1)), sslCertificateOf(identity(1))));
    QVERIFY(bare.listen(QHostAddress::LocalHost, 0));
    qint64 received = 0;
    connect(&bare, &QSslServer::pendingConnectionAvailable, this, [&] {
      while (QTcpSocket* socket = bare.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [&received, socket] { received += socket->readAll().size(); });
      }
    });
    TlsFingerprintRegistry registry;
    registry.expect(identity(2).certificateHash, QStringLiteral("127.0.0.1"), bare.serverPort());
    PeerHttpClient client({}, identity(3), registry);
    UploadBodyDevice body(path_, 64 * 1024);
    QVERIFY(body.openFile());
    PeerRequest request = uploadRequest(QString(), body);
    request.url = QStringLiteral("https://127.0.0.1:%1/darova/tarvel/upload").arg(bare.serverPort());
    const auto failure = failureOf(client.send(std::move(request)));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), HttpRequestError::Kind::certificateRefused);
    QTest::qWait(100);
    QCOMPARE(received, 0);
    QCOMPARE(body.pos(), 0);
    QCOMPARE(registry.observedFingerprint(QStringLiteral("127.0.0.1"), bare.serverPort()),
             std::optional<QString>(identity(1).certificateHash));
  }

  void cancelMidBodyStopsTheUpload() {
    TlsFingerprintRegistry registry;
    PeerHttpClient client({}, identity(3), registry);
    UploadBodyDevice body(path_, 64 * 1024);
    QVERIFY(body.openFile());
    CancelToken token;
    PeerRequest request = uploadRequest(QStringLiteral("/darova/tarvel/upload"), body);
    request.cancel = &token;
    request.onUploadProgress = [&token](qint64 sent, qint64) {
      if (sent > 0) token.cancel();
    };
    const auto failure = failureOf(client.send(std::move(request)));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), HttpRequestError::Kind::canceled);
    QTest::qWait(100);
    QVERIFY(!bodyEnded_);
    QVERIFY(received_.size() < content_.size());
  }

  void failuresKeepTheirKinds() {
    TlsFingerprintRegistry registry;
    PeerHttpClient client({}, identity(3), registry);
    {
      UploadBodyDevice body(path_, 64 * 1024);
      QVERIFY(body.openFile());
      const auto failure = failureOf(client.send(uploadRequest(QStringLiteral("/refuse"), body)));
      QVERIFY(failure);
      QCOMPARE(failure->kind(), HttpRequestError::Kind::answer);
      QCOMPARE(failure->status(), 403);
      QVERIFY(failure->body().contains("Invalid token"));
    }
    {
      QTcpServer closed;
      QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
      const quint16 port = closed.serverPort();
      closed.close();
      UploadBodyDevice body(path_, 64 * 1024);
      QVERIFY(body.openFile());
      PeerRequest request = uploadRequest(QString(), body);
      request.url = QStringLiteral("https://127.0.0.1:%1/darova/tarvel/upload").arg(port);
      const auto failure = failureOf(client.send(std::move(request)));
      QVERIFY(failure);
      QCOMPARE(failure->kind(), HttpRequestError::Kind::connectionFailed);
    }
    {
      // Accepts the connection and never answers the handshake.
      QTcpServer silent;
      QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
      PeerHttpClientOptions options;
      options.connectTimeout = 200ms;
      PeerHttpClient quick(options, identity(3), registry);
      UploadBodyDevice body(path_, 64 * 1024);
      QVERIFY(body.openFile());
      PeerRequest request = uploadRequest(QString(), body);
      request.url = QStringLiteral("https://127.0.0.1:%1/darova/tarvel/upload").arg(silent.serverPort());
      const auto failure = failureOf(quick.send(std::move(request)));
      QVERIFY(failure);
      QCOMPARE(failure->kind(), HttpRequestError::Kind::timedOut);
    }
  }
};

QTEST_GUILESS_MAIN(StreamedUploadTest)
#include "tst_streamed_upload.moc"
