#pragma once

#include "core/models/device.h"
#include "transfer/client/tls_fingerprint_registry.h"
#include "transfer/server/api_route.h"

#include <utility>
#include <vector>

namespace pelmora {

// "https://<ip>:<port><path>", then "?" and "<key>=<value>" joined by "&" when a query
// is given. Values go in as they are: everything this device sends there is hex ids.
QString buildPeerUrl(ApiRoute route, const Device& device,
                     const std::optional<std::vector<std::pair<QString, QString>>>& query = std::nullopt);

// Pins the device's fingerprint for its endpoint before a request to it.
void expectPeerFingerprint(TlsFingerprintRegistry& registry, const Device& device);

}  // namespace pelmora
