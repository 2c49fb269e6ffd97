#pragma once

#include "transfer/client/peer_http_client.h"

#include <QSslConfiguration>

#include <qcoro/qcorotask.h>

#include <set>

namespace pelmora {

// Bodies from this size on are sent this way by PeerHttpClient.
constexpr qint64 streamedUploadMinimumBytes = 8 * 1024 * 1024;

// Sends one request whose body is a device (a file being uploaded) over a TLS
// connection of its own on this thread's event loop. Qt's HTTP thread would pull the
// body 16 KiB at a time with a round trip to this thread per piece; here the body goes
// out in large pieces, with at most a few MiB waiting in the socket. The peer
// certificate is decided before any byte of the request is written; the connection is
// closed after the answer. Failures are the HttpRequestError kinds of PeerHttpClient.
QCoro::Task<PeerResponse> sendStreamedUpload(const PeerHttpClientOptions& options,
                                             const QSslConfiguration& sslConfiguration,
                                             TlsFingerprintRegistry& registry, std::set<QString> pins,
                                             PeerRequest request);

}  // namespace pelmora
