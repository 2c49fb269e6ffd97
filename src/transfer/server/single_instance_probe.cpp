/*
 * Sends one POST to the show route on the loopback address and turns the outcome into yes or no.
 */
#include "transfer/server/single_instance_probe.h"

#include "core/models/port.h"
#include "transfer/client/peer_http_client.h"
#include "transfer/server/api_route.h"

#include <QUrl>

namespace pelmora {

QCoro::Task<bool> askRunningInstanceToShow(int port, QString token, StoredSecurityContext identity) {
  if (!isValidPort(port)) co_return false;
  const QString host = QStringLiteral("127.0.0.1");
  // A registry of its own, pinned to this installation's certificate.
  TlsFingerprintRegistry registry;
  // Registered before anything is sent, because the request's URL carries the token.
  registry.expect(identity.certificateHash, host, port);
  try {
    const auto client = createPeerHttpClient(singleInstanceConnectTimeout, identity, registry);
    PeerRequest request;
    request.method = "POST";
    // Percent-encoding keeps characters such as & or + inside the one query value.
    request.url = urlFor(ApiRoute::show, host, port) + QStringLiteral("?token=") +
                  QString::fromLatin1(QUrl::toPercentEncoding(token));
    request.totalTimeout = singleInstanceProbeLimit;
    // The answer is not looked at: send returning without an exception is the yes.
    co_await client->send(std::move(request));
    co_return true;
  } catch (...) {
    co_return false;
  }
}

}  // namespace pelmora
