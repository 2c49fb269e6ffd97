/*
 * Repeats one offer to a receiver until there is an outcome, asking this device's user for
 * whatever the receiver demands in between. What the user answers is kept in locals across the
 * loop and put into a fresh copy of the offer on each pass. An answer, a failure that no question
 * can solve, or a dismissed question leaves the loop.
 */
#include "transfer/send/offer_negotiation.h"

#include "core/network_log/network_log_service.h"
#include "core/settings/sha1_hex.h"
#include "transfer/client/peer_url.h"
#include "transfer/send/send_offer.h"
#include "transfer/wire/wire_status.h"

namespace pelmora {

namespace {

void noticeCanceled(SendPrompts& prompts) {
  prompts.showNotice(UserNotice{UserNotice::Kind::notice, UserText::fromKey("uploadCanceled"), false});
}

}  // namespace

QCoro::Task<OfferOutcome> negotiateOffer(OfferNegotiationDependencies dependencies, PreUploadRequestDto offered,
                                         SendingFileMap offeredFiles, Device device, QString name,
                                         bool overwriteExisting,
                                         std::shared_ptr<CancelToken> cancelToken) {
  // A local goes when the outcome is returned; the parameter would stay until whoever
  // awaits this next waits for something, and an offer of many files holds megabytes.
  const PreUploadRequestDto offer = std::move(offered);
  const SendingFileMap files = std::move(offeredFiles);
  // Stays unset unless overwriting was chosen beforehand, so that the first attempt carries no
  // decision and the receiver can ask for one.
  std::optional<bool> overwrite;
  if (overwriteExisting) overwrite = true;
  std::optional<QString> password;
  bool passwordAsked = false;

  while (true) {
    // Pinned on every attempt: the user may have taken longer than a pin lives.
    expectPeerFingerprint(dependencies.fingerprints, device);
    dependencies.networkLog.log(NetworkLogChannel::tcp,
                                QStringLiteral("Sending /PRE-UPLOAD to %1, %2").arg(device.alias, device.ip));
    // Starting from the untouched offer, each attempt gets all that is known so far: a 423
    // followed by a 428 leads to a third attempt with both the password hash and the overwrite
    // decision.
    PreUploadRequestDto attempt = offer;
    if (password) attempt.passwordHash = sha1Hex(password->toUtf8());
    attempt.overwriteFiles = overwrite;

    PeerRequest request = postJsonRequest(urlFor(ApiRoute::preUpload, device.ip, device.port),
                                          offerText(attempt, files), cancelToken.get());
    OfferOutcome outcome;
    // The exception is carried out of the handler, since co_await is not allowed inside one and
    // the questions below have to be awaited.
    std::exception_ptr error;
    try {
      outcome.answer = co_await dependencies.client.send(std::move(request));
    } catch (...) {
      error = std::current_exception();
    }
    if (outcome.answer) co_return outcome;

    const RequestFailure failure = describeFailure(error);
    if (!failure.fromClient) {
      outcome.failure = failure;
      co_return outcome;
    }
    dependencies.networkLog.log(failure.text);
    if (failure.answered(wireStatus::passwordRequired)) {
      std::optional<QString> typed;
      if (SendPrompts* prompts = dependencies.mountedPrompts()) {
        const PasswordPrompt prompt{passwordAsked ? UserText::fromKey("incorrectPassword")
                                                  : UserText::fromKey("deviceLocked", {{"name", name}}),
                                    passwordAsked, failure.answerMessage.startsWith(QStringLiteral("PIN"))};
        // Set once the first question is built, so a second 423 is presented as a wrong password
        // instead of a locked device.
        passwordAsked = true;
        typed = co_await prompts->askPassword(prompt);
        if (!typed) {
          // The prompts are fetched again because the screens may have gone while the question was
          // open.
          if (SendPrompts* still = dependencies.mountedPrompts()) noticeCanceled(*still);
        }
      }
      if (!typed) co_return outcome;
      password = typed;
      continue;
    }
    if (failure.answered(wireStatus::overwriteDecisionRequired)) {
      std::optional<bool> decision;
      if (SendPrompts* prompts = dependencies.mountedPrompts()) {
        decision = co_await prompts->askOverwrite(failure.answerMessage);
        if (!decision) {
          if (SendPrompts* still = dependencies.mountedPrompts()) noticeCanceled(*still);
        }
      }
      if (!decision) co_return outcome;
      overwrite = decision;
      continue;
    }
    outcome.failure = failure;
    co_return outcome;
  }
}

}  // namespace pelmora
