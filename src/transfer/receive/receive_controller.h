#pragma once

#include "core/lifetime_guard.h"
#include "transfer/receive/disk_sync.h"
#include "transfer/receive/inactivity_watchdog.h"
#include "transfer/receive/receive_notices.h"
#include "transfer/receive/receive_session_notifier.h"
#include "transfer/receive/receive_session_transitions.h"
#include "transfer/send/send_session_state.h"
#include "transfer/server/json_response.h"
#include "transfer/server/rate_limiter.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace pelmora {

class ApiRouter;
class FavoritesService;
class HttpBodyStream;
class HttpRequest;
class NetworkLogService;
class PeerHttpClients;
class PersistenceService;
class ReceiveHistoryNotifier;
class ReceivePrompts;
class ServerService;
class SettingsService;
class TlsFingerprintRegistry;
class TransferProgressNotifier;
class WindowControl;
struct HttpResponse;

struct FileDoneResult {
  std::optional<ApiError> error;
  std::optional<SessionCompletion> completion;  // only when the settled file was the last open one
};

struct CancelResult {
  bool handled = false;  // the request concerned the receive session
  std::optional<ApiError> error;
  std::optional<ReceiveSessionState> session;  // the canceled session
};

// What an accepted upload may write, and where.
struct UploadGrant {
  std::optional<ApiError> error;  // when set, nothing else is
  QString sessionId;
  ReceivingFile file;  // as it was before the grant
  QString destinationDirectory;
  QString path;
  bool overwrite = false;
  Device sender;
};

// What the receive side needs. The optional parts default to: the device counts as
// discoverable, and this device has no send session its receiver could cancel.
struct ReceiveControllerDependencies {
  FavoritesService& favorites;
  SettingsService& settings;
  PersistenceService& persistence;
  TransferProgressNotifier& progress;
  ReceiveHistoryNotifier& history;
  NetworkLogService& networkLog;
  WindowControl& window;
  // Tell a sender that the receiving user canceled.
  PeerHttpClients& peerClients;
  TlsFingerprintRegistry& fingerprints;
  // Whether this device answers offers at all (the nearby-devices state's switch).
  std::function<bool()> isDiscoverable = [] { return true; };
  // This device's own send sessions, and the step that ends one its receiver canceled.
  std::function<SendSessionMap()> sendSessions = [] { return SendSessionMap{}; };
  std::function<void(const QString& sendSessionId)> onCanceledByReceiver = [](const QString&) {};
  // The inactivity watchdog's clock and tick, replaceable so tests need not wait.
  std::function<std::chrono::steady_clock::time_point()> now = &std::chrono::steady_clock::now;
  std::chrono::milliseconds watchdogPeriod{30000};
  RateLimiter::Clock rateLimitClock = &std::chrono::steady_clock::now;
};

// The receiving half of a transfer: the `pre-upload`, `upload` and `cancel` routes, the
// one receive session with its tokens, writing uploads into the inbox, the statistics
// line and the receive history.
//
// Every step that reads or changes the session runs to its end without waiting, on the
// one event loop; that is what serialises them. Only streaming a body waits, outside
// those steps, and it re-reads the session after every wait.
class ReceiveController : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds inactivityLimit{120};
  static constexpr std::chrono::seconds cleanupDelay{2};
  // From a session's end to the writing of its history: after the process has handed
  // back the heap the session's records held (half a second after its last transfer),
  // which the list's text of a session of many files came on top of; before the
  // history's own save timer, so that a failure is told on the network log.
  static constexpr std::chrono::milliseconds historyWriteDelay{800};
  static constexpr int preUploadRequestsPerWindow = 20;
  // Far above any real offer; decoding more would hold the event loop for seconds.
  static constexpr std::size_t maxOfferedFiles = 100'000;
  // Offers whose bodies are read at the same time; each may hold up to 16 MiB.
  static constexpr int maxOffersBeingRead = 4;

  explicit ReceiveController(ReceiveControllerDependencies dependencies);
  ~ReceiveController() override;

  // The screens' notices; swapped when they mount, null while none are.
  void setPrompts(ReceivePrompts* prompts) { notices_.setPrompts(prompts); }

  // POST pre-upload, upload and cancel; added with the server's other routes at every
  // start.
  void registerRoutes(ApiRouter& router);
  // Every stop of the server closes the session and writes the history.
  void attachTo(ServerService& server);

  QCoro::Task<HttpResponse> handlePreUpload(const HttpRequest& request);
  QCoro::Task<HttpResponse> handleUpload(const HttpRequest& request);
  QCoro::Task<HttpResponse> handleCancel(const HttpRequest& request);

  // The receiving user's cancel: ends the session, tells the sender (not awaited) and
  // writes the statistics line. Nothing happens without a session.
  void cancelByReceiver();
  // Ends whatever session is current as canceled by the receiver, without telling anyone.
  std::optional<ReceiveSessionState> abortSession();
  // Closes the session (the one with this id, when given) in whatever status it has.
  std::optional<ReceiveSessionState> closeSession(const std::optional<QString>& sessionId = std::nullopt);
  // The server stops: the session is closed and the history written.
  void shutdown();

  void checkInactivity() { watchdog_.check(); }
  bool isWatchdogRunning() const { return watchdog_.isRunning(); }

  // Writes the receive history now; a failure is logged, never raised.
  void flushHistory();
  // The same a little after a session's end (historyWriteDelay), across turns of the
  // event loop: a session's end with tens of thousands of files then does not hold up
  // the server while the history's file is written.
  void flushHistoryAfterSession();
  void reportFlushFailure(const QString& error);

  // The current session, null when there is none.
  const ReceiveSessionState* session() const;
  ReceiveSessionNotifier& sessions() { return sessions_; }

 private:
  UploadGrant authorizeUpload(const QString& fileId, const QString& ip, const QString& fingerprint,
                              const QString& sessionId, const QString& token);
  QCoro::Task<qint64> writeUploadStream(const QString& temporaryPath, const QString& sessionId, const QString& fileId,
                                        qint64 size, HttpBodyStream& body);
  FileDoneResult finalizeUpload(const QString& finalPath, const QString& fileId, bool overwrite,
                                const QString& sessionId, const QString& temporaryPath);
  FileDoneResult markFileFailed(const QString& message, const QString& fileId, const QString& sessionId);
  FileDoneResult completeFile(const std::optional<QString>& errorMessage, const QString& fileId,
                              const std::optional<QString>& path, const ReceiveSessionState& session,
                              FileStatus status);
  void onFileDone(const std::optional<SessionCompletion>& completion);
  CancelResult cancelBySender(const QString& ip, const QString& fingerprint, const std::optional<QString>& sessionId);
  bool cancelSendSessionFromReceiver(const std::optional<QString>& remoteSessionId, const QString& ip,
                                     const QString& fingerprint);
  void runEndCleanup(const ReceiveSessionState& session);
  void scheduleCleanup(QStringList finalPaths, const QString& sessionId);
  void recordHistory(const QString& inboxFolder, const QString& finalPath, const ReceivingFile& file,
                     const Device& sender);
  void logStats(const ReceiveSessionState& session, SessionOutcome outcome);
  void tellSenderCanceled(const ReceiveSessionState& session);
  void onIdle(const QString& sessionId);

  void onUploadProgress(const QString& sessionId, const QString& fileId, qint64 size, qint64 bytes);

  void storeSession(std::optional<ReceiveSessionState> session) { sessions_.setState(std::move(session)); }
  // The final paths that the files of `session` hold, which no other file may take.
  const QSet<QString>& heldPaths(const ReceiveSessionState& session);
  void notePathChange(const ReceiveSessionState& session, const QString& fileId, const std::optional<QString>& path);

  DiskSync diskSync_;
  ReceiveSessionNotifier sessions_;
  ReceiveControllerDependencies deps_;
  RateLimiter preUploadLimiter_;
  // Shared with the readers, which may finish after the controller has gone.
  std::shared_ptr<int> offersBeingRead_ = std::make_shared<int>(0);
  // Kept beside the session as its files take and give up paths: walking every file of
  // a large session for each upload would make a session cost the square of its size.
  QSet<QString> heldPaths_;
  QString heldPathsSessionId_;
  // The file tally of the session `tallySessionId_` names; counted afresh for another.
  FileTally tally_;
  QString tallySessionId_;
  InactivityWatchdog watchdog_;
  QTimer historyWrite_;
  ReceiveNotices notices_;
  // A history write in slices may end after this controller: its failure is then no one's.
  LifetimeGuard guard_;
};

}  // namespace pelmora
