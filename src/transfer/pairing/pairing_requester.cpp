/*
 * Sends this device's pairing offer to a peer and stores the peer as a favorite once it accepts.
 * requestPairing is the outer shell that turns exceptions into a log entry and a notice;
 * runPairing does the exchange from confirmation to storing, and hands a failed send to
 * reportFailure, which picks the wording. The new favorite is prepared before the request, because
 * its id is part of what is sent, but it is saved only after the answer has been checked. Without
 * mounted screens the exchange runs the same way, unconfirmed and without notices.
 */
#include "transfer/pairing/pairing_requester.h"

#include "core/favorites/favorites_service.h"
#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "transfer/client/peer_http_client.h"
#include "transfer/client/peer_url.h"
#include "transfer/client/request_failure.h"
#include "transfer/pairing/pairing_id.h"
#include "transfer/wire/pair_dto.h"
#include "transfer/wire/wire_status.h"

namespace pelmora {

namespace {

const Logger log("SendController");

RegisterDto registerDtoOf(const Device& device) {
  return RegisterDto{device.alias, device.deviceModel, device.deviceType, device.fingerprint, qint64(device.port),
                     protocolVersion};
}

// The record stored once the peer approves; what the user set for a known peer stays.
FavoriteDevice pendingFavoriteOf(const Device& device, const std::optional<FavoriteDevice>& existing) {
  FavoriteDevice pending;
  pending.id = newPairingId();
  pending.fingerprint = device.fingerprint;
  pending.ip = device.ip;
  pending.port = device.port;
  // A known peer keeps its stored alias, even if the device now announces another one.
  pending.alias = existing ? existing->alias : device.alias;
  pending.deviceType = device.deviceType;
  pending.deviceModel = device.deviceModel;
  if (existing) {
    pending.allowUpload = existing->allowUpload;
    pending.allowOverwrite = existing->allowOverwrite;
    pending.hideDevice = existing->hideDevice;
    pending.editedAlias = existing->editedAlias;
  }
  return pending;
}

}  // namespace

PairingRequester::PairingRequester(PairingRequesterDependencies dependencies)
    : dependencies_(std::move(dependencies)) {}

void PairingRequester::notice(UserText text) {
  // Checked at each notice, as the screens may go away while an exchange is waiting.
  if (mounted()) prompts_->showNotice(UserNotice{UserNotice::Kind::notice, std::move(text), false});
}

void PairingRequester::errorNotice(UserText text) {
  if (mounted()) prompts_->showNotice(UserNotice{UserNotice::Kind::error, std::move(text), false});
}

// The device is taken by value, so the coroutine owns it across its waits even if the caller's
// copy is gone.
QCoro::Task<> PairingRequester::requestPairing(Device device, bool confirm) {
  try {
    co_await runPairing(std::move(device), confirm);
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Pairing failed"), QString::fromUtf8(error.what()));
    errorNotice(UserText::plainText(QString::fromUtf8(error.what())));
  }
}

QCoro::Task<> PairingRequester::runPairing(Device device, bool confirm) {
  // With no screen to ask on, the request goes ahead as if confirmed.
  if (confirm && mounted()) {
    const bool confirmed = co_await prompts_->confirmPairing(device.alias);
    if (!confirmed) co_return;
  }

  // The id made here goes out as this side's pairing id. Nothing is stored yet, so a refused or
  // failed exchange leaves the favorites as they were.
  FavoriteDevice pending = pendingFavoriteOf(device, dependencies_.favorites.find(device.fingerprint));
  // Notices use the name the user gave the peer, if there is one; the log lines use the device's
  // announced alias.
  const QString name = pending.editedAlias.value_or(pending.alias);
  const std::map<QString, QString> nameParam{{"name", name}};

  const PairDto request{registerDtoOf(dependencies_.ownDevice()), pending.id};
  // Has to come before the send, so that the expected fingerprint is known when the connection is
  // made.
  expectPeerFingerprint(dependencies_.fingerprints, device);
  dependencies_.networkLog.log(NetworkLogChannel::tcp,
                               QStringLiteral("Sending /PAIR to %1, %2").arg(device.alias, device.ip));
  notice(UserText::fromKey("pairingRequestSent", nameParam));

  // Nothing cancels it: the request stays open while the peer's user decides.
  CancelToken neverCanceled;
  std::optional<PeerResponse> answer;
  // A catch block cannot contain co_await, so the exception is kept and reported after the try.
  std::exception_ptr error;
  // The request points at neverCanceled, which must therefore live until the send has ended; as a
  // local of this coroutine it does.
  PeerRequest post = postJsonRequest(buildPeerUrl(ApiRoute::pair, device), toMap(request).dump().c_str(), &neverCanceled);
  try {
    answer = co_await dependencies_.client.send(std::move(post));
  } catch (...) {
    error = std::current_exception();
  }
  if (!answer) {
    co_await reportFailure(error, device, name);
    co_return;
  }

  dependencies_.networkLog.log(NetworkLogChannel::tcp,
                               QStringLiteral("Pairing response from %1: %2").arg(device.alias).arg(answer->status));
  // Covers other statuses that send returns without throwing: a 204, for instance, is shown with
  // the code 204. Those with their own wording are handled in reportFailure.
  if (answer->status != 200) {
    errorNotice(UserText::fromKey("pairingFailedWithError", {{"name", name}, {"code", QString::number(answer->status)}}));
    co_return;
  }
  std::optional<PairDto> accepted;
  try {
    // An answer that cannot be read as a PairDto ends the pairing with nothing stored.
    accepted = fromMap<PairDto>(answer->jsonObject("PairDto"));
  } catch (const std::exception&) {
    errorNotice(UserText::fromKey("pairingFailedInvalidResponse", nameParam));
    co_return;
  }
  // The connection was pinned to the chosen device; its answer must speak for it too.
  if (accepted->info.fingerprint.toLower() != device.fingerprint.toLower()) {
    dependencies_.networkLog.log(NetworkLogChannel::tcp,
                                 QStringLiteral("Pairing fingerprint mismatch from %1: expected %2, got %3")
                                     .arg(device.alias, device.fingerprint, accepted->info.fingerprint));
    errorNotice(UserText::fromKey("pairingFailedInvalidResponse", nameParam));
    co_return;
  }
  // The peer's id completes the record; PairingRequestHandler treats a favorite without one as
  // unpaired.
  pending.pairId = accepted->pairId;
  dependencies_.favorites.addFavorite(pending);
  notice(UserText::fromKey("pairedWith", nameParam));
}

QCoro::Task<> PairingRequester::reportFailure(std::exception_ptr error, Device device, QString name) {
  const RequestFailure failure = describeFailure(error);
  dependencies_.networkLog.log(NetworkLogChannel::tcp,
                               QStringLiteral("Error while pairing with %1: %2").arg(device.alias, failure.text));
  // Everything after this line only chooses a notice, so without a screen the extra device check
  // is spared as well.
  if (!mounted()) co_return;
  const std::map<QString, QString> nameParam{{"name", name}};
  // These statuses mirror the refusals of the pair route. tooManyRequests gives a plain notice,
  // not an error, as the route uses it when this device's earlier request is still undecided.
  if (failure.answered(wireStatus::forbidden)) {
    errorNotice(UserText::fromKey("pairingRequestDeclined", nameParam));
  } else if (failure.answered(wireStatus::busy)) {
    errorNotice(UserText::fromKey("busyWithAnotherRequest", nameParam));
  } else if (failure.answered(wireStatus::tooManyRequests)) {
    notice(UserText::fromKey("waitingForApproval", nameParam));
  } else if (failure.connectionFailed()) {
    // This may wait on verifyDevice, during which the screens can unmount; errorNotice checks for
    // that again before showing the text.
    UserText text = co_await connectionFailureText(dependencies_.verifyDevice, device, failure.text, name);
    errorNotice(std::move(text));
  } else if (failure.fromClient) {
    errorNotice(UserText::plainText(name + QStringLiteral(": ") + failure.text));
  } else {
    errorNotice(UserText::plainText(failure.text));
  }
}

}  // namespace pelmora
