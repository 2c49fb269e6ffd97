#pragma once

#include "core/models/device.h"
#include "transfer/client/peer_http_client.h"
#include "transfer/client/request_failure.h"
#include "transfer/send/send_prompts.h"
#include "transfer/send/send_session_state.h"
#include "transfer/wire/pre_upload_request_dto.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace pelmora {

class NetworkLogService;
class TlsFingerprintRegistry;

struct OfferNegotiationDependencies {
  NetworkLogService& networkLog;
  TlsFingerprintRegistry& fingerprints;
  // The client for requests whose answer waits for the receiving user.
  PeerHttpClient& client;
  // The screens' prompts while they are mounted, else none; asked before each question,
  // as the screens may mount or leave while the receiver's user decides.
  std::function<SendPrompts*()> mountedPrompts;
};

// How an offer ended: with the receiver's answer, with the failure that refused it, or
// with neither when this device's user dismissed the password or overwrite question.
struct OfferOutcome {
  std::optional<PeerResponse> answer;
  std::optional<RequestFailure> failure;
};

// Sends the offer until the receiver answers or refuses it for good. A locked receiver
// (423) gets the password the user types, a receiver that already holds some of the
// files (428) gets the user's overwrite decision, each as a new attempt.
// The offered files are `files`, in place of the offer's own.
QCoro::Task<OfferOutcome> negotiateOffer(OfferNegotiationDependencies dependencies, PreUploadRequestDto offer,
                                         SendingFileMap files, Device device, QString name, bool overwriteExisting,
                                         std::shared_ptr<CancelToken> cancelToken);

}  // namespace pelmora
