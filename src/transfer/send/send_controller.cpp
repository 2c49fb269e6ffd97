/*
 * Carries a send from the user's choice to the closing summary, with the notifier's map of
 * sessions as the record its steps share. startSend leads through runSend to the offer,
 * acceptTokens marks the files the receiver wants, a group of workers uploads them, and
 * finishUploads sums up and removes the session. A cancel from either side, or the end of the
 * controller, can fall into a co_await, so resumed code checks its lifetime watch before touching
 * members and then looks the session up again by id.
 */
#include "transfer/send/send_controller.h"

#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "core/now_ms.h"
#include "core/timing/phase_timings.h"
#include "core/settings/settings_service.h"
#include "transfer/client/peer_http_clients.h"
#include "transfer/client/peer_url.h"
#include "transfer/history/random_id.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "transfer/history/transfer_stats.h"
#include "transfer/pairing/pairing_requester.h"
#include "transfer/send/offer_negotiation.h"
#include "transfer/send/send_offer.h"
#include "transfer/send/upload_body_device.h"
#include "transfer/server/json_response.h"
#include "transfer/wire/pre_upload_response_dto.h"
#include "transfer/wire/wire_status.h"

#include <QElapsedTimer>

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace pelmora {

namespace {

const Logger log("SendController");

// A unique_ptr deleter that leaves the deletion to the event loop instead of doing it at the end
// of the scope.
struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// A refusal that concerns the session rather than the file: status 403, or a
// SESSION_INVALID answer.
bool refusedBySession(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const HttpRequestError& failure) {
    // Without an answer the receiver has decided nothing, so the failure counts against the file.
    if (!failure.hasAnswer()) return false;
    if (failure.status() == wireStatus::forbidden) return true;
    // Parsing with exceptions turned off gives a discarded value for an unreadable body. That is
    // not an object, so such an answer does not count as a refusal of the session.
    const Json body = Json::parse(failure.body().constBegin(), failure.body().constEnd(), nullptr, false);
    const auto code = body.is_object() ? body.find("code") : body.end();
    return body.is_object() && code != body.end() && code->is_string() &&
           code->get<std::string>() == apiErrorCode::sessionInvalid.toStdString();
  } catch (...) {
    return false;
  }
}

}  // namespace

// One run of uploads, shared by its workers.
struct SendController::UploadRun {
  QString sessionId;
  std::optional<QString> remoteSessionId;
  Device device;
  UploadProfile profile;
  // The ids of the files to upload, in order; each is taken from the session's state as
  // its upload begins. Holding the files themselves would keep a second version of each
  // alive once its status changed, and a session can hold tens of thousands.
  std::vector<QString> queue;
  // The place of the next id to take. No co_await lies between a worker's check against the
  // queue's size and its increment, so two workers on the same event loop cannot take the same
  // file.
  std::size_t next = 0;
  // Set when uploadFile reports a failure; uploads cut short by a cancel report none and leave it
  // as it is.
  bool anyFailed = false;
};

SendController::SendController(SendControllerDependencies dependencies) : dependencies_(std::move(dependencies)) {}

SendController::~SendController() {
  // The watches end before the tokens are canceled: a coroutine woken by its canceled request then
  // finds the controller gone and keeps away from its members.
  lifetime_.end();
  // The requests end now, while the clients and the logs they report to are still there;
  // left running they would finish later and resume their sends into freed state.
  const SendSessionMap running = state();
  for (const auto& [id, session] : running) {
    if (session.cancelToken) session.cancelToken->cancel();
  }
}

void SendController::notice(UserText text) {
  // Without mounted screens the text is dropped, not kept for later.
  if (mounted()) prompts_->showNotice(UserNotice{UserNotice::Kind::notice, std::move(text), false});
}

void SendController::errorNotice(UserText text) {
  if (mounted()) prompts_->showNotice(UserNotice{UserNotice::Kind::error, std::move(text), false});
}

// Applies a change to a copy of the session map and publishes the copy. Pointers and references
// into the old state must therefore be fetched again after a call. For an id that is gone nothing
// is changed or published.
void SendController::changeSession(const QString& sessionId, const std::function<void(SendSessionState&)>& change) {
  if (!session(sessionId)) return;
  const ScopedPhase phase("send: session bookkeeping");
  SendSessionMap next = state();
  if (SendSessionState* existing = next.find(sessionId)) change(*existing);
  setState(std::move(next));
}

// ---------------------------------------------------------------------------------
// The offer

QCoro::Task<> SendController::startSend(std::optional<FavoriteDevice> favorite, SelectedFiles files, Device device) {
  const LifetimeGuard::Watch alive = lifetime_.watch();
  try {
    co_await runSend(std::move(favorite), std::move(files), std::move(device));
  } catch (const std::exception& error) {
    // The log is an object of this file and can be written even when the controller is gone; the
    // notice needs the prompts and therefore the watch.
    log.warning(QStringLiteral("Sending failed"), QString::fromUtf8(error.what()));
    if (alive) errorNotice(UserText::plainText(QString::fromUtf8(error.what())));
  }
}

QCoro::Task<> SendController::runSend(std::optional<FavoriteDevice> favorite, SelectedFiles files, Device device) {
  const LifetimeGuard::Watch alive = lifetime_.watch();
  // A device with a session of any status is only offered that session's cancel.
  for (const auto& [id, existing] : state()) {
    // Devices are compared by fingerprint, so a peer that shows up under another alias or address
    // still finds its session.
    if (existing.target.fingerprint != device.fingerprint) continue;
    if (!mounted()) co_return;
    // The id is copied because the session may leave the map while the question is open.
    // cancelSend then finds nothing and returns.
    const QString existingId = id;
    const bool cancel = co_await prompts_->askCancelSession(existing.target.alias, existingId);
    if (cancel && alive) cancelSend(existingId);
    co_return;
  }

  // An unpaired device gets a pairing request instead of an offer, and this call ends with it. The
  // check comes before the one for an empty selection, so pairing works with no files chosen.
  if (!favorite || !favorite->pairId) {
    co_await dependencies_.pairing.requestPairing(device, true);
    co_return;
  }

  if (files.empty()) {
    if (mounted()) {
      prompts_->showNotice(UserNotice{UserNotice::Kind::notice, UserText::fromKey("noFilesSelected"), true});
    }
    co_return;
  }

  const QString name = favorite->editedAlias.value_or(favorite->alias);
  const auto cancelToken = std::make_shared<CancelToken>();
  const QString sessionId = newRandomId();
  // Neither the offer nor the answer is kept past its use: for many files each holds
  // megabytes, and the uploads take their files from the session's state.
  std::optional<OfferOutcome> outcome;
  {
    SendOffer offer = buildSendOffer(sessionId, *favorite->pairId, files, device, cancelToken);
    // Copied before offer.session moves into the state on the next statement; the negotiation
    // still needs the files afterwards.
    SendingFileMap offeredFiles = offer.session.files;
    // The session is stored before the offer goes out. While the receiver's user decides, it can
    // already be canceled, and a second send to the same device finds it in the loop above.
    setState(updateSessionMap(state(), sessionId, [&](const auto&) { return std::optional(std::move(offer.session)); }));
    OfferNegotiationDependencies negotiation{
        .networkLog = dependencies_.networkLog,
        .fingerprints = dependencies_.fingerprints,
        .client = dependencies_.clients.longClient(),
        .mountedPrompts = [this, alive] { return alive && mounted() ? prompts_ : nullptr; },
    };
    const bool overwriteExisting = dependencies_.settings.state().overwriteExisting;
    const ScopedPhase offering("send: offer round trip");
    outcome = co_await negotiateOffer(std::move(negotiation), std::move(offer.request), std::move(offeredFiles),
                                      device, name, overwriteExisting, cancelToken);
  }
  // One turn of the event loop: the offer's reply, and with it the offer's text, goes
  // with deleteLater, before the session's files are replaced by accepted ones.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  if (!alive) co_return;
  if (!outcome->answer) {
    if (outcome->failure) {
      // Copied out so that the outcome can be released before endRefusedOffer waits.
      const RequestFailure failure = *outcome->failure;
      outcome.reset();
      co_await endRefusedOffer(sessionId, failure, device, name);
    } else {
      // With neither an answer nor a failure this device's user dismissed a question.
      // negotiateOffer has dealt with the notice, so the session just goes.
      removeSession(sessionId);
    }
    co_return;
  }

  PeerResponse answer = std::move(*outcome->answer);
  outcome.reset();
  const bool accepted = acceptTokens(sessionId, std::move(answer));
  if (!accepted) co_return;
  co_await uploadFiles(sessionId, device, std::move(files));
}

// Chooses the error text by the kind of refusal and removes the session, whatever the kind.
QCoro::Task<> SendController::endRefusedOffer(QString sessionId, RequestFailure failure, Device device, QString name) {
  const LifetimeGuard::Watch alive = lifetime_.watch();
  const std::map<QString, QString> nameParam{{"name", name}};
  if (failure.answered(wireStatus::unpaired)) {
    errorNotice(UserText::fromKey("devicesNotPaired", nameParam));
    // Not awaited: a QCoro task keeps running when its object is dropped, so the session is
    // removed now and the pairing request follows after its delay.
    pairAgainLater(device);
  } else if (failure.answered(wireStatus::forbidden)) {
    errorNotice(UserText::fromKey("uploadNotAllowed", nameParam));
  } else if (failure.answered(wireStatus::busy)) {
    errorNotice(UserText::fromKey("busyWithAnotherRequest", nameParam));
  } else if (failure.connectionFailed()) {
    // Removed before the probe is awaited. As long as the session stayed, another send to this
    // device would only be offered its cancel.
    removeSession(sessionId);
    UserText text = co_await connectionFailureText(dependencies_.verifyDevice, device, failure.text, name);
    if (alive) errorNotice(std::move(text));
    co_return;
  } else {
    errorNotice(UserText::plainText(failure.text));
  }
  removeSession(sessionId);
}

// Turns the receiver's answer into file states: a file with a token keeps that token, one without
// becomes skipped. True means that the session is now in status sending and has progress
// registered; on false there is nothing to upload.
bool SendController::acceptTokens(const QString& sessionId, PeerResponse answer) {
  const SendSessionState* offered = session(sessionId);
  if (!offered) return false;  // canceled while the answer was read
  // Each token by the place of its file in the session, as the answer is read: for many
  // files the answer's parse and a map of its tokens were megabytes each.
  std::vector<std::optional<QString>> tokenAt;
  std::size_t accepted = 0;
  // A 204 has no body, so no token is gathered and the send ends below as finished.
  if (answer.status != 204) {
    try {
      // The pointer offered refers to the current state and is used only while the answer is read,
      // because the changeSession that follows replaces that state.
      tokenAt.resize(offered->files.size());
      const QString remoteSessionId = readPreUploadResponse(
          std::string_view(answer.body.constData(), std::size_t(answer.body.size())),
          [&] {
            // When the reader calls this, the tokens gathered so far no longer count, and list and
            // counter are emptied together.
            std::fill(tokenAt.begin(), tokenAt.end(), std::nullopt);
            accepted = 0;
          },
          [&](const QString& fileId, QString token) {
            const std::optional<std::size_t> at = offered->files.positionOf(fileId);
            // An id that the session does not hold is ignored.
            if (!at) return;
            // Counts files, not tokens: an id that comes twice replaces its earlier token and
            // still counts once.
            if (!tokenAt[*at]) ++accepted;
            tokenAt[*at] = std::move(token);
          });
      answer.body = {};
      changeSession(sessionId, [&](SendSessionState& s) { s.remoteSessionId = remoteSessionId; });
    } catch (const std::exception& error) {
      const QString text = formatHttpError(error);
      changeSession(sessionId, [&](SendSessionState& s) {
        s.status = SessionStatus::finishedWithErrors;
        s.errorMessage = text;
      });
      removeSession(sessionId);
      return false;
    }
  }
  if (accepted == 0) {
    changeSession(sessionId, [](SendSessionState& s) { s.status = SessionStatus::finished; });
    removeSession(sessionId);
    return false;
  }

  TransferProgress progress;
  progress.files.reserve(accepted);
  // In place, keeping the session's index of file ids, and a run of files at a time,
  // each stored before the next: the offered files a run replaces go with it, so that a
  // send of many files never holds two records of each. All on this turn: no frame
  // shows a session accepted in part.
  constexpr std::size_t runFiles = 1000;
  const std::size_t count = tokenAt.size();
  // With 2500 files the runs start at 0, 1000 and 2000, and the last is known by 2000 + 1000 >=
  // 2500. Exactly 1000 files need one run, since 0 + 1000 >= 1000 already holds.
  for (std::size_t from = 0;; from += runFiles) {
    const bool last = from + runFiles >= count;
    std::size_t at = from;
    changeSession(sessionId, [&](SendSessionState& s) {
      s.files.changeRange(from, from + runFiles, [&](const QString& id, std::shared_ptr<const SendingFile>& file) {
        // This relies on changeRange visiting the files in the order that positionOf counts them:
        // tokenAt was filled by position and is read here by counting along.
        if (std::optional<QString>& token = tokenAt[at++]) {
          file = std::make_shared<const SendingFile>(file->withToken(*token));
          progress.addFile(id, file->file.size);
          token.reset();
        } else {
          file = std::make_shared<const SendingFile>(file->withStatus(FileStatus::skipped));
        }
      });
      // isSessionActive asks for this status, so no upload can begin before the last run of files
      // is stored.
      if (last) s.status = SessionStatus::sending;
    });
    if (last) break;
  }
  tokenAt = {};
  // Registered before uploadFiles starts, as the workers report their progress under this id.
  dependencies_.progress.registerSession(sessionId, std::move(progress));
  return true;
}

// Takes the device by value, because the wait outlives the send that started it.
QCoro::Task<> SendController::pairAgainLater(Device device) {
  const LifetimeGuard::Watch alive = lifetime_.watch();
  co_await delay_(repairDelay);
  if (!alive) co_return;
  co_await dependencies_.pairing.requestPairing(std::move(device), true);
}

// ---------------------------------------------------------------------------------
// Uploads

QCoro::Task<> SendController::uploadFiles(QString sessionId, Device device, SelectedFiles selectedAtStart) {
  const LifetimeGuard::Watch alive = lifetime_.watch();
  const SendSessionState* current = session(sessionId);
  if (!current) co_return;
  // Each worker holds its own share of the run, so the queue stays alive for as long as one of
  // them uses it.
  auto run = std::make_shared<UploadRun>();
  run->sessionId = sessionId;
  run->remoteSessionId = current->remoteSessionId;
  run->device = device;
  run->profile = uploadProfileFor(device);
  std::vector<qint64> sizes;
  run->queue.reserve(current->files.size());
  for (const auto& [id, file] : current->files) {
    // Only accepted files have a token. The others stay out of the queue and also out of the sizes
    // from which the number of workers is worked out.
    if (!file->token) continue;
    run->queue.push_back(id);
    sizes.push_back(file->file.size);
  }
  const int workers = parallelUploadCount(run->profile, sizes);
  const qint64 start = nowMs();
  changeSession(sessionId, [start](SendSessionState& s) { s.startTime = start; });

  std::vector<QCoro::Task<>> running;
  running.reserve(std::size_t(workers));
  // A QCoro task starts when it is created and runs to its first suspension, so the workers
  // overlap. The loop after this one only waits until the last has ended.
  for (int i = 0; i < workers; ++i) running.push_back(uploadWorker(run));
  for (auto& worker : running) co_await worker;
  if (!alive) co_return;

  if (run->queue.empty() && !isSessionActive(sessionId)) co_return;
  if (!session(sessionId)) co_return;  // the user canceled: cancelSend wrote the lines
  // Copied out so that the run with its queue of ids, and the finished workers, can be released
  // before the summary waits for the user.
  const bool anyFailed = run->anyFailed;
  run.reset();
  running.clear();
  co_await finishUploads(sessionId, anyFailed, std::move(selectedAtStart));
}

QCoro::Task<> SendController::finishUploads(QString sessionId, bool anyFailed, SelectedFiles selectedAtStart) {
  const LifetimeGuard::Watch alive = lifetime_.watch();
  const qint64 end = nowMs();
  changeSession(sessionId, [end](SendSessionState& s) { s.endTime = end; });
  // Fetched after changeSession, which replaces the state, and not used past removeSession. The
  // pointer is not null because uploadFiles has just checked the session and nothing suspends in
  // between.
  const SendSessionState& ended = *session(sessionId);
  // The receiver's cancel leaves the session in place with another status, which is how it is told
  // apart here.
  if (ended.status != SessionStatus::sending) {
    dependencies_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Uploading was canceled"));
    logStats(sessionId, SessionOutcome::canceled);
    removeSession(sessionId);
    co_return;
  }

  // Only the counts stay while the summary waits for the user: the session's files go.
  UploadSummary summary;
  summary.name = ended.target.alias;
  for (const auto& [id, file] : ended.files) {
    if (file->status == FileStatus::finished) ++summary.finished;
    if (file->status == FileStatus::failed) ++summary.failed;
    summary.totalBytes += file->file.size;
  }
  // When no start time was recorded, both sides fall back to the same moment and the duration is
  // 0.
  summary.durationMs = ended.endTime.value_or(end) - ended.startTime.value_or(end);
  // The statistics are read from the session, so they have to be written before it is removed.
  logStats(sessionId, anyFailed ? SessionOutcome::finishedWithErrors : SessionOutcome::finished);
  removeSession(sessionId);

  if (mounted()) {
    const std::map<QString, QString> nameParam{{"name", summary.name}};
    // Without the summary a single notice tells the result, and failures take precedence: 3
    // finished and 1 failed show only the singular failure text.
    if (!dependencies_.settings.state().uploadInfo) {
      if (summary.failed == 0) {
        notice(summary.finished == 1 ? UserText::fromKey("uploadedTo", nameParam)
                                     : UserText::fromKey("uploadedToCount", {{"name", summary.name},
                                                                             {"n", QString::number(summary.finished)}}));
      } else {
        errorNotice(summary.failed == 1
                        ? UserText::fromKey("failedToUploadTo", nameParam)
                        : UserText::fromKey("failedToUploadToCount",
                                            {{"name", summary.name}, {"n", QString::number(summary.failed)}}));
      }
    } else {
      const bool clear = co_await prompts_->showUploadSummary(summary);
      if (!alive) co_return;
      // Only the files that were sent are cleared; a selection changed meanwhile stays.
      if (clear && dependencies_.selectedFiles.state() == selectedAtStart) dependencies_.selectedFiles.clear();
    }
  }
  dependencies_.networkLog.log(NetworkLogChannel::tcp, anyFailed ? QStringLiteral("Uploading finished with errors")
                                                                 : QStringLiteral("Uploading finished successfully"));
}

// Takes one file after another from the shared queue until it is used up or the session stops
// being active. A failed file does not stop the worker; it only marks the run.
QCoro::Task<> SendController::uploadWorker(std::shared_ptr<UploadRun> run) {
  const LifetimeGuard::Watch alive = lifetime_.watch();
  while (true) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));  // give way to the event loop
    if (!alive || !isSessionActive(run->sessionId)) co_return;
    if (run->next >= run->queue.size()) co_return;
    const SendSessionState* current = session(run->sessionId);
    // The increment is part of the lookup, so an id that the session no longer holds is passed
    // over and not tried again.
    const std::shared_ptr<const SendingFile>* entry = current ? current->files.find(run->queue[run->next++]) : nullptr;
    if (!entry) continue;
    // A copy, because the status changes during the upload replace the state that the entry points
    // into.
    const SendingFile file = **entry;
    const qint64 pieceSize = uploadPieceSize(run->profile, file.file.size);
    const bool failed = co_await uploadFile(pieceSize, file, run->remoteSessionId, run->sessionId, run->device);
    if (!alive) co_return;
    if (failed) run->anyFailed = true;
  }
}

// Uploads one file and records its end status. True means that the file itself failed; a canceled
// or missing session gives false, so that a cancel does not turn the run into one with errors.
QCoro::Task<bool> SendController::uploadFile(qint64 pieceSize, SendingFile file,
                                             std::optional<QString> remoteSessionId, QString sessionId,
                                             Device device) {
  if (!file.token || !isSessionActive(sessionId)) co_return false;
  const LifetimeGuard::Watch alive = lifetime_.watch();
  const QString fileId = file.file.id;
  // Pinned anew for each file: a pin lives for a limited time, and a file late in the queue may
  // start long after the offer.
  expectPeerFingerprint(dependencies_.fingerprints, device);
  dependencies_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Uploading %1 to %2, %3").arg(file.file.fileName, device.alias, device.ip));
  changeSession(sessionId, [&](SendSessionState& s) { s = updateSendingFileStatus(s, fileId, FileStatus::sending, {}); });

  std::optional<QString> errorText;
  std::exception_ptr error;
  try {
    // Asked again after the state change, since a listener may have ended the session in response
    // and the next line dereferences it without a check.
    if (!isSessionActive(sessionId)) co_return false;
    // The request gets only a raw pointer. This share keeps the token alive when the session is
    // removed in the middle of the upload.
    const std::shared_ptr<CancelToken> cancelToken = session(sessionId)->cancelToken;

    std::vector<std::pair<QString, QString>> query;
    if (remoteSessionId) query.emplace_back(QStringLiteral("sessionId"), *remoteSessionId);
    query.emplace_back(QStringLiteral("fileId"), fileId);
    query.emplace_back(QStringLiteral("token"), *file.token);

    PeerRequest request;
    request.method = "POST";
    request.url = buildPeerUrl(ApiRoute::upload, device, query);
    request.contentLength = file.file.size;
    request.contentType = mimeTypeOf(file.file.fileName).toUtf8();
    request.cancel = cancelToken.get();
    // A file within one piece goes as that one piece, read at once: the HTTP client then
    // sends it from its own thread without asking this one for each part.
    std::optional<QByteArray> wholePiece;
    // The limit is inclusive: with a piece size of 1000, files of 1 to 1000 bytes are read whole,
    // while an empty file or one of 1001 bytes goes through the body device.
    if (file.path && file.file.size > 0 && file.file.size <= pieceSize) {
      wholePiece = UploadBodyDevice::readWhole(*file.path, file.file.size);
    }
    // The HTTP client may still touch the body after an abort until its reply is gone,
    // and the reply goes with deleteLater: the body follows it the same way.
    const std::unique_ptr<UploadBodyDevice, DeleteLater> body(
        file.path && !wholePiece ? new UploadBodyDevice(*file.path, pieceSize) : nullptr);
    // The content comes from one source only: the piece read above, the device reading the path,
    // or the bytes held in memory for an entry without a path.
    if (wholePiece) {
      request.body = std::move(*wholePiece);
    } else if (body) {
      if (!body->openFile()) {
        throw std::runtime_error(
            QStringLiteral("Could not read %1: %2").arg(*file.path, body->errorString()).toStdString());
      }
      request.bodyDevice = body.get();
    } else if (file.bytes) {
      request.body = *file.bytes;
    } else {
      throw std::runtime_error(QStringLiteral("No content for %1").arg(file.file.fileName).toStdString());
    }
    QElapsedTimer stopwatch;
    stopwatch.start();
    TransferProgressNotifier& progress = dependencies_.progress;
    // The stopwatch is captured by reference and lives in this coroutine's frame, so the callback
    // may run only while the send below is awaited.
    request.onUploadProgress = [&progress, &stopwatch, sessionId, fileId](qint64 sent, qint64 total) {
      // A total of 0 would make the division below meaningless. Reports that come too soon are
      // dropped without loss, since the next one carries the whole amount sent so far (250 of 1000
      // gives 0.25) and 1.0 is set after the answer.
      if (total <= 0 || stopwatch.elapsed() < progressInterval.count()) return;
      stopwatch.restart();
      const ScopedPhase phase("send: progress bookkeeping");
      progress.setFileProgress(sessionId, fileId, double(sent) / double(total));
    };
    std::optional<ScopedPhase> uploading(std::in_place, "send: upload request (overlaps)");
    co_await dependencies_.clients.uploadClient().send(std::move(request));
    // Ends the timing of the request here, so that the bookkeeping after it is measured as its own
    // phase.
    uploading.reset();
    const ScopedPhase phase("send: progress bookkeeping");
    dependencies_.progress.setFileProgress(sessionId, fileId, 1.0);
  } catch (...) {
    // What to do with the error may depend on waiting for the receiver's cancel, which cannot be
    // awaited inside the handler.
    error = std::current_exception();
  }
  // From here on members are used again, so the lifetime is checked before success and failure are
  // told apart.
  if (!alive) co_return false;

  if (error) {
    if (!isSessionActive(sessionId)) co_return false;  // canceled by either side: nothing recorded
    // A receiver that canceled refuses the uploads still under way, and its cancel
    // request may trail that answer: only the request itself says it canceled.
    if (refusedBySession(error)) {
      const bool canceled = co_await receiverCancelArrives(sessionId);
      if (canceled || !alive) co_return false;
    }
    // The wait above may have suspended, so the earlier check no longer holds.
    if (!isSessionActive(sessionId)) co_return false;
    errorText = describeFailure(error).text;
    dependencies_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Error while uploading %1: %2").arg(file.file.fileName, *errorText));
  }
  if (!isSessionActive(sessionId)) co_return false;
  // finishUploads counts these statuses, so the session must have the file's end status before its
  // worker goes on. The progress gets the same status for its own record.
  const FileStatus status = errorText ? FileStatus::failed : FileStatus::finished;
  changeSession(sessionId, [&](SendSessionState& s) { s = updateSendingFileStatus(s, fileId, status, errorText); });
  const ScopedPhase phase("send: progress bookkeeping");
  dependencies_.progress.setFileStatus(sessionId, fileId, status);
  co_return errorText.has_value();
}

// ---------------------------------------------------------------------------------
// Ending sessions

void SendController::cancelSend(const QString& sessionId) {
  const SendSessionState* current = session(sessionId);
  if (!current) return;
  // A copy, since the steps below change the session and finally remove it from the state that the
  // pointer refers to.
  const SendSessionState canceled = *current;
  // Canceling first makes isSessionActive false, so uploads that end from now on record neither a
  // status nor an error.
  if (canceled.cancelToken) canceled.cancelToken->cancel();
  expectPeerFingerprint(dependencies_.fingerprints, canceled.target);
  dependencies_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Sending /CANCEL to %1, %2").arg(canceled.target.alias, canceled.target.ip));
  // Not awaited: the session ends here at once, whether or not the peer can be reached. postCancel
  // works on its own copies of target and id.
  postCancel(canceled.target, canceled.remoteSessionId);
  const qint64 end = nowMs();
  // The order matters: logStats takes the end time from the session and writes nothing once the
  // session is gone.
  changeSession(sessionId, [end](SendSessionState& s) { s.endTime = end; });
  logStats(sessionId, SessionOutcome::canceledBySender);
  removeSession(sessionId);
}

QCoro::Task<> SendController::postCancel(Device target, std::optional<QString> remoteSessionId) {
  const LifetimeGuard::Watch alive = lifetime_.watch();
  PeerHttpClient& client = dependencies_.clients.quickClient();
  NetworkLogService& networkLog = dependencies_.networkLog;
  std::optional<std::vector<std::pair<QString, QString>>> query;
  // While the offer is unanswered there is no remote id, and the cancel goes out without a query.
  if (remoteSessionId) query = std::vector<std::pair<QString, QString>>{{QStringLiteral("sessionId"), *remoteSessionId}};
  const QString url = buildPeerUrl(ApiRoute::cancel, target, query);
  std::optional<QString> failure;
  try {
    PeerRequest request;
    request.method = "POST";
    request.url = url;
    co_await client.send(std::move(request));
  } catch (const std::exception& error) {
    // A failed cancel is only logged, not shown to the user, because the session ends on this side
    // regardless.
    failure = formatHttpError(error);
  }
  if (failure && alive) {
    networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Error /CANCEL %1: %2").arg(target.alias, *failure));
  }
}

// Waits a limited time for the session to stop being active. True covers a cancel by this device's
// user too; false after the grace lets uploadFile record the error as the file's own.
QCoro::Task<bool> SendController::receiverCancelArrives(QString sessionId) {
  const LifetimeGuard::Watch alive = lifetime_.watch();
  QElapsedTimer waited;
  waited.start();
  while (isSessionActive(sessionId)) {
    // Tested before each sleep, so the wait can pass the grace by up to one poll: with a grace of
    // 1000 ms and a poll of 300 ms the checks fall near 0, 300, 600, 900 and 1200, and the last
    // gives up.
    if (waited.elapsed() >= receiverCancelGrace.count()) co_return false;
    co_await QCoro::sleepFor(receiverCancelPoll);
    if (!alive) co_return false;
  }
  co_return true;
}

void SendController::onCanceledByReceiver(const QString& sessionId) {
  const SendSessionState* current = session(sessionId);
  // A session the receiver canceled already stays as it is.
  if (!current || current->status == SessionStatus::canceledByReceiver) return;
  if (current->cancelToken) current->cancelToken->cancel();
  const QString alias = current->target.alias;
  const qint64 end = nowMs();
  // The session is marked, not removed: once the workers have stopped, finishUploads still needs
  // it to write the statistics and then removes it.
  changeSession(sessionId, [end](SendSessionState& s) {
    s.status = SessionStatus::canceledByReceiver;
    s.endTime = end;
  });
  notice(UserText::fromKey("senderUploadCanceled", {{"name", alias}}));
}

// Drops the progress and the session together. For an id that is gone it does nothing, which a
// canceled offer needs: cancelSend has removed the session, and runSend comes here again when the
// aborted request returns.
void SendController::removeSession(const QString& sessionId) {
  if (!session(sessionId)) return;
  dependencies_.progress.removeSession(sessionId);
  SendSessionMap next;
  for (const auto& [id, existing] : state()) {
    if (id != sessionId) next.insert(id, existing);
  }
  setState(std::move(next));
}

// Both conditions are needed: the status shows a cancel by the receiver, while the token already
// tells of a cancel by this device's user before the session is removed.
bool SendController::isSessionActive(const QString& sessionId) const {
  const SendSessionState* current = session(sessionId);
  return current && current->status == SessionStatus::sending && current->cancelToken &&
         !current->cancelToken->isCanceled();
}

void SendController::logStats(const QString& sessionId, SessionOutcome outcome) {
  const SendSessionState* current = session(sessionId);
  if (!current) return;
  std::vector<FileStat> stats;
  for (const auto& [id, file] : current->files) {
    // The last value is false for files that the receiver did not accept, so they are listed but
    // marked as not taking part.
    stats.push_back(FileStat{file->file.size, file->status, file->status != FileStatus::skipped});
  }
  dependencies_.networkLog.log(NetworkLogChannel::stats,
                               formatTransferStats(current->target.alias, QStringLiteral("send"),
                                                   current->endTime.value_or(nowMs()), stats,
                                                   sessionOutcomeText(outcome), current->startTime));
}

// Returns a copy, which stays valid when the state changes later. A session that has no remote id
// yet does not match, even for an empty id.
std::optional<SendSessionState> SendController::sessionByRemoteId(const QString& remoteSessionId) const {
  for (const auto& [id, existing] : state()) {
    if (existing.remoteSessionId == remoteSessionId) return existing;
  }
  return std::nullopt;
}

}  // namespace pelmora
