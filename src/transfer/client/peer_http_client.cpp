#include "transfer/client/peer_http_client.h"

#include "transfer/security/security_context.h"
#include "transfer/client/request_time_limits.h"
#include "transfer/client/streamed_upload.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslKey>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <utility>

namespace pelmora {

namespace {

// Connections are pooled per host, port and this name. Requests under the same pins
// share connections; requests under other pins, or none, never do.
QString pinnedConnectionName(const std::set<QString>& pins) {
  QStringList names(pins.begin(), pins.end());
  return QStringLiteral("pinned.") + names.join(QLatin1Char('.'));
}

bool isTransportError(QNetworkReply::NetworkError error) {
  // Qt numbers connection-level failures below 200; above are answers it classified.
  return error != QNetworkReply::NoError && int(error) < 200;
}

// Watches one reply: the certificate decision, the phase time-outs, the cancel handle.
class RequestWatch : public QObject {
 public:
  enum class Failure { none, connectTimeout, sendTimeout, receiveTimeout, totalTimeout, canceled, refused, tooLarge };

  RequestWatch(QNetworkReply* reply, const PeerHttpClientOptions& options, TlsFingerprintRegistry& registry,
               std::set<QString> pins, const PeerRequest& request)
      : reply_(reply),
        options_(options),
        registry_(registry),
        pins_(std::move(pins)),
        deadlines_(this, options.connectTimeout, request, [this](RequestDeadlines::Expiry expiry) { expired(expiry); }) {
    const QUrl url = reply->url();
    host_ = url.host();
    port_ = url.port(443);
    onUploadProgress_ = request.onUploadProgress;

    // A client destroyed while this request runs takes the reply with it; from then on
    // nothing here may touch the reply, and no timer may fire for it.
    connect(reply, &QObject::destroyed, this, [this] {
      deadlines_.stop();
      if (failure_ == Failure::none) failure_ = Failure::canceled;
    });
    connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) { decide(errors, true); });
    connect(reply, &QNetworkReply::encrypted, this, [this] {
      if (!decided_) decide({}, false);
      connected();
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
      if (sent > 0) connected();
      if (onUploadProgress_) onUploadProgress_(sent, total);
      if (total > 0 && sent >= total) sent_ = true;
      restartProgressTimer();
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] {
      connected();
      sent_ = true;
      restartProgressTimer();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { answering(); });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
      answering();
      collect();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this] { restartProgressTimer(); });

  }

  Failure failure() const { return failure_; }
  const QString& host() const { return host_; }
  int port() const { return port_; }
  // The answer's body, once the reply has finished.
  QByteArray takeAnswer() {
    collect();
    return std::exchange(answer_, {});
  }

 private:
  // Taken as it comes: read at the end, an answer of megabytes (an offer's of many
  // files) was held twice, in the reply's buffer and in its copy.
  void collect() {
    if (failure_ != Failure::none) return;
    if (answer_.isEmpty()) {
      const qint64 announced = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong();
      if (announced > peerAnswerBytesLimit) {
        refuseAnswer();
        return;
      }
      if (announced > 0) answer_.reserve(qsizetype(announced));
    }
    if (answer_.size() + reply_->bytesAvailable() > peerAnswerBytesLimit) {
      refuseAnswer();
      return;
    }
    answer_.append(reply_->readAll());
  }

  // Aborted from the event loop: the request's awaiter may resume inside the abort.
  void refuseAnswer() {
    failure_ = Failure::tooLarge;
    deadlines_.stop();
    answer_.clear();
    QMetaObject::invokeMethod(
        this, [this] { if (!reply_->isFinished()) reply_->abort(); }, Qt::QueuedConnection);
  }

  // Runs inside the handshake, which Qt holds until this returns: nothing of the
  // request has been written yet.
  // Qt holds its connection thread until this returns, so a refusal only withholds the
  // ignore (the handshake then fails) and never aborts from in here.
  void decide(const QList<QSslError>& errors, bool inHandshakeErrors) {
    decided_ = true;
    // The errors speak of the handshake at hand; the reply's configuration may still
    // describe an earlier connection of its channel, to whoever listened there before.
    QSslCertificate certificate;
    for (const QSslError& error : errors) {
      if (!certificate.isNull()) break;
      certificate = error.certificate();
    }
    if (certificate.isNull()) certificate = reply_->sslConfiguration().peerCertificate();
    if (certificate.isNull()) {
      refuse(inHandshakeErrors);
      return;
    }
    const QString fingerprint = fingerprintOf(certificate);
    registry_.recordObserved(fingerprint, host_, port_);
    const bool accepted = pins_.empty() || pins_.contains(fingerprint);
    if (!accepted) {
      refuse(inHandshakeErrors);
      return;
    }
    if (!errors.isEmpty()) reply_->ignoreSslErrors(errors);
  }

  // withholdIgnore: inside sslErrors, where not ignoring the errors fails the handshake.
  // Otherwise the handshake went through and the reply is aborted from the event loop,
  // outside Qt's handshake callback.
  void refuse(bool withholdIgnore) {
    if (failure_ != Failure::none) return;
    failure_ = Failure::refused;
    deadlines_.stop();
    if (withholdIgnore) return;
    QMetaObject::invokeMethod(
        this, [this] { if (!reply_->isFinished()) reply_->abort(); }, Qt::QueuedConnection);
  }

  void connected() {
    if (connected_) return;
    connected_ = true;
    restartProgressTimer();
  }

  void answering() {
    connected();
    sent_ = true;
    restartProgressTimer();
  }

  void restartProgressTimer() {
    if (!connected_ || failure_ != Failure::none) return;
    deadlines_.restartPhase(phaseLimit(options_, sent_));
  }

  void expired(RequestDeadlines::Expiry expiry) { fail(failureOfExpiry<Failure>(expiry, connected_, sent_)); }

  void fail(Failure failure) {
    if (failure_ != Failure::none) return;
    failure_ = failure;
    deadlines_.stop();
    reply_->abort();
  }

  QNetworkReply* reply_;
  const PeerHttpClientOptions& options_;
  TlsFingerprintRegistry& registry_;
  std::set<QString> pins_;
  QString host_;
  int port_ = 0;
  std::function<void(qint64, qint64)> onUploadProgress_;
  RequestDeadlines deadlines_;
  bool decided_ = false;
  bool connected_ = false;
  bool sent_ = false;
  Failure failure_ = Failure::none;
  QByteArray answer_;
};

struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

bool PeerResponse::isJson() const {
  const QByteArray type = contentType.toLower();
  return type.startsWith("application/json") || (type.contains("+json"));
}

Json PeerResponse::jsonObject(const char* record) const { return parseJsonObject(body, record); }

QSslConfiguration peerClientSslConfiguration(const StoredSecurityContext& identity) {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setPrivateKey(sslKeyOf(identity));
  configuration.setLocalCertificate(sslCertificateOf(identity));
  // No root is trusted, so every peer certificate reaches the decision in sslErrors.
  configuration.setCaCertificates({});
  configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
  configuration.setProtocol(QSsl::TlsV1_2OrLater);
  return configuration;
}

PeerHttpClient::PeerHttpClient(PeerHttpClientOptions options, const StoredSecurityContext& identity,
                               TlsFingerprintRegistry& registry)
    : options_(std::move(options)),
      registry_(registry),
      sslConfiguration_(peerClientSslConfiguration(identity)),
      ownConnections_(options_.idleTimeout) {
  manager_.setProxy(QNetworkProxy::NoProxy);
  manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  manager_.setAutoDeleteReplies(false);
  manager_.setStrictTransportSecurityEnabled(false);
}

QCoro::Task<PeerResponse> PeerHttpClient::send(PeerRequest sent) {
  // A local goes when the answer is returned; the parameter, with its body, would stay
  // until whoever awaits this next waits for something.
  PeerRequest request = std::move(sent);
  const QUrl url(request.url);
  if (request.cancel && request.cancel->isCanceled()) {
    throw HttpRequestError(HttpRequestError::Kind::canceled, QStringLiteral("Request canceled"), request.url);
  }
  const std::set<QString> pins = registry_.pinsFor(url.host(), url.port(443));
  if (request.method != "GET" && (request.bodyDevice != nullptr || options_.bodiesOverOwnConnections)) {
    co_return co_await sendStreamedUpload(options_, sslConfiguration_, registry_, pins, std::move(request),
                                          ownConnections_);
  }

  QNetworkRequest networkRequest(url);
  networkRequest.setSslConfiguration(sslConfiguration_);
  networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  networkRequest.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute,
                              int(options_.idleTimeout.count()));
  networkRequest.setTransferTimeout(0);  // the watch below keeps the time
  if (!pins.empty()) networkRequest.setPeerVerifyName(pinnedConnectionName(pins));
  if (!options_.decompress) networkRequest.setRawHeader("Accept-Encoding", "identity");
  if (!request.contentType.isEmpty()) networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
  if (request.contentLength) networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, *request.contentLength);

  QNetworkReply* raw = nullptr;
  if (request.method == "GET") {
    raw = manager_.get(networkRequest);
  } else if (request.bodyDevice != nullptr) {
    raw = manager_.sendCustomRequest(networkRequest, request.method, request.bodyDevice);
  } else if (request.body.isEmpty()) {
    raw = manager_.sendCustomRequest(networkRequest, request.method);
  } else if (request.method == "POST") {
    raw = manager_.post(networkRequest, request.body);
  } else {
    raw = manager_.sendCustomRequest(networkRequest, request.method, request.body);
  }
  const std::unique_ptr<QNetworkReply, DeleteLater> reply(raw);
  RequestWatch watch(raw, options_, registry_, pins, request);

  co_await qCoro(raw).waitForFinished();

  const QString endpoint = hostPortKey(watch.host(), watch.port());
  switch (watch.failure()) {
    case RequestWatch::Failure::connectTimeout:
      throw HttpRequestError(HttpRequestError::Kind::timedOut,
                             QStringLiteral("Connection to %1 timed out").arg(endpoint), request.url);
    case RequestWatch::Failure::sendTimeout:
      throw HttpRequestError(HttpRequestError::Kind::timedOut,
                             QStringLiteral("Sending the request to %1 timed out").arg(endpoint), request.url);
    case RequestWatch::Failure::receiveTimeout:
      throw HttpRequestError(HttpRequestError::Kind::timedOut,
                             QStringLiteral("Waiting for the answer of %1 timed out").arg(endpoint), request.url);
    case RequestWatch::Failure::totalTimeout:
      throw HttpRequestError(HttpRequestError::Kind::timedOut,
                             QStringLiteral("Request to %1 timed out").arg(endpoint), request.url);
    case RequestWatch::Failure::canceled:
      throw HttpRequestError(HttpRequestError::Kind::canceled, QStringLiteral("Request canceled"), request.url);
    case RequestWatch::Failure::refused:
      throw HttpRequestError(HttpRequestError::Kind::certificateRefused,
                             QStringLiteral("Certificate of %1 does not match the expected fingerprint").arg(endpoint),
                             request.url);
    case RequestWatch::Failure::tooLarge:
      throw HttpRequestError(HttpRequestError::Kind::connectionFailed,
                             QStringLiteral("Invalid answer from %1").arg(endpoint), request.url);
    case RequestWatch::Failure::none:
      break;
  }

  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (isTransportError(raw->error()) || !status.isValid()) {
    throw HttpRequestError(HttpRequestError::Kind::connectionFailed, raw->errorString(), request.url);
  }
  PeerResponse response{status.toInt(), raw->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                        watch.takeAnswer()};
  if (response.status < 200 || response.status > 299) {
    throw HttpRequestError(HttpRequestError::Kind::answer,
                           QStringLiteral("HTTP %1 from %2").arg(response.status).arg(endpoint), request.url,
                           response.status, response.body, response.contentType);
  }
  co_return response;
}

QCoro::Task<PeerResponse> PeerHttpClient::get(const QString& url) {
  PeerRequest request;
  request.url = url;
  co_return co_await send(std::move(request));
}

PeerRequest postJsonRequest(QString url, QByteArray json, CancelToken* cancel) {
  PeerRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.body = std::move(json);
  request.contentType = "application/json";
  request.cancel = cancel;
  return request;
}

QCoro::Task<PeerResponse> PeerHttpClient::postJson(const QString& url, const QByteArray& json) {
  co_return co_await send(postJsonRequest(url, json));
}

std::unique_ptr<PeerHttpClient> createPeerHttpClient(std::chrono::milliseconds connectTimeout,
                                                     const StoredSecurityContext& identity,
                                                     TlsFingerprintRegistry& registry,
                                                     std::optional<std::chrono::milliseconds> receiveTimeout,
                                                     std::optional<std::chrono::milliseconds> sendTimeout,
                                                     std::chrono::seconds idleTimeout, bool decompress,
                                                     bool bodiesOverOwnConnections) {
  PeerHttpClientOptions options;
  options.connectTimeout = connectTimeout;
  options.sendTimeout = sendTimeout.value_or(connectTimeout);
  options.receiveTimeout = receiveTimeout;
  options.idleTimeout = idleTimeout;
  options.decompress = decompress;
  options.bodiesOverOwnConnections = bodiesOverOwnConnections;
  return std::make_unique<PeerHttpClient>(options, identity, registry);
}

}  // namespace pelmora
