#pragma once

#include "transfer/pairing/pair_response_channel.h"

#include <QString>

#include <memory>
#include <optional>

namespace pelmora {

// The one pending pairing request: whose it is and where its answer goes.
struct PendingPairing {
  QString fingerprint;
  std::shared_ptr<PairResponseChannel> channel;

  friend bool operator==(const PendingPairing&, const PendingPairing&) = default;
};

// Where the running server keeps the pending pairing request.
class PendingPairingSlot {
 public:
  virtual ~PendingPairingSlot() = default;

  // Whether a server runs; without one nothing can be pending.
  virtual bool hasServer() const = 0;
  virtual std::optional<PendingPairing> pendingPairing() const = 0;
  virtual void setPendingPairing(std::optional<PendingPairing> pending) = 0;
};

}  // namespace pelmora
