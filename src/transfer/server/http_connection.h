#pragma once

#include "transfer/server/api_router.h"
#include "transfer/server/server_limits.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <http_parser.h>

#include <chrono>
#include <memory>
#include <optional>

namespace pelmora {

// One client connection of the HTTPS server: HTTP/1.1 on http-parser, one request at a
// time, keep-alive, bodies streamed to the handler. It deletes itself once the socket is
// gone and no handler runs any more, so a suspended handler never outlives it.
class HttpConnection : public QObject {
  Q_OBJECT

 public:
  // The request line and headers together; a larger head is refused with 431.
  static constexpr qint64 maxHeaderBytes = 64 * 1024;

  HttpConnection(QSslSocket* socket, std::shared_ptr<const ApiRouter> router, const ServerLimits& limits);
  ~HttpConnection() override;

  // Drops the connection at once; a running handler sees its body fail.
  void abort();

  bool isClosed() const { return closed_; }
  // Waiting for a request that has not begun: closing it loses nothing.
  bool isIdle() const { return !handling_ && !request_ && inbound_.isEmpty(); }
  // Since when the connection has waited for its peer (a request, the rest of a head or
  // body): the last time bytes came. Nothing while the server itself holds it up, with
  // a whole request in hand or a handler that has not taken the body yet.
  std::optional<std::chrono::steady_clock::time_point> waitingOnPeerSince() const;
  const QHostAddress& remoteAddress() const { return remoteAddress_; }

 signals:
  void closed();

 private:
  static int onMessageBegin(http_parser* parser);
  static int onUrl(http_parser* parser, const char* at, size_t length);
  static int onHeaderField(http_parser* parser, const char* at, size_t length);
  static int onHeaderValue(http_parser* parser, const char* at, size_t length);
  static int onHeadersComplete(http_parser* parser);
  static int onBody(http_parser* parser, const char* at, size_t length);
  static int onMessageComplete(http_parser* parser);

  bool countHeaderBytes(size_t length);
  void finishHeaderPair();
  // Reading the socket: as it reports (whole slices of a long body only), or after it
  // has reported all it had (everything).
  enum class PumpMode { wholeSlices, everything };
  void pump(PumpMode mode);
  bool moreBodyComing(qint64 available) const;
  void schedulePump();
  void answerProtocolError(http_errno error);
  QCoro::Task<> serve(std::shared_ptr<HttpRequest> request);
  static QByteArray responseHead(const HttpResponse& response, bool keepAlive);
  void send(const QByteArray& bytes);
  QCoro::Task<> writeInPieces(QByteArray head, const QByteArray& body);
  // After the answer's last byte: a connection not kept alive is closed.
  void endAnswer(bool keepAlive);
  void onDisconnected();
  void checkBodyRate();

  QSslSocket* socket_;
  std::shared_ptr<const ApiRouter> router_;
  ServerLimits limits_;
  QHostAddress remoteAddress_;
  http_parser parser_{};
  http_parser_settings settings_{};
  QByteArray inbound_;
  std::chrono::steady_clock::time_point lastReceived_ = std::chrono::steady_clock::now();
  // Each phase has its own deadline, so bytes that trickle in never keep a connection:
  // waiting for a request, reading its head, and reading its body at a minimum rate.
  QTimer idleTimer_;
  QTimer headTimer_;
  QTimer bodyRateTimer_;
  // Wakes the writing of a large answer when the peer took some of it or went away.
  QTimer answerWake_;
  bool answerTaken_ = false;
  qint64 bodyBytesThisWindow_ = 0;
  bool bodyHeldBackThisWindow_ = false;

  // The request being read.
  std::shared_ptr<HttpRequest> request_;
  std::shared_ptr<HttpBodyStream> body_;
  QByteArray url_;
  QByteArray headerField_;
  QByteArray headerValue_;
  bool readingValue_ = false;
  qint64 headerBytes_ = 0;
  bool headerTooLarge_ = false;
  bool keepAlive_ = false;
  bool dispatchPending_ = false;
  bool messageComplete_ = false;

  bool handling_ = false;
  bool closing_ = false;
  bool closed_ = false;
  bool pumpScheduled_ = false;
};

}  // namespace pelmora
