/*
 * Turns a route and a device into a request URL, and pins that device's fingerprint in the
 * registry under the same ip and port.
 */
#include "transfer/client/peer_url.h"

#include <QStringList>

namespace pelmora {

QString buildPeerUrl(ApiRoute route, const Device& device,
                     const std::optional<std::vector<std::pair<QString, QString>>>& query) {
  QString url = urlFor(route, device.ip, device.port);
  // A query that is present but empty still adds the question mark.
  if (!query) return url;
  QStringList parts;
  for (const auto& [key, value] : *query) parts << key + QLatin1Char('=') + value;
  return url + QLatin1Char('?') + parts.join(QLatin1Char('&'));
}

void expectPeerFingerprint(TlsFingerprintRegistry& registry, const Device& device) {
  registry.expect(device.fingerprint, device.ip, device.port);
}

}  // namespace pelmora
