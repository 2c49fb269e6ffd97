#pragma once

#include "core/models/favorite_device.h"
#include "core/notifier.h"
#include "transfer/send/delay.h"
#include "transfer/send/selected_files_notifier.h"
#include "transfer/send/send_prompts.h"
#include "transfer/send/send_session_state.h"
#include "transfer/send/upload_profile.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace pelmora {

class AppContainer;
class FavoritesService;
class NetworkLogService;
class PeerHttpClient;
class PeerHttpClients;
class SettingsService;
class TlsFingerprintRegistry;
class TransferProgressNotifier;

// What the send side works with; each reference must outlive the controller.
struct SendControllerDeps {
  NetworkLogService& networkLog;
  FavoritesService& favorites;
  SettingsService& settings;
  TransferProgressNotifier& progress;
  SelectedFilesNotifier& selectedFiles;
  PeerHttpClients& clients;
  TlsFingerprintRegistry& fingerprints;
  // This device as peers should see it: alias, server port, fingerprint, type, model.
  std::function<Device()> ownDevice;
};

// Every send session of this device, by session id: the offer of the selected files
// with the receiver's password and overwrite questions, the parallel uploads, progress,
// cancel from either side, and the requesting half of pairing.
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

  // Over the container's services; this device's record is taken from the settings and
  // the identity until setOwnDevice gives the running server's.
  static std::unique_ptr<SendController> create(AppContainer& container);

  explicit SendController(SendControllerDeps deps);
  ~SendController() override;

  void setOwnDevice(std::function<Device()> ownDevice) { deps_.ownDevice = std::move(ownDevice); }

  // The screens' questions and notices; none (the default) asks and shows nothing.
  void setPrompts(SendPrompts* prompts) { prompts_ = prompts; }
  // Whether an unreachable peer still answers a probe (discovery's check, which also
  // drops a device that is gone). Without one, such a peer counts as offline.
  void setDeviceVerifier(std::function<QCoro::Task<bool>(Device)> verifier) { verifyDevice_ = std::move(verifier); }
  void setDelay(Delay delay) { delay_ = std::move(delay); }

  // Offers the files to the device and uploads what it accepts; completes when the
  // session has ended. Never throws: failures become notices.
  QCoro::Task<> startSend(std::optional<FavoriteDevice> favorite, SelectedFiles files, Device device);

  // The requesting half of pairing; completes when the exchange is over, never throws.
  QCoro::Task<> requestPairing(Device device, bool confirm = true);

  // The sending user's cancel: aborts the session's requests and tells the receiver.
  void cancelSend(const QString& sessionId);
  // The receiver's cancel of one of this device's sessions (through its cancel route).
  void onCanceledByReceiver(const QString& sessionId);

  void removeSession(const QString& sessionId);
  bool isSessionActive(const QString& sessionId) const;
  void logStats(const QString& sessionId, const QString& outcome);

  // The session whose receiver knows it under this id, as the cancel route finds it.
  std::optional<SendSessionState> sessionByRemoteId(const QString& remoteSessionId) const;

 private:
  struct UploadRun;

  QCoro::Task<> runSend(std::optional<FavoriteDevice> favorite, SelectedFiles files, Device device);
  QCoro::Task<> runPairing(Device device, bool confirm);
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

  SendControllerDeps deps_;
  SendPrompts* prompts_ = nullptr;
  std::function<QCoro::Task<bool>(Device)> verifyDevice_;
  Delay delay_ = timerDelay();
  // Detached work (the cancel request, pairing again later) checks it before it goes on.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelmora
