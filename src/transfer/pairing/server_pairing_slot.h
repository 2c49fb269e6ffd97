#pragma once

#include "transfer/pairing/pending_pairing_slot.h"

namespace pelmora {

class ServerStateAccess;

struct ServerPairingSlotDependencies {
  const ServerStateAccess& server;
};

// The pending pairing request beside the running server's state. A request outlives a
// server stop only until its own clean-up, as its handler is still waiting then.
class ServerPairingSlot : public PendingPairingSlot {
 public:
  explicit ServerPairingSlot(ServerPairingSlotDependencies dependencies) : server_(dependencies.server) {}

  bool hasServer() const override;
  std::optional<PendingPairing> pendingPairing() const override { return pending_; }
  void setPendingPairing(std::optional<PendingPairing> pending) override { pending_ = std::move(pending); }

 private:
  const ServerStateAccess& server_;
  std::optional<PendingPairing> pending_;
};

}  // namespace pelmora
