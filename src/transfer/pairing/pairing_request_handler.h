#pragma once

#include "core/window_control.h"
#include "transfer/pairing/pairing_prompts.h"
#include "transfer/pairing/pending_pairing_slot.h"
#include "transfer/send/delay.h"
#include "transfer/server/http_response.h"
#include "transfer/server/rate_limiter.h"
#include "transfer/wire/register_dto.h"

#include <functional>

namespace pelmora {

class ApiRouter;
class FavoritesService;
class HttpRequest;
class NetworkLogService;
class SettingsService;

// What the pair route works with; each reference must outlive the handler.
struct PairingRequestHandlerDependencies {
  NetworkLogService& networkLog;
  FavoritesService& favorites;
  SettingsService& settings;
  PendingPairingSlot& slot;
  // Brought forward for a request the user is asked about; also says whether a screen
  // is mounted to ask on.
  WindowControl& window;
  // Whether this device answers peers at all.
  std::function<bool()> isDiscoverable = [] { return true; };
  RateLimiter::Clock rateLimitClock = &std::chrono::steady_clock::now;
};

// The receiving half of pairing: the pair route asks this device's user and, on
// approval, answers with this device's description and its own pairing id.
class PairingRequestHandler {
 public:
  static constexpr int requestsPerWindow = 10;
  // How long an answer is awaited once the pairing page closed (or could not open).
  static constexpr std::chrono::seconds answerTimeout{300};

  explicit PairingRequestHandler(PairingRequestHandlerDependencies dependencies);

  // The screens' pairing page; swapped when the screens mount.
  void setPrompts(PairingPrompts* prompts) { prompts_ = prompts; }
  void setDelay(Delay delay) { delay_ = std::move(delay); }

  // POST pair, answering with `own` (the running server's alias and port, this device's
  // fingerprint, type and model) when the user approves.
  void registerRoute(ApiRouter& router, RegisterDto own);
  QCoro::Task<HttpResponse> handlePair(const HttpRequest& request, RegisterDto own);

  // Whether `request` is still the pending one and unanswered.
  bool isPending(const PendingPairing& request) const;
  // The answer to `request`, the one a page was opened for: only the first answer
  // counts, and nothing happens once that request has ended or a later one took its
  // place. Throws std::logic_error when no server runs.
  void answerPairingRequest(const PendingPairing& request, bool approved);

 private:
  QCoro::Task<std::optional<bool>> awaitAnswer(std::shared_ptr<PairResponseChannel> channel);
  void clearPending(const std::shared_ptr<PairResponseChannel>& channel);

  PairingRequestHandlerDependencies dependencies_;
  // Ten requests a minute per client address; it outlives server restarts with the handler.
  RateLimiter limiter_;
  PairingPrompts* prompts_ = nullptr;
  Delay delay_ = timerDelay();
};

}  // namespace pelmora
