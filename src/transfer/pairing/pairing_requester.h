#pragma once

#include "core/models/device.h"
#include "transfer/send/device_verifier.h"
#include "transfer/send/send_prompts.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace pelmora {

class FavoritesService;
class NetworkLogService;
class PeerHttpClient;
class TlsFingerprintRegistry;

// What the requesting half of pairing works with; each reference must outlive it.
struct PairingRequesterDependencies {
  NetworkLogService& networkLog;
  FavoritesService& favorites;
  TlsFingerprintRegistry& fingerprints;
  // The client for requests whose answer waits for the peer's user.
  PeerHttpClient& client;
  // This device as peers should see it: alias, server port, fingerprint, type, model.
  std::function<Device()> ownDevice;
  DeviceVerifier verifyDevice = countsAsOffline;
};

// The requesting half of pairing: asks this device's user, offers this device to the
// peer and, once the peer's user approved, stores the peer as a paired favorite.
class PairingRequester {
 public:
  explicit PairingRequester(PairingRequesterDependencies dependencies);

  // The screens' questions and notices; swapped when the screens mount. None (the
  // default) asks and shows nothing.
  void setPrompts(SendPrompts* prompts) { prompts_ = prompts; }

  // Completes when the exchange is over; never throws: failures become notices.
  QCoro::Task<> requestPairing(Device device, bool confirm = true);

 private:
  QCoro::Task<> runPairing(Device device, bool confirm);
  QCoro::Task<> reportFailure(std::exception_ptr error, Device device, QString name);
  bool mounted() const { return prompts_ != nullptr && prompts_->isMounted(); }
  void notice(UserText text);
  void errorNotice(UserText text);

  PairingRequesterDependencies dependencies_;
  SendPrompts* prompts_ = nullptr;
};

}  // namespace pelmora
