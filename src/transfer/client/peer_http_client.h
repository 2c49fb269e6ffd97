#pragma once

#include "core/models/json_codec.h"
#include "transfer/security/stored_security_context.h"
#include "transfer/client/cancel_token.h"
#include "transfer/client/http_request_error.h"
#include "transfer/client/tls_fingerprint_registry.h"
#include "transfer/client/upload_connection_pool.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslConfiguration>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class QIODevice;

namespace pelmora {

// A peer's answer is one JSON record, no longer than the largest offer a receiver takes;
// anything larger is no answer and ends the request.
inline constexpr qint64 peerAnswerBytesLimit = 16 * 1024 * 1024;

struct PeerHttpClientOptions {
  // Until the TLS session stands (or, on a kept-alive connection, the request goes out).
  std::chrono::milliseconds connectTimeout{2000};
  // Longest pause while the request is written; none = the connect time-out.
  std::optional<std::chrono::milliseconds> sendTimeout;
  // Longest wait for the answer to begin and for each further part; none = no limit.
  std::optional<std::chrono::milliseconds> receiveTimeout;
  // A kept-alive connection without requests is closed after this.
  std::chrono::seconds idleTimeout{15};
  // Whether compressed answers are asked for and unpacked.
  bool decompress = true;
  // Requests with a body go out from this thread over its own kept-alive connections
  // (the uploads of a session, one after another on each of its lanes), not through
  // Qt's HTTP thread. Bodies from a device always do.
  bool bodiesOverOwnConnections = false;
};

struct PeerRequest {
  QByteArray method = "GET";
  QString url;
  QByteArray body;
  // A streamed body (a file being uploaded); needs contentLength. Not owned.
  QIODevice* bodyDevice = nullptr;
  std::optional<qint64> contentLength;
  QByteArray contentType;
  QPointer<CancelToken> cancel;
  std::function<void(qint64 sent, qint64 total)> onUploadProgress;
  // A limit on the whole request, on top of the client's phase time-outs.
  std::optional<std::chrono::milliseconds> totalTimeout;
};

// A POST whose body is one JSON record (or empty), as offers, pairing requests and
// discovery's hello go out.
PeerRequest postJsonRequest(QString url, QByteArray json = {}, CancelToken* cancel = nullptr);

struct PeerResponse {
  int status = 0;
  QByteArray contentType;
  QByteArray body;

  bool isJson() const;
  // The body as a JSON object; throws CodecError naming `record` when it is none.
  Json jsonObject(const char* record) const;
};

// An HTTPS client for requests to peers. It presents this device's identity, trusts no
// root and decides every peer certificate itself: the fingerprint is recorded per
// endpoint, and a request for which callers pinned fingerprints only goes out over a
// connection whose certificate matched one of them. Connections opened under other pins
// (or none) are kept apart, so a kept-alive unpinned connection never carries a pinned
// request.
class PeerHttpClient : public QObject {
  Q_OBJECT

 public:
  PeerHttpClient(PeerHttpClientOptions options, const StoredSecurityContext& identity, TlsFingerprintRegistry& registry);

  // Completes with an answer of status 200..299; throws HttpRequestError otherwise.
  QCoro::Task<PeerResponse> send(PeerRequest request);

  QCoro::Task<PeerResponse> get(const QString& url);
  QCoro::Task<PeerResponse> postJson(const QString& url, const QByteArray& json);

  const PeerHttpClientOptions& options() const { return options_; }
  TlsFingerprintRegistry& registry() { return registry_; }

 private:
  PeerHttpClientOptions options_;
  TlsFingerprintRegistry& registry_;
  QSslConfiguration sslConfiguration_;
  QNetworkAccessManager manager_;
  UploadConnectionPool ownConnections_;
};

// The TLS settings of every peer client: own key and certificate, no trusted roots.
QSslConfiguration peerClientSslConfiguration(const StoredSecurityContext& identity);

std::unique_ptr<PeerHttpClient> createPeerHttpClient(
    std::chrono::milliseconds connectTimeout, const StoredSecurityContext& identity, TlsFingerprintRegistry& registry,
    std::optional<std::chrono::milliseconds> receiveTimeout = std::nullopt,
    std::optional<std::chrono::milliseconds> sendTimeout = std::nullopt,
    std::chrono::seconds idleTimeout = std::chrono::seconds(15), bool decompress = true,
    bool bodiesOverOwnConnections = false);

}  // namespace pelmora
