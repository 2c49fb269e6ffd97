/*
 * Runs a real HTTPS server on loopback and talks to it through a raw TLS client, so that framing,
 * keep-alive and closing can be checked on the wire. Before each test, init builds a new router
 * and server whose handlers record what they saw in members of the test object. A test sends
 * bytes, waits for answers or for a recorded value, then compares both sides. Those members are
 * the only link between handlers and tests, so they have to be cleared before the next server
 * starts.
 */
#include "https_test_support.h"

#include "transfer/server/http_connection.h"
#include "transfer/server/json_response.h"

#include <qcoro/qcorotimer.h>

using namespace pelmora;
using namespace pelmora::test;
using namespace std::chrono_literals;

namespace {

// What the streaming route saw.
struct BodyLog {
  qint64 total = 0;
  int chunks = 0;
  // Highest fill of the body stream seen right after a read, not the size of a chunk.
  qint64 maxBuffered = 0;
  // Set once the read loop has ended. It does not prove that the whole body came, so compare total
  // as well.
  bool done = false;
};

}  // namespace

class HttpsServerTest : public QObject {
  Q_OBJECT

 private:
  std::shared_ptr<ApiRouter> router_;
  std::unique_ptr<HttpsServer> server_;
  BodyLog bodyLog_;
  int calls_ = 0;
  // Not cleared by init. Each info request overwrites it, with an empty string when the client
  // sent no certificate.
  QString lastPeerFingerprint_;

 private slots:
  void init() {
    bodyLog_ = {};
    calls_ = 0;
    router_ = std::make_shared<ApiRouter>();
    router_->add("GET", "/darova/tarvel/info", [this](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
      ++calls_;
      lastPeerFingerprint_ = request.peerCertificate.isNull() ? QString() : fingerprintOf(request.peerCertificate);
      // The "-" stands for a missing deviceId, so a test can tell from the body whether the query
      // was parsed.
      co_return jsonResponse(200, std::nullopt, std::nullopt,
                             Json{{"query", request.queryValue("deviceId").value_or("-").toStdString()}});
    });
    // A plain lambda that passes on the task of readSlowly. That coroutine keeps only a reference
    // to the request, so the request must live until the task has finished.
    router_->add("POST", "/stream", [this](const HttpRequest& request) { return readSlowly(request); });
    router_->add("POST", "/early", [](const HttpRequest&) -> QCoro::Task<HttpResponse> {
      co_return jsonResponse(413, QStringLiteral("Request body too large"));
    });
    router_->add("POST", "/fails", [](const HttpRequest&) -> QCoro::Task<HttpResponse> {
      throw std::runtime_error("handler broke");
      // Never reached, but the co_return makes this lambda a coroutine. Without it the exception
      // would leave the call itself instead of being kept in the task and rethrown to whoever
      // awaits it.
      co_return HttpResponse{};
    });
    server_ = startLoopbackServer(router_, identity(1));
  }

  // Qt Test calls this after a failed test too, so the old server is gone before init clears the
  // values its handlers write.
  void cleanup() { server_.reset(); }

  void answersSeveralRequestsOnOneKeptAliveConnection() {
    RawHttpsClient client;
    QVERIFY(client.connect(server_->port()));
    client.send(request("GET", "/darova/tarvel/info?deviceId=abc"));
    auto first = client.readResponses(1);
    QCOMPARE(first.size(), 1u);
    QCOMPARE(first[0].status, 200);
    QCOMPARE(first[0].header("content-type"), QByteArray("application/json"));
    QCOMPARE(first[0].header("connection"), QByteArray("keep-alive"));
    QCOMPARE(first[0].body, QByteArray(R"({"query":"abc"})"));

    client.send(request("GET", "/darova/tarvel/info"));
    auto second = client.readResponses(1);
    QCOMPARE(second.size(), 1u);
    QCOMPARE(second[0].body, QByteArray(R"({"query":"-"})"));
    QCOMPARE(calls_, 2);
    QCOMPARE(client.socket().state(), QAbstractSocket::ConnectedState);
  }

  void answersPipelinedRequestsInOrder() {
    RawHttpsClient client;
    QVERIFY(client.connect(server_->port()));
    // Joined into one send, so the later requests can reach the server before the first is
    // answered. The differing ids and the final 404 show the order of the answers.
    client.send(request("GET", "/darova/tarvel/info?deviceId=1") + request("GET", "/darova/tarvel/info?deviceId=2") +
                request("GET", "/nowhere"));
    const auto responses = client.readResponses(3);
    QCOMPARE(responses.size(), 3u);
    QCOMPARE(responses[0].body, QByteArray(R"({"query":"1"})"));
    QCOMPARE(responses[1].body, QByteArray(R"({"query":"2"})"));
    QCOMPARE(responses[2].status, 404);
  }

  void refusesUnknownPathsAndMethodsWithItsOwnNotFound_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/darova/tarvel/nothing");
    // A known path with the wrong method gives 404 here, not 405.
    QTest::newRow("wrong method") << QByteArray("POST") << QByteArray("/darova/tarvel/info");
    // Together with the next row this pins exact path matching: neither a shorter prefix nor an
    // added slash reaches the info handler.
    QTest::newRow("prefix only") << QByteArray("GET") << QByteArray("/darova/tarvel/");
    QTest::newRow("trailing slash") << QByteArray("GET") << QByteArray("/darova/tarvel/info/");
  }

  void refusesUnknownPathsAndMethodsWithItsOwnNotFound() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    RawHttpsClient client;
    QVERIFY(client.connect(server_->port()));
    client.send(request(method, target));
    const auto responses = client.readResponses(1);
    QCOMPARE(responses.size(), 1u);
    QCOMPARE(responses[0].status, 404);
    QVERIFY(!responses[0].header("content-type").contains("json"));
    QCOMPARE(calls_, 0);
  }

  void answersHeadLikeGetWithoutBody() {
    RawHttpsClient client;
    QVERIFY(client.connect(server_->port()));
    client.send(request("HEAD", "/darova/tarvel/info?deviceId=abc"));
    client.send(request("GET", "/darova/tarvel/info?deviceId=abc"));
    // Raw bytes are taken after a fixed wait, because the Content-Length of a HEAD answer does not
    // tell where that answer ends.
    QTest::qWait(200);
    const QByteArray bytes = client.socket().readAll();
    // The HEAD answer announces the GET body's length but carries none: the next bytes
    // are already the GET answer's status line.
    const qsizetype split = bytes.indexOf("HTTP/1.1", 1);
    // The search starts at index 1 to skip the status line of the HEAD answer at 0. A result of -1
    // means that no second answer arrived in time.
    QVERIFY(split > 0);
    // {"query":"abc"} is 15 bytes long.
    QVERIFY(bytes.left(split).contains("Content-Length: 15"));
    QVERIFY(bytes.left(split).endsWith("\r\n\r\n"));
    QVERIFY(bytes.mid(split).endsWith(R"({"query":"abc"})"));
  }

  void streamsBodyToHandlerWithBoundedBuffer() {
    RawHttpsClient client;
    QVERIFY(client.connect(server_->port()));
    constexpr qint64 size = 8 * 1024 * 1024;
    const QByteArray body(size, 'x');
    client.send("POST /stream HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n");
    // Half the body first: the handler must see bytes before the sender has finished.
    client.send(body.left(size / 2));
    QVERIFY(QTest::qWaitFor([this] { return bodyLog_.total > 0; }, 5000));
    // The header promises 8 MiB and only 4 MiB were sent, so a finished body at this point would
    // mean the stream had ended too early.
    QVERIFY(!bodyLog_.done);
    client.send(body.mid(size / 2));
    const auto responses = client.readResponses(1, 30000);
    QCOMPARE(responses.size(), 1u);
    QCOMPARE(responses[0].status, 200);
    QCOMPARE(bodyLog_.total, size);
    QVERIFY(bodyLog_.chunks > 1);
    // The reader is slower than the socket; what waits for it stays near the cap.
    QVERIFY2(bodyLog_.maxBuffered <= HttpBodyStream::maxBufferedBytes + 64 * 1024,
             qPrintable(QString::number(bodyLog_.maxBuffered)));
  }

  // A request may arrive together with the end of its connection: it is still read to
  // its end and handled, as it would have been had it come a moment earlier.
  void readsARequestThatArrivesWithTheClientsClose_data() {
    QTest::addColumn<int>("bodyBytes");
    // A TLS record carries at most 16384 bytes of plaintext. 3000 bytes fit in one, while 204800
    // need at least 13, so part of the body may still be undecrypted when the close arrives.
    QTest::newRow("within one TLS record") << 3000;
    QTest::newRow("several TLS records") << 200 * 1024;
  }

  void readsARequestThatArrivesWithTheClientsClose() {
    QFETCH(int, bodyBytes);
    RawHttpsClient client;
    QVERIFY(client.connect(server_->port()));
    client.send("POST /stream HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(bodyBytes) + "\r\n\r\n" +
                QByteArray(bodyBytes, 'b'));
    // Qt first writes out what is pending and then closes. The client is leaving, so the test
    // checks what the handler read and not the answer.
    client.socket().disconnectFromHost();
    QVERIFY(QTest::qWaitFor([this] { return bodyLog_.done; }, 5000));
    QCOMPARE(bodyLog_.total, qint64(bodyBytes));
  }

  void answersEarlyAndClosesWhenHandlerSkipsBody() {
    RawHttpsClient client;
    QVERIFY(client.connect(server_->port()));
    // Announces 100000000 bytes and sends none. The answer must come without waiting for them, and
    // the connection cannot be reused, since later bytes would still belong to this body.
    client.send("POST /early HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n");
    const auto responses = client.readResponses(1);
    QCOMPARE(responses.size(), 1u);
    QCOMPARE(responses[0].status, 413);
    QCOMPARE(responses[0].header("connection"), QByteArray("close"));
    QVERIFY(client.waitForClosed());
  }

  void capsHeaderSize_data() {
    QTest::addColumn<int>("headerBytes");
    QTest::addColumn<int>("status");
    // The filler is 61440 bytes here and 66560 in the next row, so the cap is only pinned to lie
    // between them. The request line and other headers come on top.
    QTest::newRow("60 KiB passes") << 60 * 1024 << 200;
    QTest::newRow("65 KiB refused") << 65 * 1024 << 431;
    QTest::newRow("200 KiB refused") << 200 * 1024 << 431;
  }

  void capsHeaderSize() {
    QFETCH(int, headerBytes);
    QFETCH(int, status);
    RawHttpsClient client;
    QVERIFY(client.connect(server_->port()));
    client.send(request("GET", "/darova/tarvel/info", {}, "X-Filler: " + QByteArray(headerBytes, 'a') + "\r\n"));
    const auto responses = client.readResponses(1);
    QCOMPARE(responses.size(), 1u);
    QCOMPARE(responses[0].status, status);
  }

  void answersMalformedRequestWithBadRequest() {
    RawHttpsClient client;
    QVERIFY(client.connect(server_->port()));
    client.send("GARBAGE\r\n\r\n");
    const auto responses = client.readResponses(1);
    QCOMPARE(responses.size(), 1u);
    QCOMPARE(responses[0].status, 400);
    QVERIFY(client.waitForClosed());
  }

  void answersEscapedHandlerFailureWith500AndKeepsServing() {
    RawHttpsClient client;
    QVERIFY(client.connect(server_->port()));
    client.send(request("POST", "/fails", "{}"));
    const auto responses = client.readResponses(1);
    QCOMPARE(responses.size(), 1u);
    QCOMPARE(responses[0].status, 500);
    // The text of the exception must stay on the server.
    QVERIFY(!responses[0].body.contains("handler broke"));
    QVERIFY(!responses[0].header("content-type").contains("json"));

    // Uses a new connection, so the test says nothing on whether the failed one stays open.
    RawHttpsClient next;
    QVERIFY(next.connect(server_->port()));
    next.send(request("GET", "/darova/tarvel/info"));
    QCOMPARE(next.readResponses(1).size(), 1u);
  }

  void showsHandlerTheClientCertificate() {
    RawHttpsClient withCertificate;
    QVERIFY(withCertificate.connect(server_->port(), &identity(2)));
    withCertificate.send(request("GET", "/darova/tarvel/info"));
    QCOMPARE(withCertificate.readResponses(1).size(), 1u);
    QCOMPARE(lastPeerFingerprint_, identity(2).certificateHash);

    RawHttpsClient without;
    QVERIFY(without.connect(server_->port()));
    without.send(request("GET", "/darova/tarvel/info"));
    QCOMPARE(without.readResponses(1).size(), 1u);
    // The first client left its fingerprint in this member, so an empty value proves the handler
    // ran again and saw no certificate. The order of the two clients matters.
    QVERIFY(lastPeerFingerprint_.isEmpty());
  }

  void closeDropsOpenConnections() {
    RawHttpsClient client;
    QVERIFY(client.connect(server_->port()));
    server_->close();
    QVERIFY(client.waitForClosed());
    QVERIFY(!server_->isListening());
  }

 private:
  // Kept out of the slots section, since Qt Test would otherwise take it for a test.
  QCoro::Task<HttpResponse> readSlowly(const HttpRequest& request) {
    while (const auto chunk = co_await request.body().read()) {
      bodyLog_.total += chunk->size();
      ++bodyLog_.chunks;
      bodyLog_.maxBuffered = std::max(bodyLog_.maxBuffered, request.body().bufferedBytes());
      // Suspends after each chunk so that the event loop can bring in more data than the reader
      // takes. Without the pause the buffer might never fill enough to test its cap.
      co_await QCoro::sleepFor(1ms);
    }
    bodyLog_.done = true;
    co_return jsonResponse(200);
  }
};

QTEST_MAIN(HttpsServerTest)
#include "tst_https_server.moc"
