#include "transfer/server/http_connection.h"

#include "core/logging/log_record.h"
#include "core/logging/logger.h"
#include "core/timing/time_slice.h"

#include <qcoro/qcorotimer.h>

#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace pelmora {

namespace {

const Logger log("Server");

// Read the socket in slices, so that the body limit of the stream is checked often. The
// TLS socket keeps what it decrypts in blocks of 16 KiB, and a read of exactly one whole
// block takes it over instead of copying it.
constexpr qint64 readSlice = 16 * 1024;
// The socket's own buffer; beyond it the kernel holds the data and TCP slows the peer.
constexpr qint64 socketReadBuffer = 256 * 1024;
// A large answer (an offer's tokens run to megabytes) goes out in pieces of this size,
// with no more than the backlog waiting in the socket's buffers; the wait for the peer
// to take some looks again at this interval, so a closed connection is noticed.
constexpr qsizetype answerPieceBytes = 64 * 1024;
constexpr qint64 answerBacklogBytes = 4 * answerPieceBytes;
constexpr std::chrono::milliseconds answerWaitPoll{100};

HttpConnection* connectionOf(http_parser* parser) { return static_cast<HttpConnection*>(parser->data); }

}  // namespace

HttpConnection::HttpConnection(QSslSocket* socket, std::shared_ptr<const ApiRouter> router,
                               const ServerLimits& limits)
    : socket_(socket), router_(std::move(router)), limits_(limits), remoteAddress_(socket->peerAddress()) {
  socket_->setParent(this);
  socket_->setReadBufferSize(socketReadBuffer);
  // An answer is one short write that ends a request: held back by Nagle, it would wait
  // for the peer's delayed acknowledgement before the next upload could start.
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  http_parser_init(&parser_, HTTP_REQUEST);
  parser_.data = this;
  settings_.on_message_begin = &HttpConnection::onMessageBegin;
  settings_.on_url = &HttpConnection::onUrl;
  settings_.on_header_field = &HttpConnection::onHeaderField;
  settings_.on_header_value = &HttpConnection::onHeaderValue;
  settings_.on_headers_complete = &HttpConnection::onHeadersComplete;
  settings_.on_body = &HttpConnection::onBody;
  settings_.on_message_complete = &HttpConnection::onMessageComplete;

  idleTimer_.setSingleShot(true);
  idleTimer_.setInterval(limits_.idleTimeout);
  connect(&idleTimer_, &QTimer::timeout, this, &HttpConnection::abort);
  headTimer_.setSingleShot(true);
  headTimer_.setInterval(limits_.headTimeout);
  connect(&headTimer_, &QTimer::timeout, this, &HttpConnection::abort);
  bodyRateTimer_.setInterval(limits_.bodyRateWindow);
  connect(&bodyRateTimer_, &QTimer::timeout, this, &HttpConnection::checkBodyRate);
  // Awaited as a timer, not as the socket's signal: that signal comes many times, and a
  // signal awaiter that is gone when the next one arrives would be called all the same.
  answerWake_.setSingleShot(true);
  connect(socket_, &QSslSocket::encryptedBytesWritten, this, [this] {
    answerTaken_ = true;
    if (answerWake_.isActive()) answerWake_.start(0);
  });
  connect(socket_, &QSslSocket::readyRead, this, [this] { pump(PumpMode::wholeSlices); });
  connect(socket_, &QSslSocket::disconnected, this, &HttpConnection::onDisconnected);
  idleTimer_.start();
  // Data may have arrived together with the end of the handshake.
  schedulePump();
}

HttpConnection::~HttpConnection() {
  if (body_) body_->fail(QStringLiteral("Connection closed"));
}

std::optional<std::chrono::steady_clock::time_point> HttpConnection::waitingOnPeerSince() const {
  if (closed_ || messageComplete_) return std::nullopt;
  if (body_ && body_->bufferedBytes() >= HttpBodyStream::maxBufferedBytes) return std::nullopt;
  return lastReceived_;
}

void HttpConnection::abort() {
  if (closed_) return;
  socket_->abort();
  onDisconnected();
}

int HttpConnection::onMessageBegin(http_parser* parser) {
  HttpConnection* self = connectionOf(parser);
  self->url_.clear();
  self->headerField_.clear();
  self->headerValue_.clear();
  self->readingValue_ = false;
  self->headerBytes_ = 0;
  self->request_ = std::make_shared<HttpRequest>();
  self->idleTimer_.stop();
  self->headTimer_.start();
  return 0;
}

bool HttpConnection::countHeaderBytes(size_t length) {
  headerBytes_ += qint64(length);
  if (headerBytes_ > maxHeaderBytes) headerTooLarge_ = true;
  return !headerTooLarge_;
}

int HttpConnection::onUrl(http_parser* parser, const char* at, size_t length) {
  HttpConnection* self = connectionOf(parser);
  if (!self->countHeaderBytes(length)) return 1;
  self->url_.append(at, qsizetype(length));
  return 0;
}

void HttpConnection::finishHeaderPair() {
  if (!headerField_.isEmpty()) request_->headers.emplace_back(headerField_.toLower(), headerValue_.trimmed());
  headerField_.clear();
  headerValue_.clear();
}

int HttpConnection::onHeaderField(http_parser* parser, const char* at, size_t length) {
  HttpConnection* self = connectionOf(parser);
  if (!self->countHeaderBytes(length)) return 1;
  if (self->readingValue_) {
    self->finishHeaderPair();
    self->readingValue_ = false;
  }
  self->headerField_.append(at, qsizetype(length));
  return 0;
}

int HttpConnection::onHeaderValue(http_parser* parser, const char* at, size_t length) {
  HttpConnection* self = connectionOf(parser);
  if (!self->countHeaderBytes(length)) return 1;
  self->readingValue_ = true;
  self->headerValue_.append(at, qsizetype(length));
  return 0;
}

int HttpConnection::onHeadersComplete(http_parser* parser) {
  HttpConnection* self = connectionOf(parser);
  self->finishHeaderPair();
  HttpRequest& request = *self->request_;
  request.method = http_method_str(http_method(parser->method));
  const QUrl url = QUrl::fromEncoded(self->url_);
  request.path = url.path(QUrl::FullyDecoded);
  request.query = QUrlQuery(url);
  const QByteArray length = request.header("content-length");
  if (!length.isEmpty()) {
    // http-parser has refused anything but one decimal number by now.
    request.contentLength = length.toLongLong();
  }
  request.remoteAddress = self->socket_->peerAddress();
  request.peerCertificate = self->socket_->peerCertificate();
  self->body_ = std::make_shared<HttpBodyStream>();
  connect(self->body_.get(), &HttpBodyStream::drained, self, &HttpConnection::schedulePump);
  request.setBody(self->body_);
  self->keepAlive_ = http_should_keep_alive(parser) != 0;
  self->headTimer_.stop();
  self->bodyBytesThisWindow_ = 0;
  self->bodyHeldBackThisWindow_ = false;
  self->bodyRateTimer_.start();
  self->dispatchPending_ = true;
  self->messageComplete_ = false;
  return 0;
}

int HttpConnection::onBody(http_parser* parser, const char* at, size_t length) {
  HttpConnection* self = connectionOf(parser);
  self->bodyBytesThisWindow_ += qint64(length);
  // In the middle of a body the whole slice read from the socket is body: it is handed
  // on as it is, shared, instead of copied.
  if (at == self->inbound_.constData() && qsizetype(length) == self->inbound_.size()) {
    self->body_->append(self->inbound_);
  } else {
    self->body_->append(QByteArray(at, qsizetype(length)));
  }
  return 0;
}

int HttpConnection::onMessageComplete(http_parser* parser) {
  HttpConnection* self = connectionOf(parser);
  self->messageComplete_ = true;
  self->bodyRateTimer_.stop();
  self->body_->finish();
  // The next pipelined request waits until this one is answered.
  http_parser_pause(parser, 1);
  return 0;
}

void HttpConnection::schedulePump() {
  if (pumpScheduled_) return;
  pumpScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        pumpScheduled_ = false;
        pump(PumpMode::everything);
      },
      Qt::QueuedConnection);
}

bool HttpConnection::moreBodyComing(qint64 available) const {
  // While a body is read, the parser counts down what its declared length has left.
  return body_ && !messageComplete_ && parser_.content_length != std::numeric_limits<std::uint64_t>::max() &&
         parser_.content_length > std::uint64_t(available);
}

void HttpConnection::pump(PumpMode mode) {
  while (!closing_ && !closed_) {
    if (messageComplete_) break;  // answered first, then the next request is read
    if (body_ && body_->bufferedBytes() >= HttpBodyStream::maxBufferedBytes) {
      bodyHeldBackThisWindow_ = true;
      break;
    }
    if (inbound_.isEmpty()) {
      // No more than is there: a slice sized up front for a few decrypted bytes would
      // travel on to the file writer with its whole unused capacity.
      const qint64 available = socket_->bytesAvailable();
      if (available <= 0) break;
      // The TLS socket tells of every 4 KiB it decrypts. Less than a slice of a body
      // that goes on waits until the socket is done, and goes then with what follows;
      // a head and the end of a body, which an answer waits for, are read at once.
      if (mode == PumpMode::wholeSlices && available < readSlice && moreBodyComing(available)) {
        schedulePump();
        break;
      }
      inbound_ = socket_->read(std::min(readSlice, available));
      if (inbound_.isEmpty()) break;
      lastReceived_ = std::chrono::steady_clock::now();
    }
    const size_t parsed = http_parser_execute(&parser_, &settings_, inbound_.constData(), size_t(inbound_.size()));
    // Cleared rather than cut when all was parsed: the slice may be shared with the body.
    if (qsizetype(parsed) == inbound_.size()) {
      inbound_.clear();
    } else {
      inbound_.remove(0, qsizetype(parsed));
    }
    const auto error = http_errno(parser_.http_errno);
    if (dispatchPending_) {
      dispatchPending_ = false;
      serve(request_);
    }
    if (error == HPE_PAUSED) break;
    if (error != HPE_OK) {
      answerProtocolError(error);
      return;
    }
  }
}

void HttpConnection::answerProtocolError(http_errno error) {
  const bool tooLarge = headerTooLarge_ || error == HPE_HEADER_OVERFLOW;
  if (handling_) {
    // The head was fine and a handler reads the body: it learns that the body broke.
    if (body_) body_->fail(QStringLiteral("Malformed request body"));
    closing_ = true;
    return;
  }
  const HttpResponse response =
      tooLarge ? plainTextResponse(431, "Request Header Fields Too Large") : plainTextResponse(400, "Bad Request");
  send(responseHead(response, false) + response.body);
  endAnswer(false);
}

QCoro::Task<> HttpConnection::serve(std::shared_ptr<HttpRequest> request) {
  handling_ = true;
  HttpResponse response;
  if (const RouteHandler* handler = router_->find(request->method, request->path)) {
    // The path and the error may carry a peer's text: escaped, and never sent back.
    const QString what = QStringLiteral("Request %1 %2 failed")
                             .arg(QString::fromLatin1(request->method), escapeControlCharacters(request->path));
    try {
      response = co_await (*handler)(*request);
    } catch (const std::exception& error) {
      log.warning(what, escapeControlCharacters(QString::fromUtf8(error.what())));
      response = plainTextResponse(500, "Internal Server Error");
    } catch (...) {
      log.warning(what);
      response = plainTextResponse(500, "Internal Server Error");
    }
  } else {
    response = ApiRouter::notFoundResponse();
  }
  // An answer given before the whole body was read ends the connection: the rest of
  // the body is not worth reading.
  const bool keepAlive = keepAlive_ && messageComplete_ && !closing_;
  // Still handling while a large answer is written: the connection outlives the write.
  if (!closed_) {
    const bool isHead = request->method == "HEAD";
    if (!isHead && response.body.size() > answerPieceBytes) {
      co_await writeInPieces(responseHead(response, keepAlive), response.body);
    } else {
      send(responseHead(response, keepAlive) + (isHead ? QByteArray() : response.body));
    }
    if (!closed_) endAnswer(keepAlive);
  }
  handling_ = false;
  if (closed_) {
    deleteLater();
    co_return;
  }
  if (!keepAlive) co_return;
  request_.reset();
  body_.reset();
  messageComplete_ = false;
  http_parser_pause(&parser_, 0);
  idleTimer_.start();
  schedulePump();
}

QByteArray HttpConnection::responseHead(const HttpResponse& response, bool keepAlive) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + httpReasonPhrase(response.status) + "\r\n";
  if (!response.contentType.isEmpty()) head += "Content-Type: " + response.contentType + "\r\n";
  head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return head;
}

void HttpConnection::send(const QByteArray& bytes) {
  // One write, so a short answer's head and body leave in one TLS record and one segment.
  socket_->write(bytes);
  // Encrypted and sent now, not at the socket's next turn of the event loop: the
  // sender waits for this answer before it starts its next upload.
  socket_->flush();
}

QCoro::Task<> HttpConnection::writeInPieces(QByteArray head, const QByteArray& body) {
  // Encrypting megabytes at once would hold every other peer's request that long. The
  // peer's reading paces the pieces, and one that stops reading is dropped after the
  // idle time, as a connection that sends nothing is.
  TimeSlice slice;
  idleTimer_.start();
  send(head + body.first(answerPieceBytes));
  for (qsizetype at = answerPieceBytes; at < body.size() && !closed_;) {
    while (!closed_ && socket_->bytesToWrite() + socket_->encryptedBytesToWrite() >= answerBacklogBytes) {
      answerTaken_ = false;
      answerWake_.start(answerWaitPoll);
      co_await answerWake_;
      if (answerTaken_) idleTimer_.start();
      slice = TimeSlice();
    }
    if (slice.spent()) co_await slice.giveWay();
    if (closed_) break;
    const qsizetype length = std::min(answerPieceBytes, body.size() - at);
    socket_->write(body.constData() + at, length);
    socket_->flush();
    at += length;
  }
  idleTimer_.stop();
}

void HttpConnection::endAnswer(bool keepAlive) {
  if (keepAlive) return;
  closing_ = true;
  // A peer that never reads the answer must not hold the socket either.
  idleTimer_.start();
  if (body_) body_->fail(QStringLiteral("Connection closed"));
  socket_->disconnectFromHost();
}

void HttpConnection::onDisconnected() {
  if (closed_) return;
  closed_ = true;
  idleTimer_.stop();
  headTimer_.stop();
  bodyRateTimer_.stop();
  if (body_) body_->fail(QStringLiteral("Connection closed"));
  if (request_) request_->clientLink().close();
  if (answerWake_.isActive()) answerWake_.start(0);
  emit closed();
  if (!handling_) deleteLater();
}

void HttpConnection::checkBodyRate() {
  // A handler that stopped reading (a slow disk) is no fault of the peer's.
  const bool slow = !bodyHeldBackThisWindow_ && bodyBytesThisWindow_ < limits_.minBodyBytesPerWindow &&
                    !(body_ && body_->bufferedBytes() >= HttpBodyStream::maxBufferedBytes);
  bodyBytesThisWindow_ = 0;
  bodyHeldBackThisWindow_ = false;
  if (slow) abort();
}

}  // namespace pelmora
