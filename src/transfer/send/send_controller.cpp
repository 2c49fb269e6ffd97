#include "transfer/send/send_controller.h"

#include "core/container/app_container.h"
#include "core/favorites/favorites_service.h"
#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "core/settings/settings_service.h"
#include "core/settings/sha1_hex.h"
#include "transfer/history/random_id.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "transfer/history/transfer_stats.h"
#include "transfer/pairing/pairing_id.h"
#include "transfer/security/security_context_service.h"
#include "transfer/send/http_request_error.h"
#include "transfer/send/peer_http_clients.h"
#include "transfer/send/peer_url.h"
#include "transfer/send/upload_body_device.h"
#include "transfer/server/json_response.h"
#include "transfer/wire/pair_dto.h"
#include "transfer/wire/pre_upload_request_dto.h"
#include "transfer/wire/pre_upload_response_dto.h"
#include "transfer/wire/wire_status.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QStringDecoder>

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace pelmora {

namespace {

const Logger log("SendController");

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// A failed request taken apart outside its catch block, where a coroutine may wait again.
struct RequestFailure {
  bool fromClient = false;  // an HttpRequestError
  HttpRequestError::Kind kind = HttpRequestError::Kind::connectionFailed;
  int status = 0;
  QString answerMessage;  // "message" of a JSON error answer
  QString text;           // formatHttpError of it

  bool hasAnswer() const { return fromClient && kind == HttpRequestError::Kind::answer; }
};

RequestFailure describeFailure(const std::exception_ptr& error) {
  RequestFailure failure;
  try {
    std::rethrow_exception(error);
  } catch (const HttpRequestError& request) {
    failure.fromClient = true;
    failure.kind = request.kind();
    failure.status = request.status();
    failure.text = formatHttpError(request);
    const Json body = Json::parse(request.body().constBegin(), request.body().constEnd(), nullptr, false);
    if (body.is_object() && body.contains("message") && body["message"].is_string()) {
      failure.answerMessage = QString::fromStdString(body["message"].get<std::string>());
    }
  } catch (const std::exception& other) {
    failure.text = formatHttpError(other);
  } catch (...) {
    failure.text = QStringLiteral("Unknown error");
  }
  return failure;
}

QString displayNameOf(const FavoriteDevice& favorite) { return favorite.editedAlias.value_or(favorite.alias); }

// The text of a lone text file offered as its preview; none when it is not valid UTF-8,
// so such a file is offered without one.
std::optional<QString> previewOf(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

RegisterDto registerDtoOf(const Device& device) {
  return RegisterDto{device.alias, device.deviceModel, device.deviceType, device.fingerprint, qint64(device.port),
                     protocolVersion};
}


// A refusal that concerns the session rather than the file: status 403, or a
// SESSION_INVALID answer.
bool refusedBySession(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const HttpRequestError& failure) {
    if (!failure.hasAnswer()) return false;
    if (failure.status() == wireStatus::forbidden) return true;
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
  std::vector<SendingFile> queue;
  std::size_t next = 0;
  bool anyFailed = false;
};

std::unique_ptr<SendController> SendController::create(AppContainer& container) {
  SettingsService& settings = container.settings();
  const QString fingerprint = container.get<SecurityContextService>().state().certificateHash;
  const DeviceInfo info = container.deviceRawInfo();
  return std::make_unique<SendController>(SendControllerDeps{
      container.networkLog(), container.favorites(), settings, container.get<TransferProgressNotifier>(),
      container.get<SelectedFilesNotifier>(), container.get<PeerHttpClients>(), container.get<TlsFingerprintRegistry>(),
      [&settings, fingerprint, info] {
        const SettingsState& current = settings.state();
        return Device{{}, current.port, fingerprint, current.deviceName, info.deviceModel, info.deviceType};
      }});
}

SendController::SendController(SendControllerDeps deps) : deps_(std::move(deps)) {}

SendController::~SendController() { *alive_ = false; }

void SendController::notice(UserText text) {
  if (mounted()) prompts_->showNotice(UserNotice{UserNotice::Kind::notice, std::move(text), false});
}

void SendController::errorNotice(UserText text) {
  if (mounted()) prompts_->showNotice(UserNotice{UserNotice::Kind::error, std::move(text), false});
}

void SendController::changeSession(const QString& sessionId, const std::function<void(SendSessionState&)>& change) {
  if (!session(sessionId)) return;
  SendSessionMap next = state();
  if (SendSessionState* existing = next.find(sessionId)) change(*existing);
  setState(std::move(next));
}

// ---------------------------------------------------------------------------------
// The offer

QCoro::Task<> SendController::startSend(std::optional<FavoriteDevice> favorite, SelectedFiles files, Device device) {
  try {
    co_await runSend(std::move(favorite), std::move(files), std::move(device));
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Sending failed"), QString::fromUtf8(error.what()));
    errorNotice(UserText::plainText(QString::fromUtf8(error.what())));
  }
}

QCoro::Task<> SendController::runSend(std::optional<FavoriteDevice> favorite, SelectedFiles files, Device device) {
  // A device with a session of any status is only offered that session's cancel.
  for (const auto& [id, existing] : state()) {
    if (existing.target.fingerprint != device.fingerprint) continue;
    if (!mounted()) co_return;
    const QString existingId = id;
    const bool cancel = co_await prompts_->askCancelSession(existing.target.alias, existingId);
    if (cancel) cancelSend(existingId);
    co_return;
  }

  if (!favorite || !favorite->pairId) {
    co_await runPairing(device, true);
    co_return;
  }

  if (files.empty()) {
    if (mounted()) {
      prompts_->showNotice(UserNotice{UserNotice::Kind::notice, UserText::fromKey("noFilesSelected"), true});
    }
    co_return;
  }

  const QString name = displayNameOf(*favorite);
  const auto cancelToken = std::make_shared<CancelToken>();
  const QString sessionId = newRandomId();

  SendSessionState newSession;
  newSession.sessionId = sessionId;
  newSession.target = device;
  newSession.cancelToken = cancelToken;
  PreUploadRequestDto offer;
  offer.pairId = *favorite->pairId;
  const bool offerPreview = files.size() == 1;
  for (const CrossFile& selected : files) {
    FileDto dto;
    dto.id = newRandomId();
    dto.fileName = selected.name;
    dto.size = selected.size;
    dto.fileType = selected.fileType;
    if (selected.timestamp) dto.timestamp = selected.timestamp->toMSecsSinceEpoch();
    dto.fingerprint = selected.fingerprint;
    dto.alias = selected.alias;
    if (offerPreview && selected.fileType == FileType::text && selected.bytes) dto.preview = previewOf(*selected.bytes);
    newSession.files.insert(dto.id, std::make_shared<const SendingFile>(SendingFile{
                                        dto, FileStatus::queue, std::nullopt, selected.thumbnail, selected.path,
                                        selected.bytes, std::nullopt}));
    offer.files.insert(dto.id, dto);
  }
  setState(updateSessionMap(state(), sessionId, [&](const auto&) { return std::optional(newSession); }));

  std::optional<bool> overwrite;
  if (deps_.settings.state().overwriteExisting) overwrite = true;
  std::optional<QString> password;
  bool passwordAsked = false;
  PeerHttpClient& longClient = deps_.clients.longClient();

  std::optional<PeerResponse> answer;
  while (!answer) {
    // Pinned on every attempt: the user may have taken longer than a pin lives.
    expectPeerFingerprint(deps_.fingerprints, device);
    deps_.networkLog.log(QStringLiteral("[TCP] Sending /PRE-UPLOAD to %1, %2").arg(device.alias, device.ip));
    PreUploadRequestDto attempt = offer;
    if (password) attempt.passwordHash = sha1Hex(password->toUtf8());
    attempt.overwriteFiles = overwrite;

    PeerRequest request;
    request.method = "POST";
    request.url = urlFor(ApiRoute::preUpload, device.ip, device.port);
    request.body = toMap(attempt).dump().c_str();
    request.contentType = "application/json";
    request.cancel = cancelToken.get();

    std::exception_ptr error;
    try {
      answer = co_await longClient.send(std::move(request));
    } catch (...) {
      error = std::current_exception();
    }
    if (answer) break;

    const RequestFailure failure = describeFailure(error);
    if (!failure.fromClient) {
      errorNotice(UserText::plainText(failure.text));
      removeSession(sessionId);
      co_return;
    }
    deps_.networkLog.log(failure.text);
    const std::map<QString, QString> nameParam{{"name", name}};
    if (failure.hasAnswer() && failure.status == wireStatus::passwordRequired) {
      std::optional<QString> typed;
      if (mounted()) {
        const PasswordPrompt prompt{
            passwordAsked ? UserText::fromKey("incorrectPassword") : UserText::fromKey("deviceLocked", nameParam),
            passwordAsked, failure.answerMessage.startsWith(QStringLiteral("PIN"))};
        passwordAsked = true;
        typed = co_await prompts_->askPassword(prompt);
        if (!typed) notice(UserText::fromKey("uploadCanceled"));
      }
      if (!typed) {
        removeSession(sessionId);
        co_return;
      }
      password = typed;
      continue;
    }
    if (failure.hasAnswer() && failure.status == wireStatus::overwriteDecisionRequired) {
      std::optional<bool> decision;
      if (mounted()) {
        decision = co_await prompts_->askOverwrite(failure.answerMessage);
        if (!decision) notice(UserText::fromKey("uploadCanceled"));
      }
      if (!decision) {
        removeSession(sessionId);
        co_return;
      }
      overwrite = decision;
      continue;
    }
    if (failure.hasAnswer() && failure.status == wireStatus::unpaired) {
      errorNotice(UserText::fromKey("devicesNotPaired", nameParam));
      pairAgainLater(device);
      removeSession(sessionId);
      co_return;
    }
    if (failure.hasAnswer() && failure.status == wireStatus::forbidden) {
      errorNotice(UserText::fromKey("uploadNotAllowed", nameParam));
      removeSession(sessionId);
      co_return;
    }
    if (failure.hasAnswer() && failure.status == wireStatus::busy) {
      errorNotice(UserText::fromKey("busyWithAnotherRequest", nameParam));
      removeSession(sessionId);
      co_return;
    }
    if (failure.kind == HttpRequestError::Kind::connectionFailed) {
      removeSession(sessionId);
      const bool answers = verifyDevice_ ? co_await verifyDevice_(device) : false;
      errorNotice(answers ? UserText::plainText(failure.text) : UserText::fromKey("deviceOffline", nameParam));
      co_return;
    }
    errorNotice(UserText::plainText(failure.text));
    removeSession(sessionId);
    co_return;
  }

  OrderedMap<QString> tokens;
  if (answer->status != 204) {
    try {
      const auto response = fromMap<PreUploadResponseDto>(answer->jsonObject("PreUploadResponseDto"));
      tokens = response.files;
      changeSession(sessionId, [&](SendSessionState& s) { s.remoteSessionId = response.sessionId; });
    } catch (const std::exception& error) {
      const QString text = formatHttpError(error);
      changeSession(sessionId, [&](SendSessionState& s) {
        s.status = SessionStatus::finishedWithErrors;
        s.errorMessage = text;
      });
      removeSession(sessionId);
      co_return;
    }
  }
  if (!session(sessionId)) co_return;  // canceled while the answer was read
  if (tokens.empty()) {
    changeSession(sessionId, [](SendSessionState& s) { s.status = SessionStatus::finished; });
    removeSession(sessionId);
    co_return;
  }

  std::map<QString, qint64> sizes;
  changeSession(sessionId, [&](SendSessionState& s) {
    SendingFileMap accepted;
    for (const auto& [id, file] : s.files) {
      if (const QString* token = tokens.find(id)) {
        accepted.insert(id, std::make_shared<const SendingFile>(file->withToken(*token)));
        sizes[id] = file->file.size;
      } else {
        accepted.insert(id, std::make_shared<const SendingFile>(file->withStatus(FileStatus::skipped)));
      }
    }
    s.files = std::move(accepted);
    s.status = SessionStatus::sending;
  });
  deps_.progress.registerFiles(sessionId, sizes);
  co_await uploadFiles(sessionId, device, std::move(files));
}

QCoro::Task<> SendController::pairAgainLater(Device device) {
  const std::weak_ptr<bool> alive = alive_;
  co_await delay_(repairDelay);
  if (alive.expired()) co_return;
  co_await requestPairing(std::move(device), true);
}

// ---------------------------------------------------------------------------------
// Uploads

QCoro::Task<> SendController::uploadFiles(QString sessionId, Device device, SelectedFiles selectedAtStart) {
  const SendSessionState* current = session(sessionId);
  if (!current) co_return;
  auto run = std::make_shared<UploadRun>();
  run->sessionId = sessionId;
  run->remoteSessionId = current->remoteSessionId;
  run->device = device;
  run->profile = uploadProfileFor(device);
  std::vector<qint64> sizes;
  for (const auto& [id, file] : current->files) {
    if (!file->token) continue;
    run->queue.push_back(*file);
    sizes.push_back(file->file.size);
  }
  const int workers = parallelUploadCount(run->profile, sizes);
  const qint64 start = nowMs();
  changeSession(sessionId, [start](SendSessionState& s) { s.startTime = start; });

  std::vector<QCoro::Task<>> running;
  running.reserve(std::size_t(workers));
  for (int i = 0; i < workers; ++i) running.push_back(uploadWorker(run));
  for (auto& worker : running) co_await worker;

  if (run->queue.empty() && !isSessionActive(sessionId)) co_return;
  if (!session(sessionId)) co_return;  // the user canceled: cancelSend wrote the lines
  co_await finishUploads(sessionId, run->anyFailed, std::move(selectedAtStart));
}

QCoro::Task<> SendController::finishUploads(QString sessionId, bool anyFailed, SelectedFiles selectedAtStart) {
  const qint64 end = nowMs();
  changeSession(sessionId, [end](SendSessionState& s) { s.endTime = end; });
  const SendSessionState ended = *session(sessionId);
  if (ended.status != SessionStatus::sending) {
    deps_.networkLog.log(QStringLiteral("[TCP] Uploading was canceled"));
    logStats(sessionId, QStringLiteral("canceled"));
    removeSession(sessionId);
    co_return;
  }

  UploadSummary summary;
  summary.name = ended.target.alias;
  for (const auto& [id, file] : ended.files) {
    if (file->status == FileStatus::finished) ++summary.finished;
    if (file->status == FileStatus::failed) ++summary.failed;
    summary.totalBytes += file->file.size;
  }
  summary.durationMs = ended.endTime.value_or(end) - ended.startTime.value_or(end);
  logStats(sessionId, anyFailed ? QStringLiteral("finished-with-errors") : QStringLiteral("finished"));
  removeSession(sessionId);

  if (mounted()) {
    const std::map<QString, QString> nameParam{{"name", summary.name}};
    if (!deps_.settings.state().uploadInfo) {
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
      // Only the files that were sent are cleared; a selection changed meanwhile stays.
      if (clear && deps_.selectedFiles.state() == selectedAtStart) deps_.selectedFiles.clear();
    }
  }
  deps_.networkLog.log(anyFailed ? QStringLiteral("[TCP] Uploading finished with errors")
                                 : QStringLiteral("[TCP] Uploading finished successfully"));
}

QCoro::Task<> SendController::uploadWorker(std::shared_ptr<UploadRun> run) {
  while (true) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));  // give way to the event loop
    if (!isSessionActive(run->sessionId)) co_return;
    if (run->next >= run->queue.size()) co_return;
    const SendingFile file = run->queue[run->next++];
    const qint64 pieceSize = uploadPieceSize(run->profile, file.file.size);
    const bool failed = co_await uploadFile(pieceSize, file, run->remoteSessionId, run->sessionId, run->device);
    if (failed) run->anyFailed = true;
  }
}

QCoro::Task<bool> SendController::uploadFile(qint64 pieceSize, SendingFile file,
                                             std::optional<QString> remoteSessionId, QString sessionId,
                                             Device device) {
  if (!file.token || !isSessionActive(sessionId)) co_return false;
  const QString fileId = file.file.id;
  expectPeerFingerprint(deps_.fingerprints, device);
  deps_.networkLog.log(
      QStringLiteral("[TCP] Uploading %1 to %2, %3").arg(file.file.fileName, device.alias, device.ip));
  changeSession(sessionId, [&](SendSessionState& s) { s = updateSendingFileStatus(s, fileId, FileStatus::sending, {}); });

  std::optional<QString> errorText;
  std::exception_ptr error;
  try {
    const SendSessionState* current = session(sessionId);
    if (!current || !current->cancelToken || current->cancelToken->isCanceled()) co_return false;
    const std::shared_ptr<CancelToken> cancelToken = current->cancelToken;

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
    // The HTTP client may still touch the body after an abort until its reply is gone,
    // and the reply goes with deleteLater: the body follows it the same way.
    const std::unique_ptr<UploadBodyDevice, DeleteLater> body(
        file.path ? new UploadBodyDevice(*file.path, pieceSize) : nullptr);
    if (body) {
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
    TransferProgressNotifier& progress = deps_.progress;
    request.onUploadProgress = [&progress, &stopwatch, sessionId, fileId](qint64 sent, qint64 total) {
      if (total <= 0 || stopwatch.elapsed() < progressInterval.count()) return;
      stopwatch.restart();
      progress.setFileProgress(sessionId, fileId, double(sent) / double(total));
    };
    co_await deps_.clients.uploadClient().send(std::move(request));
    deps_.progress.setFileProgress(sessionId, fileId, 1.0);
  } catch (...) {
    error = std::current_exception();
  }

  if (error) {
    if (!isSessionActive(sessionId)) co_return false;  // canceled by either side: nothing recorded
    // A receiver that canceled refuses the uploads still under way, and its cancel
    // request may trail that answer: only the request itself says it canceled.
    if (refusedBySession(error) && co_await receiverCancelArrives(sessionId)) co_return false;
    if (!isSessionActive(sessionId)) co_return false;
    errorText = describeFailure(error).text;
    deps_.networkLog.log(QStringLiteral("[TCP] Error while uploading %1: %2").arg(file.file.fileName, *errorText));
  }
  if (!isSessionActive(sessionId)) co_return false;
  const FileStatus status = errorText ? FileStatus::failed : FileStatus::finished;
  changeSession(sessionId, [&](SendSessionState& s) { s = updateSendingFileStatus(s, fileId, status, errorText); });
  deps_.progress.setFileStatus(sessionId, fileId, status);
  co_return errorText.has_value();
}

// ---------------------------------------------------------------------------------
// Ending sessions

void SendController::cancelSend(const QString& sessionId) {
  const SendSessionState* current = session(sessionId);
  if (!current) return;
  const SendSessionState canceled = *current;
  if (canceled.cancelToken) canceled.cancelToken->cancel();
  expectPeerFingerprint(deps_.fingerprints, canceled.target);
  deps_.networkLog.log(
      QStringLiteral("[TCP] Sending /CANCEL to %1, %2").arg(canceled.target.alias, canceled.target.ip));
  postCancel(canceled.target, canceled.remoteSessionId);
  const qint64 end = nowMs();
  changeSession(sessionId, [end](SendSessionState& s) { s.endTime = end; });
  logStats(sessionId, QStringLiteral("canceled-by-sender"));
  removeSession(sessionId);
}

QCoro::Task<> SendController::postCancel(Device target, std::optional<QString> remoteSessionId) {
  const std::weak_ptr<bool> alive = alive_;
  PeerHttpClient& client = deps_.clients.quickClient();
  NetworkLogService& networkLog = deps_.networkLog;
  std::optional<std::vector<std::pair<QString, QString>>> query;
  if (remoteSessionId) query = std::vector<std::pair<QString, QString>>{{QStringLiteral("sessionId"), *remoteSessionId}};
  const QString url = buildPeerUrl(ApiRoute::cancel, target, query);
  std::optional<QString> failure;
  try {
    PeerRequest request;
    request.method = "POST";
    request.url = url;
    co_await client.send(std::move(request));
  } catch (const std::exception& error) {
    failure = formatHttpError(error);
  }
  if (failure && !alive.expired()) {
    networkLog.log(QStringLiteral("[TCP] Error /CANCEL %1: %2").arg(target.alias, *failure));
  }
}

QCoro::Task<bool> SendController::receiverCancelArrives(QString sessionId) {
  QElapsedTimer waited;
  waited.start();
  while (isSessionActive(sessionId)) {
    if (waited.elapsed() >= receiverCancelGrace.count()) co_return false;
    co_await QCoro::sleepFor(receiverCancelPoll);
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
  changeSession(sessionId, [end](SendSessionState& s) {
    s.status = SessionStatus::canceledByReceiver;
    s.endTime = end;
  });
  notice(UserText::fromKey("senderUploadCanceled", {{"name", alias}}));
}

void SendController::removeSession(const QString& sessionId) {
  if (!session(sessionId)) return;
  deps_.progress.removeSession(sessionId);
  SendSessionMap next;
  for (const auto& [id, existing] : state()) {
    if (id != sessionId) next.insert(id, existing);
  }
  setState(std::move(next));
}

bool SendController::isSessionActive(const QString& sessionId) const {
  const SendSessionState* current = session(sessionId);
  return current && current->status == SessionStatus::sending && current->cancelToken &&
         !current->cancelToken->isCanceled();
}

void SendController::logStats(const QString& sessionId, const QString& outcome) {
  const SendSessionState* current = session(sessionId);
  if (!current) return;
  std::vector<FileStat> stats;
  for (const auto& [id, file] : current->files) {
    stats.push_back(FileStat{file->file.size, file->status, file->status != FileStatus::skipped});
  }
  deps_.networkLog.log(NetworkLogChannel::stats, formatTransferStats(current->target.alias, QStringLiteral("send"),
                                           current->endTime.value_or(nowMs()), stats, outcome, current->startTime));
}

std::optional<SendSessionState> SendController::sessionByRemoteId(const QString& remoteSessionId) const {
  for (const auto& [id, existing] : state()) {
    if (existing.remoteSessionId == remoteSessionId) return existing;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------
// Pairing, the requesting side

QCoro::Task<> SendController::requestPairing(Device device, bool confirm) {
  try {
    co_await runPairing(std::move(device), confirm);
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Pairing failed"), QString::fromUtf8(error.what()));
    errorNotice(UserText::plainText(QString::fromUtf8(error.what())));
  }
}

QCoro::Task<> SendController::runPairing(Device device, bool confirm) {
  if (confirm && mounted()) {
    const bool confirmed = co_await prompts_->confirmPairing(device.alias);
    if (!confirmed) co_return;
  }

  const std::optional<FavoriteDevice> existing = deps_.favorites.find(device.fingerprint);
  FavoriteDevice pending;
  pending.id = newPairingId();
  pending.fingerprint = device.fingerprint;
  pending.ip = device.ip;
  pending.port = device.port;
  pending.alias = existing ? existing->alias : device.alias;
  pending.deviceType = device.deviceType;
  pending.deviceModel = device.deviceModel;
  if (existing) {
    pending.allowUpload = existing->allowUpload;
    pending.allowOverwrite = existing->allowOverwrite;
    pending.hideDevice = existing->hideDevice;
    pending.editedAlias = existing->editedAlias;
  }
  const QString name = displayNameOf(pending);
  const std::map<QString, QString> nameParam{{"name", name}};

  const PairDto request{registerDtoOf(deps_.ownDevice()), pending.id};
  expectPeerFingerprint(deps_.fingerprints, device);
  deps_.networkLog.log(QStringLiteral("[TCP] Sending /PAIR to %1, %2").arg(device.alias, device.ip));
  notice(UserText::fromKey("pairingRequestSent", nameParam));

  // Nothing cancels it: the request stays open while the peer's user decides.
  CancelToken neverCanceled;
  PeerRequest post;
  post.method = "POST";
  post.url = buildPeerUrl(ApiRoute::pair, device);
  post.body = toMap(request).dump().c_str();
  post.contentType = "application/json";
  post.cancel = &neverCanceled;

  std::optional<PeerResponse> answer;
  std::exception_ptr error;
  try {
    answer = co_await deps_.clients.longClient().send(std::move(post));
  } catch (...) {
    error = std::current_exception();
  }

  if (!answer) {
    const RequestFailure failure = describeFailure(error);
    deps_.networkLog.log(QStringLiteral("[TCP] Error while pairing with %1: %2").arg(device.alias, failure.text));
    if (!mounted()) co_return;
    if (failure.hasAnswer() && failure.status == wireStatus::forbidden) {
      errorNotice(UserText::fromKey("pairingRequestDeclined", nameParam));
    } else if (failure.hasAnswer() && failure.status == wireStatus::busy) {
      errorNotice(UserText::fromKey("busyWithAnotherRequest", nameParam));
    } else if (failure.hasAnswer() && failure.status == wireStatus::tooManyRequests) {
      notice(UserText::fromKey("waitingForApproval", nameParam));
    } else if (failure.fromClient && failure.kind == HttpRequestError::Kind::connectionFailed) {
      const bool answers = verifyDevice_ ? co_await verifyDevice_(device) : false;
      errorNotice(answers ? UserText::plainText(failure.text) : UserText::fromKey("deviceOffline", nameParam));
    } else if (failure.fromClient) {
      errorNotice(UserText::plainText(name + QStringLiteral(": ") + failure.text));
    } else {
      errorNotice(UserText::plainText(failure.text));
    }
    co_return;
  }

  deps_.networkLog.log(QStringLiteral("[TCP] Pairing response from %1: %2").arg(device.alias).arg(answer->status));
  if (answer->status != 200) {
    errorNotice(UserText::fromKey("pairingFailedWithError", {{"name", name}, {"code", QString::number(answer->status)}}));
    co_return;
  }
  std::optional<PairDto> accepted;
  try {
    accepted = fromMap<PairDto>(answer->jsonObject("PairDto"));
  } catch (const std::exception&) {
    errorNotice(UserText::fromKey("pairingFailedInvalidResponse", nameParam));
    co_return;
  }
  // The connection was pinned to the chosen device; its answer must speak for it too.
  if (accepted->info.fingerprint.toLower() != device.fingerprint.toLower()) {
    deps_.networkLog.log(QStringLiteral("[TCP] Pairing fingerprint mismatch from %1: expected %2, got %3")
                             .arg(device.alias, device.fingerprint, accepted->info.fingerprint));
    errorNotice(UserText::fromKey("pairingFailedInvalidResponse", nameParam));
    co_return;
  }
  pending.pairId = accepted->pairId;
  deps_.favorites.addFavorite(pending);
  notice(UserText::fromKey("pairedWith", nameParam));
}

}  // namespace pelmora
