#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSslCertificate>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace pelmora {

// The body of a request as it arrives: the connection appends, the handler takes. The
// connection stops reading the socket while too much waits here, so a handler that is
// slow to write an upload slows the sender down instead of filling memory.
class HttpBodyStream : public QObject {
  Q_OBJECT

 public:
  // Bytes the connection lets pile up before it stops reading from the socket.
  static constexpr qint64 maxBufferedBytes = 1024 * 1024;

  void append(QByteArray chunk);
  void finish();
  void fail(const QString& reason);

  bool isFinished() const { return finished_; }
  bool hasFailed() const { return failure_.has_value(); }
  qint64 bufferedBytes() const { return buffered_; }
  qint64 receivedBytes() const { return received_; }

  // The next chunk, or nothing once the body is complete. Throws when the connection
  // broke before the end.
  QCoro::Task<std::optional<QByteArray>> read();

 signals:
  void drained();

 private:
  // Resumes the waiting reader from the event loop, never from inside the parser.
  void wakeReader();

  struct ChangeAwaiter {
    HttpBodyStream* stream;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> reader) noexcept { stream->reader_ = reader; }
    void await_resume() const noexcept {}
  };

  std::coroutine_handle<> reader_;
  std::deque<QByteArray> chunks_;
  qint64 buffered_ = 0;
  qint64 received_ = 0;
  bool finished_ = false;
  std::optional<QString> failure_;
};

// The connection broke while a handler was reading the body.
class HttpBodyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the client of a request is still connected. A handler that waits for someone
// other than the client (the user's answer to a pairing request) stops waiting once the
// client has gone, so nobody is asked on behalf of a peer that no longer listens.
class HttpClientLink : public QObject {
  Q_OBJECT

 public:
  bool isClosed() const { return closed_; }
  void close();

 signals:
  void closed();

 private:
  bool closed_ = false;
};

// One request as the route handler sees it: the head parsed, the body still coming.
class HttpRequest {
 public:
  QByteArray method;
  QString path;
  QUrlQuery query;
  std::vector<std::pair<QByteArray, QByteArray>> headers;  // names lower-cased
  std::optional<qint64> contentLength;
  QHostAddress remoteAddress;
  // The certificate the client presented in the handshake; null when it showed none.
  QSslCertificate peerCertificate;

  QByteArray header(const QByteArray& lowerCaseName) const;
  std::optional<QString> queryValue(const QString& key) const;

  // The remote IP address as text; an IPv4 client is written in dotted form.
  QString remoteAddressText() const;

  HttpBodyStream& body() const { return *body_; }
  void setBody(std::shared_ptr<HttpBodyStream> body) { body_ = std::move(body); }
  HttpClientLink& clientLink() const { return *clientLink_; }

 private:
  std::shared_ptr<HttpClientLink> clientLink_ = std::make_shared<HttpClientLink>();
  std::shared_ptr<HttpBodyStream> body_ = std::make_shared<HttpBodyStream>();
};

}  // namespace pelmora
