/*
 * Builds the three peer clients with their time limits over one fingerprint registry, so what is
 * pinned or seen through one is known to the others.
 */
#include "transfer/client/peer_http_clients.h"

#include "core/container/app_container.h"
#include "transfer/security/security_context_service.h"

namespace pelmora {

using namespace std::chrono_literals;

// The last time arguments run receive, send, idle. 30 days is 2,592,000,000 ms, more than an int
// holds, so isTimerLimit rejects it.
PeerHttpClients::PeerHttpClients(const StoredSecurityContext& identity, TlsFingerprintRegistry& registry)
    : quickClient_(createPeerHttpClient(2s, identity, registry, 2s, 2s, 15s, true)),
      longClient_(createPeerHttpClient(unlimited, identity, registry, std::nullopt, unlimited, 15s, true)),
      uploadClient_(createPeerHttpClient(10s, identity, registry, 120s, unlimited, 30s, false, true)) {}

std::unique_ptr<PeerHttpClients> PeerHttpClients::create(AppContainer& container) {
  // The registry is made first, so the container destroys it after the clients.
  TlsFingerprintRegistry& registry = container.get<TlsFingerprintRegistry>();
  return std::make_unique<PeerHttpClients>(container.get<SecurityContextService>().state(), registry);
}

}  // namespace pelmora
