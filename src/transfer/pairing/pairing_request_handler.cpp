/*
 * Answers a peer's pairing request by running it through a chain of checks, asking the user on
 * screen and replying with this device's description or a refusal. handlePair puts a fresh channel
 * into the slot, opens the page and then waits in awaitAnswer, while the page replies through
 * answerPairingRequest on that same channel. The channel is also what identifies a request, so a
 * late answer cannot reach a newer one. A closed client connection or the time limit closes the
 * channel, which counts as a refusal. Once the slot is taken, both the approved and the refused
 * path free it through clearPending.
 */
#include "transfer/pairing/pairing_request_handler.h"

#include "core/favorites/favorites_service.h"
#include "core/logging/logger.h"
#include "core/models/port.h"
#include "core/network_log/network_log_service.h"
#include "core/settings/settings_service.h"
#include "transfer/pairing/pairing_id.h"
#include "transfer/security/security_context.h"
#include "transfer/server/api_route.h"
#include "transfer/server/api_router.h"
#include "transfer/server/http_request.h"
#include "transfer/server/json_response.h"
#include "transfer/server/request_body.h"
#include "transfer/wire/pair_dto.h"
#include "transfer/wire/wire_status.h"

#include <stdexcept>

namespace pelmora {

namespace {

const Logger log("ReceiveController");

// Runs out the answer's time: closing the channel ends the wait with whatever it holds.
QCoro::Task<> closeWhenTimeIsUp(std::shared_ptr<PairResponseChannel> channel, Delay delay,
                                std::chrono::milliseconds limit) {
  co_await delay(limit);
  channel->close();
}

// Detached: the request goes on while the window comes forward.
QCoro::Task<> bringWindowForward(WindowControl& window) {
  // Nobody awaits this coroutine, so a failure has to be logged here or it would go unnoticed.
  try {
    co_await window.showAndFocusWindow();
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Showing the window failed"), QString::fromUtf8(error.what()));
  }
}

}  // namespace

// The limiter reads its clock from the member, because the parameter has already been moved from.
// This relies on dependencies_ being declared before limiter_.
PairingRequestHandler::PairingRequestHandler(PairingRequestHandlerDependencies dependencies)
    : dependencies_(std::move(dependencies)), limiter_(requestsPerWindow, dependencies_.rateLimitClock) {}

// The route keeps its own copy of own and hands a copy to each request, but it captures this, so
// the handler must outlive the router's use of the route.
void PairingRequestHandler::registerRoute(ApiRouter& router, RegisterDto own) {
  router.add("POST", apiRoutePath(ApiRoute::pair),
             [this, own](const HttpRequest& request) { return handlePair(request, own); });
}

QCoro::Task<HttpResponse> PairingRequestHandler::handlePair(const HttpRequest& request, RegisterDto own) {
  const QString ip = request.remoteAddressText();
  // Runs before the body is read, so a request over the limit costs no further work.
  if (!limiter_.tryAcquire(ip))
    co_return jsonResponse(wireStatus::tooManyRequests, QStringLiteral("Too many requests"));
  if (!dependencies_.isDiscoverable()) co_return jsonResponse(404, QStringLiteral("Not available"));
  const std::optional<QString> body = co_await readRequestBodyLimited(request);
  if (!body) co_return jsonResponse(413, QStringLiteral("Request body too large"));
  PairDto pair;
  try {
    pair = fromJson<PairDto>(*body);
  } catch (const std::exception&) {
    co_return jsonResponse(400, QStringLiteral("Request body malformed"));
  }

  // From this check to setPendingPairing below there is no co_await, so another request on the
  // same thread cannot take the slot in between. Adding one there would let two requests both find
  // it empty. The same fingerprint asking again gets tooManyRequests, which PairingRequester shows
  // as still waiting for approval; another device gets busy.
  if (const auto pending = dependencies_.slot.pendingPairing()) {
    co_return jsonResponse(
        pending->fingerprint == pair.info.fingerprint ? wireStatus::tooManyRequests : wireStatus::busy,
        QStringLiteral("Blocked by another session"));
  }
  if (!isSupportedProtocolVersion(pair.info.version)) co_return jsonResponse(405, QStringLiteral("Not allowed"));
  // A request speaks for the certificate it came with: one that claims another device's
  // fingerprint (or shows none) is turned away before anyone is asked.
  const QString presented = request.peerCertificate.isNull() ? QString() : fingerprintOf(request.peerCertificate);
  // Only the claimed fingerprint is lowered, so the match depends on fingerprintOf returning
  // lowercase.
  if (presented.isEmpty() || presented != pair.info.fingerprint.toLower()) {
    dependencies_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Declined pairing with %1, %2: certificate does not match")
                             .arg(pair.info.alias, ip));
    co_return jsonResponse(wireStatus::forbidden, QStringLiteral("Pairing request declined"));
  }
  const std::optional<FavoriteDevice> existing = dependencies_.favorites.find(pair.info.fingerprint);
  // A favorite without a pairId counts as unpaired too. The answer is the same 404 as for a device
  // that is not discoverable.
  if (dependencies_.settings.state().blockUnpaired && (!existing || !existing->pairId)) {
    co_return jsonResponse(404, QStringLiteral("Not available"));
  }

  dependencies_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Received /PAIR from %1, %2").arg(pair.info.alias, ip));
  // Without a screen nobody could ever answer: the peer hears so at once instead of
  // waiting minutes for a refusal, or being told of a fault of ours.
  if (prompts_ == nullptr || !prompts_->hasNavigator() || !dependencies_.window.isMounted()) {
    dependencies_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Declined pairing with %1, %2: no screen to ask the user")
                             .arg(pair.info.alias, ip));
    co_return jsonResponse(wireStatus::forbidden, QStringLiteral("Pairing request declined"));
  }
  if (!dependencies_.slot.hasServer()) throw std::logic_error("No server state");
  const auto channel = std::make_shared<PairResponseChannel>();
  // The slot, the page and this coroutine share the channel, so it lives until the last of them
  // lets go.
  const PendingPairing asked{pair.info.fingerprint, channel};
  dependencies_.slot.setPendingPairing(asked);
  // A requester that hung up can no longer hear the answer: its page closes unanswered,
  // and the slot is free for the next request instead of turning it away while nobody
  // listens.
  HttpClientLink& client = request.clientLink();
  // The channel is the connection's context object, so the connection ends with it and the raw
  // pointer is never used afterwards. Capturing the shared pointer instead would keep the channel
  // alive for as long as the client link.
  QObject::connect(&client, &HttpClientLink::closed, channel.get(), [raw = channel.get()] { raw->close(); });
  // If the link closed before the connect above, its signal has already passed and would never end
  // the wait.
  if (client.isClosed()) channel->close();

  std::optional<bool> approved;
  // The exception is carried out of the try block so that failure and refusal share the clean-up
  // below.
  std::exception_ptr failure;
  try {
    if (!dependencies_.window.isInForeground()) bringWindowForward(dependencies_.window);

    FavoriteDevice pending;
    // Each side creates an id and stores the other's: this one travels back in the approval as the
    // peer's pairId, while the peer's own arrives in pair.pairId.
    pending.id = newPairingId();
    pending.fingerprint = pair.info.fingerprint;
    pending.ip = ip;
    // The port its server listens on, never the source port of this connection.
    pending.port = pair.info.port && isValidPort(*pair.info.port) ? int(*pair.info.port) : int(own.port.value_or(0));
    pending.alias = pair.info.alias;
    pending.deviceType = pair.info.deviceType.value_or(DeviceType::unknown);
    pending.deviceModel = pair.info.deviceModel;
    pending.pairId = pair.pairId;
    // What the user set for a known device carries over into the new record; the alias, address
    // and port come from this request.
    if (existing) {
      pending.allowUpload = existing->allowUpload;
      pending.allowOverwrite = existing->allowOverwrite;
      pending.hideDevice = existing->hideDevice;
      pending.editedAlias = existing->editedAlias;
    }

    // A client that is already gone opens no page. The answer's time limit starts only after the
    // page has closed, so an open page is not timed.
    if (!channel->isClosed()) co_await prompts_->showPairingRequest(asked, pending);
    approved = co_await awaitAnswer(channel);
    own.fingerprint = own.fingerprint.toLower();
    // No value, from a timeout or a closed connection, is treated like a refusal.
    if (approved.value_or(false)) {
      // The co_return below bypasses the shared clean-up, so the slot must be freed here.
      clearPending(channel);
      dependencies_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Approved pairing with %1, %2").arg(pair.info.alias, ip));
      co_return jsonResponse(200, std::nullopt, std::nullopt, toMap(PairDto{own, pending.id}));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  clearPending(channel);
  if (failure) {
    // Rethrown only to read its message for the log. The caller receives the original exception in
    // either case.
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      log.warning(QStringLiteral("Pairing request failed"), QString::fromUtf8(error.what()));
    }
    std::rethrow_exception(failure);
  }
  dependencies_.networkLog.log(NetworkLogChannel::tcp,
                               QStringLiteral("Declined pairing with %1, %2").arg(pair.info.alias, ip));
  co_return jsonResponse(wireStatus::forbidden, QStringLiteral("Pairing request declined"));
}

QCoro::Task<std::optional<bool>> PairingRequestHandler::awaitAnswer(std::shared_ptr<PairResponseChannel> channel) {
  // The timer is needed only while the answer is open. It holds the channel itself, so firing
  // after an early answer is harmless: closing again does nothing and the stored value stays.
  if (!channel->firstValue() && !channel->isClosed()) {
    closeWhenTimeIsUp(channel, delay_, answerTimeout);
  }
  co_return co_await channel->first();
}

void PairingRequestHandler::clearPending(const std::shared_ptr<PairResponseChannel>& channel) {
  // Closed first, so that an answer arriving from now on is ignored. The slot is emptied only if
  // it still holds this channel, which leaves another request's entry alone.
  channel->close();
  const auto pending = dependencies_.slot.pendingPairing();
  if (pending && pending->channel == channel) dependencies_.slot.setPendingPairing(std::nullopt);
}

bool PairingRequestHandler::isPending(const PendingPairing& request) const {
  const auto pending = dependencies_.slot.pendingPairing();
  // Channels are compared, not fingerprints, because two requests from one device share a
  // fingerprint.
  return request.channel && !request.channel->isClosed() && pending && pending->channel == request.channel;
}

void PairingRequestHandler::answerPairingRequest(const PendingPairing& request, bool approved) {
  if (!dependencies_.slot.hasServer()) throw std::logic_error("No server state");
  if (!isPending(request)) return;
  // The value must go in before the close: a closed channel ignores add, and the approval would
  // end as a refusal.
  request.channel->add(approved);
  request.channel->close();
}

}  // namespace pelmora
