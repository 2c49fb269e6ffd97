/*
 * Builds three HTTP clients on one identity and one fingerprint registry, so that quick requests,
 * requests waiting for the receiver's user and uploads each get their own time limits.
 */
#include "transfer/send/peer_http_clients.h"

namespace pelmora {

using namespace std::chrono_literals;

PeerHttpClients::PeerHttpClients(const StoredSecurityContext& identity, TlsFingerprintRegistry& registry)
    : quickClient_(createPeerHttpClient(2s, identity, registry, 2s, 2s, 15s, true)),
      longClient_(createPeerHttpClient(unlimited, identity, registry, std::nullopt, unlimited, 15s, true)),
      uploadClient_(createPeerHttpClient(10s, identity, registry, 120s, unlimited, 30s, false)) {}

}  // namespace pelmora
