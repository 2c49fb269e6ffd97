#pragma once

#include "transfer/client/peer_http_client.h"

namespace pelmora {

class AppContainer;

// The three shared clients for requests to peers, all over one fingerprint registry.
class PeerHttpClients {
 public:
  // 30 days: in practice no limit, for answers that wait for the receiving user.
  static constexpr std::chrono::milliseconds unlimited{std::chrono::hours(24 * 30)};

  // Over the device identity and the one process-wide registry of the container.
  static std::unique_ptr<PeerHttpClients> create(AppContainer& container);

  PeerHttpClients(const StoredSecurityContext& identity, TlsFingerprintRegistry& registry);

  // Discovery probes and cancel requests: 2 s for every phase.
  PeerHttpClient& quickClient() { return *quickClient_; }
  // Offers and pairing requests, whose answers wait for the peer's user.
  PeerHttpClient& longClient() { return *longClient_; }
  // File uploads: 10 s to connect, 120 s for each part of the answer, bodies as sent,
  // over kept-alive connections of this thread.
  PeerHttpClient& uploadClient() { return *uploadClient_; }

 private:
  std::unique_ptr<PeerHttpClient> quickClient_;
  std::unique_ptr<PeerHttpClient> longClient_;
  std::unique_ptr<PeerHttpClient> uploadClient_;
};

}  // namespace pelmora
