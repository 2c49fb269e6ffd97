/*
 * Checks uploads end to end: a body from a file or from memory goes through the client to a
 * loopback TLS server, and the received bytes are compared with those sent. The file is written
 * once for the whole run, while the server and the record of what it received are renewed for each
 * test. The regular server covers content, progress, pins and connection reuse; a hand-written
 * peer closes a kept connection at a chosen moment, which a normal server cannot be made to do
 * reliably. Failed uploads are judged by their error kind and by how far the body got.
 */
#include "../../core/store_fixture.h"
#include "../server/https_test_support.h"

#include "transfer/client/peer_http_client.h"
#include "transfer/client/peer_http_clients.h"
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

// Turns the expected HttpRequestError into a value; nullopt means the upload succeeded, which the
// callers treat as a test failure.
std::optional<HttpRequestError> failureOf(QCoro::Task<PeerResponse> task) {
  try {
    runTask(std::move(task));
  } catch (const HttpRequestError& error) {
    return error;
  }
  return std::nullopt;
}

// A TLS listener that answers each request on its first connection with a kept-alive
// 200 until `dropFirstAfter` answers, then closes that connection when the next request
// arrives, as a peer does whose idle limit ran out just then. Later connections answer
// every request.
class ClosingPeer : public QObject {
 public:
  // With 1, the first connection answers one request and is cut when the second one arrives.
  int dropFirstAfter = 1;
  int connections = 0;
  // Counts answers over all connections; a request that was cut off is not included.
  int answered = 0;
  // Body of the last request that was received whole and answered.
  QByteArray lastBody;

  // Reads just enough HTTP for these tests: it gathers bytes until a head and its body are
  // complete, then answers. Requests must carry a Content-Length, as chunked bodies are not
  // understood.
  bool listen() {
    server_.setSslConfiguration(
        HttpsServer::serverConfiguration(sslKeyOf(identity(1)), sslCertificateOf(identity(1))));
    connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Numbers start at 1, so only the very first connection is subject to dropFirstAfter.
        const int number = ++connections;
        // The readyRead slot runs many times per connection and copies its captures once, so the
        // state it keeps between calls lives on the heap. It is freed when the socket is
        // destroyed.
        auto* buffer = new QByteArray;
        auto* answeredHere = new int(0);
        connect(socket, &QObject::destroyed, this, [buffer, answeredHere] {
          delete buffer;
          delete answeredHere;
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, number, buffer, answeredHere] {
          buffer->append(socket->readAll());
          // Tested before any parsing, so the bytes that just arrived are dropped unanswered. The
          // client thus loses the connection after it has begun to send, which is the case the
          // resend test needs.
          if (number == 1 && *answeredHere == dropFirstAfter) {
            socket->abort();
            // Deletion is deferred because this slot is running inside a signal of the same
            // socket.
            socket->deleteLater();
            return;
          }
          const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
          // The head may arrive in several pieces; the buffer keeps them until the blank line is
          // there.
          if (headEnd < 0) return;
          // Lower case makes the header search independent of how the client writes it. The 16 is
          // the length of "content-length: ", so `at` points to the first digit.
          const QByteArray head = buffer->left(headEnd).toLower();
          const qsizetype at = head.indexOf("content-length: ") + 16;
          const qint64 length = head.mid(at, head.indexOf("\r\n", at) - at).toLongLong();
          // The 4 is the blank line's \r\n\r\n. For the body "first" the length is 5, so nothing
          // happens until headEnd + 9 bytes are buffered.
          if (buffer->size() < headEnd + 4 + length) return;
          lastBody = buffer->mid(headEnd + 4, length);
          // Removes just this request, so the next one on the same connection starts at the front
          // of the buffer.
          buffer->remove(0, headEnd + 4 + length);
          ++*answeredHere;
          ++answered;
          // An HTTP/1.1 answer without a Connection header leaves the connection open, and the
          // exact Content-Length tells the client where the answer ends.
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
        });
      }
    });
    return server_.listen(QHostAddress::LocalHost, 0);
  }
  quint16 port() const { return server_.serverPort(); }

 private:
  QSslServer server_;
};

PeerRequest memoryUpload(quint16 port, QByteArray body) {
  PeerRequest request;
  request.method = "POST";
  request.url = QStringLiteral("https://127.0.0.1:%1/darova/tarvel/upload").arg(port);
  // The length on the next line is taken from request.body because `body` is empty after the move.
  request.body = std::move(body);
  request.contentLength = request.body.size();
  request.contentType = "application/octet-stream";
  return request;
}

}  // namespace

// Uploads go from this thread over kept-alive TLS connections of the client's own.
class StreamedUploadTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<HttpsServer> server_;
  QTemporaryDir dir_;
  QString path_;
  // The expected bytes, filled once in initTestCase and also written to the file; tests must not
  // change them.
  QByteArray content_;
  // Appended to by each upload within a test, so several bodies end up one after the other.
  QByteArray received_;
  QByteArray contentType_;
  QString query_;
  QString presentedFingerprint_;
  // Set only after the read loop has reached the end of the body, so it tells a complete upload
  // from one that broke off.
  bool bodyEnded_ = false;

  QString url(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(server_->port()).arg(path); }

  // Stores a pointer to `body`, which must stay alive until the send is over. The length comes
  // from content_, so the device has to be opened on path_.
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
  // The size comes to 9,449,529 bytes; cut into pieces of 64 KiB that is 144 full ones and a last
  // one of 12,345 bytes.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // Not a multiple of any piece size, so the last piece is a short one.
    content_.resize(9 * MiB + 12345);
    // The fixed seed gives the same content on each run, and random bytes make a swapped or
    // repeated piece show up in the comparison.
    QRandomGenerator generator(7);
    for (char& byte : content_) byte = char(generator.bounded(256));
    path_ = dir_.filePath(QStringLiteral("large.bin"));
    QFile file(path_);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content_), content_.size());
  }

  // The query and fingerprint are not cleared here, as the upload handler overwrites them with
  // each request.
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

  // The matching pin is set beforehand, so this also shows a pinned upload passing.
  void bodyArrivesByteIdenticalWithProgressToTheEnd() {
    TlsFingerprintRegistry registry;
    registry.expect(identity(1).certificateHash, QStringLiteral("127.0.0.1"), server_->port());
    PeerHttpClient client({}, identity(3), registry);
    UploadBodyDevice body(path_, 64 * 1024);
    QVERIFY(body.openFile());
    PeerRequest request = uploadRequest(QStringLiteral("/darova/tarvel/upload?sessionId=s1&fileId=f1&token=t1"), body);
    // Starts at -1 so that a first report of 0 still counts as rising.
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
    // The size was compared first, so a short or overlong upload is reported with its numbers
    // before the contents are looked at.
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

  // The device position is checked along with the byte count: a refused certificate must leave the
  // file unread, not merely unsent.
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
    // The path does not matter here, since the next line replaces the whole URL with that of the
    // bare server.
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

  // The token is canceled from inside the progress callback at the first report above zero, so the
  // stop comes while the body is under way. The body of about 9 MiB is large enough that much of
  // it is still unsent then.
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
    // Gives the server time to take in bytes already on their way, so that a body which did
    // complete would be noticed.
    QTest::qWait(100);
    QVERIFY(!bodyEnded_);
    QVERIFY(received_.size() < content_.size());
  }

  // Three small uploads share one connection. Setting a pin forces a second connection, even
  // though the pin matches the same certificate, and the upload after that reuses the pinned one.
  void uploadsReuseAConnectionOnlyUnderTheSamePins() {
    TlsFingerprintRegistry registry;
    PeerHttpClients clients(identity(3), registry);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(runTask(clients.uploadClient().send(
                           memoryUpload(server_->port(), QByteArray("small file ") + QByteArray::number(i))))
                   .status,
               200);
    }
    // The handler appends, so the joined text proves that each body arrived once and in order.
    QCOMPARE(received_, QByteArray("small file 0small file 1small file 2"));
    QCOMPARE(server_->connectionCount(), 1);
    // Pinned now: the connection opened without a pin does not carry the request.
    registry.expect(identity(1).certificateHash, QStringLiteral("127.0.0.1"), server_->port());
    QCOMPARE(runTask(clients.uploadClient().send(memoryUpload(server_->port(), "pinned"))).status, 200);
    QCOMPARE(server_->connectionCount(), 2);
    QCOMPARE(runTask(clients.uploadClient().send(memoryUpload(server_->port(), "pinned again"))).status, 200);
    QCOMPARE(server_->connectionCount(), 2);
    QVERIFY(received_.endsWith("pinnedpinned again"));
  }

  // A body in memory can simply be sent again, while a file has to be read from its start once
  // more, so both are tried.
  void uploadGoesOverANewConnectionWhenTheKeptOneIsClosed_data() {
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("body in memory") << false;
    QTest::newRow("body from a file") << true;
  }

  // The first upload is answered on connection 1. The second one makes the peer cut that
  // connection, and the client must repeat it on connection 2 without reporting an error, which
  // gives two connections and two answers.
  void uploadGoesOverANewConnectionWhenTheKeptOneIsClosed() {
    QFETCH(bool, fromFile);
    ClosingPeer peer;
    QVERIFY(peer.listen());
    TlsFingerprintRegistry registry;
    PeerHttpClients clients(identity(3), registry);
    QCOMPARE(runTask(clients.uploadClient().send(memoryUpload(peer.port(), "first"))).status, 200);
    // Opened for both rows, but only the file row hands it to the request.
    UploadBodyDevice body(path_, 64 * 1024);
    QVERIFY(body.openFile());
    PeerRequest second = memoryUpload(peer.port(), "second");
    if (fromFile) {
      second.body.clear();
      second.bodyDevice = &body;
      second.contentLength = content_.size();
    }
    QCOMPARE(runTask(clients.uploadClient().send(std::move(second))).status, 200);
    QCOMPARE(peer.connections, 2);
    QCOMPARE(peer.answered, 2);
    // Equality with the whole content shows that the repeated upload began at the first byte and
    // not where the cut attempt had stopped.
    QVERIFY(peer.lastBody == (fromFile ? content_ : QByteArray("second")));
  }

  // Here the server closes the idle connection before the next upload starts, whereas ClosingPeer
  // closes it when the request arrives.
  void uploadAfterTheReceiverClosedAnIdleConnectionSucceeds() {
    ServerLimits limits;
    limits.idleTimeout = 100ms;
    auto router = std::make_shared<ApiRouter>();
    router->add("POST", "/darova/tarvel/upload", [](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
      while (co_await request.body().read()) {
      }
      co_return jsonResponse(200);
    });
    HttpsServer strict(router, HttpsServer::serverConfiguration(sslKeyOf(identity(1)), sslCertificateOf(identity(1))),
                       limits);
    strict.listen(QHostAddress::LocalHost, 0);
    TlsFingerprintRegistry registry;
    PeerHttpClients clients(identity(3), registry);
    QCOMPARE(runTask(clients.uploadClient().send(memoryUpload(strict.port(), "before"))).status, 200);
    // Waits up to 5 seconds for the 100 ms idle limit to take effect; without this the second
    // upload could still find the connection open.
    QTRY_COMPARE_WITH_TIMEOUT(strict.connectionCount(), 0, 5000);
    QCOMPARE(runTask(clients.uploadClient().send(memoryUpload(strict.port(), "after"))).status, 200);
  }

  // Uploads with a body must report the same error kinds as plain requests: an answer outside
  // success, a failed connection and a timeout.
  void failuresKeepTheirKinds() {
    TlsFingerprintRegistry registry;
    PeerHttpClient client({}, identity(3), registry);
    {
      UploadBodyDevice body(path_, 64 * 1024);
      QVERIFY(body.openFile());
      // The handler answers 403 without reading the body, so the client must deliver that answer
      // even though the upload was not consumed.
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
      // Closing the listener leaves a port number that was free a moment ago and now refuses
      // connections.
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
      // Options are given at construction, so the short timeout needs a client of its own.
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
