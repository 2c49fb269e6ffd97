/*
 * Sends one HTTP request over a TLS socket driven by the event loop and reads the answer with
 * http_parser. sendStreamedUpload creates an object per attempt, starts it and waits for its
 * finished signal. In between, socket signals drive the certificate decision, the head, the body
 * in pieces and the answer. Success, failure, time-out and cancel all end in finish, which hands
 * the socket to the pool or releases it. The first failure recorded decides which HttpRequestError
 * is thrown.
 */
#include "transfer/client/streamed_upload.h"

#include "transfer/security/security_context.h"
#include "transfer/client/request_time_limits.h"
#include "transfer/client/upload_connection_pool.h"

#include <QBuffer>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <http_parser.h>

#include <qcoro/qcorosignal.h>

#include <limits>

namespace pelmora {

namespace {

// Bytes read from the body device per write, and the most the socket may hold unsent
// (plain and encrypted together) before the next piece is read.
constexpr qint64 pieceBytes = 128 * 1024;
// Checked before each piece, so the queue may pass it by about one piece: at 500 KiB queued,
// another 128 KiB is still written, making 628 KiB.
constexpr qint64 queuedBytesLimit = 512 * 1024;

// The waiting coroutine may resume inside the finished signal, so the sender has to outlive that
// call instead of being deleted on the spot.
struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// One attempt at a request, good for a single start. finished_ marks its end; failure_ can be set
// earlier, while a refused certificate waits for its queued finish, so pump checks both.
class StreamedUpload : public QObject {
  Q_OBJECT

 public:
  // failureOfExpiry picks from this enum by name, so the four time-outs and canceled must keep
  // theirs; none also stands for success.
  enum class Failure {
    none, connectTimeout, sendTimeout, receiveTimeout, totalTimeout, canceled, refused, connection, body
  };

  StreamedUpload(const PeerHttpClientOptions& options, const QSslConfiguration& sslConfiguration,
                 TlsFingerprintRegistry& registry, std::set<QString> pins, const PeerRequest& request,
                 UploadConnectionPool& pool)
      : options_(options),
        sslConfiguration_(sslConfiguration),
        registry_(registry),
        pool_(&pool),
        pins_(std::move(pins)),
        request_(request),
        deadlines_(this, options.connectTimeout, request, [this](RequestDeadlines::Expiry expiry) { expired(expiry); }) {
    // A client destroyed meanwhile cancels the request, as it does its other requests.
    connect(&pool, &QObject::destroyed, this, [this] { fail(Failure::canceled); });
    const QUrl url(request.url);
    host_ = url.host();
    port_ = url.port(443);
    // The request line needs the percent-encoded form: path "/a b" with query "x=1" gives
    // "/a%20b?x=1". A URL without a path asks for "/".
    target_ = url.path(QUrl::FullyEncoded).toUtf8();
    if (target_.isEmpty()) target_ = "/";
    if (url.hasQuery()) target_ += "?" + url.query(QUrl::FullyEncoded).toUtf8();
    if (request_.bodyDevice == nullptr) {
      memoryBody_.setData(request_.body);
      memoryBody_.open(QIODevice::ReadOnly);
      body_ = &memoryBody_;
    } else {
      body_ = request_.bodyDevice;
    }
    total_ = request.contentLength.value_or(body_->size());

    http_parser_init(&parser_, HTTP_RESPONSE);
    parser_.data = this;
    http_parser_settings_init(&settings_);
    // The parser may deliver a name or a value in several parts, so both are appended. A name that
    // follows a value means the previous header is complete and can be stored; the last header has
    // no such successor and is stored in on_headers_complete.
    settings_.on_header_field = [](http_parser* p, const char* at, size_t length) {
      auto* self = static_cast<StreamedUpload*>(p->data);
      if (self->inValue_) {
        self->storeHeader();
        self->inValue_ = false;
      }
      self->field_.append(at, qsizetype(length));
      return 0;
    };
    settings_.on_header_value = [](http_parser* p, const char* at, size_t length) {
      auto* self = static_cast<StreamedUpload*>(p->data);
      self->inValue_ = true;
      self->value_.append(at, qsizetype(length));
      return 0;
    };
    settings_.on_headers_complete = [](http_parser* p) {
      auto* self = static_cast<StreamedUpload*>(p->data);
      if (self->inValue_) self->storeHeader();
      self->response_.status = int(p->status_code);
      return 0;
    };
    settings_.on_body = [](http_parser* p, const char* at, size_t length) {
      auto* self = static_cast<StreamedUpload*>(p->data);
      // Beyond the limit the parser stops, and the answer is refused as invalid.
      if (self->response_.body.size() + qint64(length) > peerAnswerBytesLimit) return 1;
      self->response_.body.append(at, qsizetype(length));
      return 0;
    };
    settings_.on_message_complete = [](http_parser* p) {
      static_cast<StreamedUpload*>(p->data)->answered_ = true;
      return 0;
    };
  }

  // After finish the socket is already released or belongs to the pool, so only an upload dropped
  // while running has one to release.
  ~StreamedUpload() override {
    if (!finished_ && socket_ != nullptr) releaseSocket();
  }

  // Over an idle kept-alive connection to the endpoint under the same pins when there is
  // one (and `mayReuse`), else over a new one.
  void start(bool mayReuse) {
    socket_ = mayReuse ? pool_->take(host_, port_, pins_) : nullptr;
    reused_ = socket_ != nullptr;
    if (reused_) {
      watchSocket();
      // Handshake and certificate check took place when this connection was opened under the same
      // pins, so the head can go out at once.
      decided_ = true;
      connected_ = true;
      writeHead();
      pump();
      return;
    }
    socket_ = new QSslSocket;
    socket_->setProxy(QNetworkProxy::NoProxy);
    socket_->setSslConfiguration(sslConfiguration_);
    watchSocket();
    socket_->connectToHostEncrypted(host_, quint16(port_));
  }

  // A kept-alive connection the peer had closed before it read anything of the request:
  // the request may go again over a new one.
  bool failedOnStaleConnection() const { return reused_ && received_ == 0 && failure_ == Failure::connection; }

  Failure failure() const { return failure_; }
  bool isFinished() const { return finished_; }
  const QString& errorText() const { return errorText_; }
  const QString& host() const { return host_; }
  int port() const { return port_; }
  PeerResponse& response() { return response_; }

 signals:
  void finished();

 private:
  // Inside the handshake: nothing of the request is written until it is accepted.
  void decide(const QList<QSslError>& errors) {
    decided_ = true;
    QSslCertificate certificate;
    // The first error that carries a certificate supplies it; failing that, the socket is asked.
    for (const QSslError& error : errors) {
      if (!certificate.isNull()) break;
      certificate = error.certificate();
    }
    if (certificate.isNull()) certificate = socket_->peerCertificate();
    if (certificate.isNull()) {
      refuse();
      return;
    }
    const QString fingerprint = fingerprintOf(certificate);
    registry_.recordObserved(fingerprint, host_, port_);
    if (!pins_.empty() && !pins_.contains(fingerprint)) {
      refuse();
      return;
    }
    // The fingerprint decides in place of a certificate chain: with no trusted roots, errors are
    // expected from the right peer too. Only the errors listed here are ignored.
    if (!errors.isEmpty()) socket_->ignoreSslErrors(errors);
  }

  // Not ignoring the errors fails the handshake; the socket is closed from the event
  // loop, outside the handshake's callback.
  void refuse() {
    if (failure_ != Failure::none) return;
    // Set at once, so that nothing is written before the queued finish runs.
    failure_ = Failure::refused;
    QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection);
  }

  void watchSocket() {
    connect(socket_, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) { decide(errors); });
    connect(socket_, &QSslSocket::encrypted, this, [this] {
      // A handshake without errors emits no sslErrors, so the certificate is still undecided here.
      if (!decided_) decide({});
      if (failure_ != Failure::none) return;
      connected_ = true;
      writeHead();
      pump();
    });
    connect(socket_, &QSslSocket::encryptedBytesWritten, this, [this] { pump(); });
    connect(socket_, &QSslSocket::bytesWritten, this, [this] { pump(); });
    connect(socket_, &QSslSocket::readyRead, this, [this] { readAnswer(); });
    connect(socket_, &QSslSocket::disconnected, this, [this] { ended(); });
    connect(socket_, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
      // A close by the peer may be the regular end of an answer without a length, so ended decides
      // whether it is a failure.
      if (error == QAbstractSocket::RemoteHostClosedError) {
        ended();
        return;
      }
      if (errorText_.isEmpty()) errorText_ = socket_->errorString();
      fail(Failure::connection);
    });
  }

  void writeHead() {
    QByteArray head = request_.method + " " + target_ + " HTTP/1.1\r\n";
    head += "Host: " + host_.toUtf8() + ":" + QByteArray::number(port_) + "\r\n";
    if (!request_.contentType.isEmpty()) head += "Content-Type: " + request_.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(total_) + "\r\n";
    // The connection stays open for the session's next upload.
    head += "Accept-Encoding: identity\r\n\r\n";
    socket_->write(head);
    restartPhaseTimer();
  }

  // Data moves from the plain buffer to the encrypted one and from there to the network, so only a
  // sum of zero means that everything was handed over.
  qint64 queued() const { return socket_->bytesToWrite() + socket_->encryptedBytesToWrite(); }

  void pump() {
    if (!connected_ || failure_ != Failure::none || finished_) return;
    // Restarted with each progress of the socket, so the send limit bounds a pause and not the
    // whole upload.
    restartPhaseTimer();
    while (written_ < total_ && queued() < queuedBytesLimit) {
      const qint64 want = std::min(pieceBytes, total_ - written_);
      // A piece of its own each time: the socket keeps it as it is instead of copying it
      // into its buffer, and encrypts straight from it.
      QByteArray piece(want, Qt::Uninitialized);
      const qint64 got = body_->read(piece.data(), want);
      // The announced length can no longer be met, so the request cannot be completed. A device
      // that merely has no data yet also ends up here; it must have its bytes at hand.
      if (got <= 0) {
        errorText_ = got < 0 ? body_->errorString()
                             : QStringLiteral("The file ended before its announced size");
        fail(Failure::body);
        return;
      }
      piece.truncate(got);
      socket_->write(piece);
      written_ += got;
    }
    // What has left the plain buffer counts as sent, even while its encrypted form is queued. The
    // buffer can also hold the head: with 200 head bytes and a 1,000-byte body all waiting, 1,000
    // - 1,200 gives -200, which is raised to 0.
    const qint64 sent = std::max<qint64>(0, written_ - socket_->bytesToWrite());
    if (request_.onUploadProgress && sent != reported_) {
      reported_ = sent;
      request_.onUploadProgress(sent, total_);
    }
    // From here on the receive limit applies. An empty body gets here as soon as the head is out.
    if (written_ >= total_ && queued() == 0 && !sent_) {
      sent_ = true;
      restartPhaseTimer();
    }
  }

  void readAnswer() {
    const QByteArray data = socket_->readAll();
    if (data.isEmpty() || finished_) return;
    if (sent_) restartPhaseTimer();
    received_ += data.size();
    const size_t parsed = http_parser_execute(&parser_, &settings_, data.constData(), size_t(data.size()));
    if (parser_.http_errno != HPE_OK || parsed != size_t(data.size())) {
      errorText_ = QStringLiteral("Invalid answer from %1").arg(hostPortKey(host_, port_));
      fail(Failure::connection);
      return;
    }
    if (answered_) {
      // An early answer, such as an error sent before the whole body was taken, leaves body bytes
      // on their way. They would run into the next request on this connection, so it is not kept.
      keepAlive_ = http_should_keep_alive(&parser_) != 0 && written_ == total_ && queued() == 0;
      finish();
    }
  }

  // The peer closed: an answer without a length ends here.
  void ended() {
    if (finished_) return;
    // Data may still wait in the socket when the close is signalled, and it may complete the
    // answer.
    readAnswer();
    if (finished_) return;
    // A length of zero tells the parser that the stream ended; for an answer delimited by the
    // close, this triggers on_message_complete.
    http_parser_execute(&parser_, &settings_, nullptr, 0);
    if (answered_) {
      finish();
      return;
    }
    if (errorText_.isEmpty()) errorText_ = QStringLiteral("Connection to %1 closed").arg(hostPortKey(host_, port_));
    fail(Failure::connection);
  }

  void storeHeader() {
    if (field_.compare("content-type", Qt::CaseInsensitive) == 0) response_.contentType = value_;
    field_.clear();
    value_.clear();
  }

  // With the upload client's options, connecting has 10 s, sending has 30 days and therefore no
  // timer, and once sent_ is set each part of the answer has 120 s.
  void restartPhaseTimer() {
    if (failure_ != Failure::none) return;
    deadlines_.restartPhase(phaseLimit(options_, sent_));
  }

  void expired(RequestDeadlines::Expiry expiry) { fail(failureOfExpiry<Failure>(expiry, connected_, sent_)); }

  void fail(Failure failure) {
    if (finished_) return;
    // The first failure stays: the disconnect that follows a refused certificate does not turn it
    // into a connection error.
    if (failure_ == Failure::none) failure_ = failure;
    finish();
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    deadlines_.stop();
    if (keepAlive_ && failure_ == Failure::none && pool_) {
      // Cut before the hand-over, so later events of the pooled socket no longer reach this
      // upload.
      socket_->disconnect(this);
      pool_->put(std::exchange(socket_, nullptr), host_, port_, pins_);
    } else if (socket_ != nullptr) {
      releaseSocket();
    }
    // Not from inside one of the socket's signals: the waiting caller goes on from here.
    QMetaObject::invokeMethod(this, &StreamedUpload::finished, Qt::QueuedConnection);
  }

  void releaseSocket() {
    socket_->disconnect(this);
    socket_->deleteLater();
  }

  // Copies: the client that holds them may go before this request has ended.
  const PeerHttpClientOptions options_;
  const QSslConfiguration sslConfiguration_;
  TlsFingerprintRegistry& registry_;
  QPointer<UploadConnectionPool> pool_;
  std::set<QString> pins_;
  PeerRequest request_;
  QBuffer memoryBody_;
  QIODevice* body_ = nullptr;
  QString host_;
  int port_ = 0;
  QByteArray target_;
  qint64 total_ = 0;
  qint64 written_ = 0;
  qint64 reported_ = -1;
  // Raw bytes of the answer, headers included; a single one rules out a second attempt.
  qint64 received_ = 0;
  // Never aborted from here: the TLS backend may still be inside one of its signals or
  // hold a queued write. It goes with deleteLater, once nothing of it is needed.
  QSslSocket* socket_ = nullptr;
  RequestDeadlines deadlines_;
  http_parser parser_{};
  http_parser_settings settings_{};
  QByteArray field_;
  QByteArray value_;
  bool inValue_ = false;
  bool answered_ = false;
  bool decided_ = false;
  bool connected_ = false;
  bool sent_ = false;
  bool finished_ = false;
  bool reused_ = false;
  bool keepAlive_ = false;
  Failure failure_ = Failure::none;
  QString errorText_;
  PeerResponse response_;
};

}  // namespace

QCoro::Task<PeerResponse> sendStreamedUpload(const PeerHttpClientOptions& options,
                                             const QSslConfiguration& sslConfiguration,
                                             TlsFingerprintRegistry& registry, std::set<QString> pins,
                                             PeerRequest request, UploadConnectionPool& pool) {
  const QString url = request.url;
  const qint64 bodyStart = request.bodyDevice != nullptr ? request.bodyDevice->pos() : 0;
  std::unique_ptr<StreamedUpload, DeleteLater> owned;
  // A kept-alive connection may have been closed by the peer just as the request went
  // out; it then goes once more over a new connection.
  for (bool mayReuse : {true, false}) {
    // The second attempt has to send from where the first began. When the device cannot go back,
    // the first attempt stays in owned and its connection failure is thrown below.
    if (!mayReuse && request.bodyDevice != nullptr && !request.bodyDevice->seek(bodyStart)) break;
    owned.reset(new StreamedUpload(options, sslConfiguration, registry, pins, request, pool));
    // This may end the attempt at once, for instance when the first read of the body fails on a
    // reused connection. finished is queued, so the wait below still catches it.
    owned->start(mayReuse);
    co_await qCoro(owned.get(), &StreamedUpload::finished);
    // The second pass does not reuse a connection, so this cannot hold twice and two attempts are
    // the most. The second counts its upload progress from the start again.
    if (!owned->failedOnStaleConnection()) break;
  }
  StreamedUpload& upload = *owned;

  const QString endpoint = hostPortKey(upload.host(), upload.port());
  switch (upload.failure()) {
    case StreamedUpload::Failure::connectTimeout:
      throw HttpRequestError(HttpRequestError::Kind::timedOut,
                             QStringLiteral("Connection to %1 timed out").arg(endpoint), url);
    case StreamedUpload::Failure::sendTimeout:
      throw HttpRequestError(HttpRequestError::Kind::timedOut,
                             QStringLiteral("Sending the request to %1 timed out").arg(endpoint), url);
    case StreamedUpload::Failure::receiveTimeout:
      throw HttpRequestError(HttpRequestError::Kind::timedOut,
                             QStringLiteral("Waiting for the answer of %1 timed out").arg(endpoint), url);
    case StreamedUpload::Failure::totalTimeout:
      throw HttpRequestError(HttpRequestError::Kind::timedOut, QStringLiteral("Request to %1 timed out").arg(endpoint),
                             url);
    case StreamedUpload::Failure::canceled:
      throw HttpRequestError(HttpRequestError::Kind::canceled, QStringLiteral("Request canceled"), url);
    case StreamedUpload::Failure::refused:
      throw HttpRequestError(HttpRequestError::Kind::certificateRefused,
                             QStringLiteral("Certificate of %1 does not match the expected fingerprint").arg(endpoint),
                             url);
    case StreamedUpload::Failure::connection:
    case StreamedUpload::Failure::body:
      throw HttpRequestError(HttpRequestError::Kind::connectionFailed, upload.errorText(), url);
    case StreamedUpload::Failure::none:
      break;
  }
  PeerResponse response = std::move(upload.response());
  // Other statuses are thrown together with the body, so describeFailure can still read the
  // message of, say, a 403 with a JSON answer.
  if (response.status < 200 || response.status > 299) {
    throw HttpRequestError(HttpRequestError::Kind::answer,
                           QStringLiteral("HTTP %1 from %2").arg(response.status).arg(endpoint), url, response.status,
                           response.body, response.contentType);
  }
  co_return response;
}

}  // namespace pelmora

#include "streamed_upload.moc"
