#pragma once

#include "core/lifetime_guard.h"
#include "core/models/favorite_device.h"
#include "core/notifier.h"
#include "transfer/client/request_failure.h"
#include "transfer/history/session_outcome.h"
#include "transfer/send/delay.h"
#include "transfer/send/device_verifier.h"
#include "transfer/send/selected_files_notifier.h"
#include "transfer/send/send_prompts.h"
#include "transfer/send/send_session_state.h"
#include "transfer/send/upload_profile.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace pelmora {

class NetworkLogService;
class PairingRequester;
class PeerHttpClients;
struct PeerResponse;
class SettingsService;
class TlsFingerprintRegistry;
class TransferProgressNotifier;

// What the send side works with; each reference must outlive the controller.
struct SendControllerDependencies {
  NetworkLogService& networkLog;
  SettingsService& settings;
  TransferProgressNotifier& progress;
  SelectedFilesNotifier& selectedFiles;
  PeerHttpClients& clients;
  TlsFingerprintRegistry& fingerprints;
  // Offered for a device that is not paired, and again after a receiver said so.
  PairingRequester& pairing;
  DeviceVerifier verifyDevice = countsAsOffline;
};

// Every send session of this device, by session id: the offer of the selected files
// with the receiver's password and overwrite questions, the parallel uploads, progress,
// and cancel from either side.
class SendController : public Notifier<SendSessionMap> {
 public:
  // Time the user has to pair again after a receiver said the devices are not paired.
  static constexpr std::chrono::seconds repairDelay{2};
  // Progress of one upload reaches the transfer progress at most this often.
  static constexpr std::chrono::milliseconds progressInterval{250};
  // How long an upload refused by the receiver's session waits for the receiver's cancel
  // request, which can trail that answer, before the refusal counts as a failed file.
  static constexpr std::chrono::milliseconds receiverCancelGrace{2000};
  static constexpr std::chrono::milliseconds receiverCancelPoll{50};

  explicit SendController(SendControllerDependencies dependencies);
  // Aborts the sessions still running; what they were awaiting returns without touching
  // the controller.
  ~SendController();

  // The screens' questions and notices; swapped when the screens mount. None (the
  // default) asks and shows nothing.
  void setPrompts(SendPrompts* prompts) { prompts_ = prompts; }
  void setDelay(Delay delay) { delay_ = std::move(delay); }

  // Offers the files to the device and uploads what it accepts; completes when the
  // session has ended. Never throws: failures become notices.
  QCoro::Task<> startSend(std::optional<FavoriteDevice> favorite, SelectedFiles files, Device device);

  // The sending user's cancel: aborts the session's requests and tells the receiver.
  void cancelSend(const QString& sessionId);
  // The receiver's cancel of one of this device's sessions (through its cancel route).
  void onCanceledByReceiver(const QString& sessionId);

  void removeSession(const QString& sessionId);
  // Still sending: neither side canceled it.
  bool isSessionActive(const QString& sessionId) const;
  void logStats(const QString& sessionId, SessionOutcome outcome);

  // The session whose receiver knows it under this id, as the cancel route finds it.
  std::optional<SendSessionState> sessionByRemoteId(const QString& remoteSessionId) const;

 private:
  struct UploadRun;

  QCoro::Task<> runSend(std::optional<FavoriteDevice> favorite, SelectedFiles files, Device device);
  QCoro::Task<> endRefusedOffer(QString sessionId, RequestFailure failure, Device device, QString name);
  // Marks the files the receiver took as sending with their tokens, the rest as skipped;
  // false when the session ended instead.
  bool acceptTokens(const QString& sessionId, PeerResponse answer);
  QCoro::Task<> uploadFiles(QString sessionId, Device device, SelectedFiles selectedAtStart);
  QCoro::Task<> uploadWorker(std::shared_ptr<UploadRun> run);
  QCoro::Task<bool> uploadFile(qint64 pieceSize, SendingFile file, std::optional<QString> remoteSessionId,
                               QString sessionId, Device device);
  QCoro::Task<> pairAgainLater(Device device);
  // True when the session stopped being active (canceled) within the grace time.
  QCoro::Task<bool> receiverCancelArrives(QString sessionId);
  QCoro::Task<> postCancel(Device target, std::optional<QString> remoteSessionId);
  QCoro::Task<> finishUploads(QString sessionId, bool anyFailed, SelectedFiles selectedAtStart);

  const SendSessionState* session(const QString& sessionId) const { return state().find(sessionId); }
  void changeSession(const QString& sessionId, const std::function<void(SendSessionState&)>& change);
  bool mounted() const { return prompts_ != nullptr && prompts_->isMounted(); }
  void notice(UserText text);
  void errorNotice(UserText text);

  SendControllerDependencies dependencies_;
  SendPrompts* prompts_ = nullptr;
  Delay delay_ = timerDelay();
  // Every coroutine of the controller checks it after each suspension: a send can outlive
  // the controller (the program's exit, a test's instance going) and must then end
  // without touching it.
  LifetimeGuard lifetime_;
};

}  // namespace pelmora
