#pragma once

#include "transfer/client/peer_http_client.h"

#include <QSslConfiguration>

#include <qcoro/qcorotask.h>

#include <set>

namespace pelmora {

class UploadConnectionPool;

// Sends one request with a body (a file being uploaded) on this thread's event loop,
// over a kept-alive TLS connection of the pool when one to the endpoint under the same
// pins is idle, else over a new one, which is kept for the next request when the answer
// allows. Qt's HTTP thread would pull a body 16 KiB at a time with a round trip to this
// thread per piece, and cost two thread hops per request; here the body goes out in
// large pieces, with at most a few MiB waiting in the socket. A new connection's peer
// certificate is decided before any byte of the request is written. Failures are the
// HttpRequestError kinds of PeerHttpClient.
QCoro::Task<PeerResponse> sendStreamedUpload(const PeerHttpClientOptions& options,
                                             const QSslConfiguration& sslConfiguration,
                                             TlsFingerprintRegistry& registry, std::set<QString> pins,
                                             PeerRequest request, UploadConnectionPool& pool);

}  // namespace pelmora
