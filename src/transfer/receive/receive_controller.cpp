#include "transfer/receive/receive_controller.h"

#include "core/container/app_container.h"
#include "core/favorites/favorites_service.h"
#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_service.h"
#include "transfer/history/random_id.h"
#include "transfer/history/receive_history_notifier.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "transfer/history/transfer_stats.h"
#include "transfer/receive/file_saver.h"
#include "transfer/receive/inbox_files.h"
#include "transfer/receive/receive_prompts.h"
#include "transfer/receive/transfer_error.h"
#include "transfer/receive/upload_file_writer.h"
#include "transfer/client/peer_http_clients.h"
#include "transfer/client/peer_url.h"
#include "transfer/server/api_router.h"
#include "transfer/server/pre_upload_request_dto.h"
#include "transfer/server/pre_upload_response_dto.h"
#include "transfer/server/request_body.h"
#include "transfer/server/server_service.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QStringDecoder>

#include <openssl/crypto.h>

#include <malloc.h>
#include <unistd.h>

#include <mutex>

namespace pelmora {

namespace {

const Logger log("ReceiveController");

const QString outcomeFinished = QStringLiteral("finished");
const QString outcomeFinishedWithErrors = QStringLiteral("finished-with-errors");
const QString outcomeCanceledBySender = QStringLiteral("canceled-by-sender");
const QString outcomeCanceledByReceiver = QStringLiteral("canceled-by-receiver");

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Secrets (the inbox password hash, upload tokens) are compared without an early exit,
// so the time taken tells nothing about how much of a guess was right.
bool constantTimeEquals(const QString& a, const QString& b) {
  const QByteArray left = a.toUtf8();
  const QByteArray right = b.toUtf8();
  if (left.size() != right.size()) return false;
  return CRYPTO_memcmp(left.constData(), right.constData(), std::size_t(left.size())) == 0;
}

// An empty fingerprint (no certificate shown) matches no device.
bool sameIdentity(const QString& presented, const QString& expected) {
  return !presented.isEmpty() && presented.compare(expected, Qt::CaseInsensitive) == 0;
}

ApiError sessionError(int status, const QString& message) {
  return ApiError{status, message, apiErrorCode::sessionInvalid};
}

ApiError invalidToken() { return ApiError{403, QStringLiteral("Invalid token"), apiErrorCode::tokenInvalid}; }

ApiError noPermission() { return sessionError(403, QStringLiteral("No permission")); }

UploadGrant refusedUpload(ApiError error) {
  UploadGrant grant;
  grant.error = std::move(error);
  return grant;
}

HttpResponse refusal(int status, const QString& message) { return jsonResponse(status, message); }

TransferError sizeMismatch(qint64 offered, qint64 received) {
  return TransferError(apiErrorCode::sizeMismatch,
                       QStringLiteral("Size mismatch: expected %1, got %2").arg(offered).arg(received));
}

// The charset named in a Content-Type header, empty when none is.
QByteArray charsetOf(const QByteArray& contentType) {
  for (const QByteArray& part : contentType.split(';')) {
    const QByteArray trimmed = part.trimmed();
    if (trimmed.toLower().startsWith("charset=")) {
      QByteArray name = trimmed.mid(8).trimmed();
      if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) name = name.mid(1, name.size() - 2);
      return name;
    }
  }
  return {};
}

// The whole offer body as text; none when it is larger than the limit. Throws
// std::runtime_error when it cannot be decoded.
QCoro::Task<std::optional<QString>> readOfferText(const HttpRequest& request) {
  if (declaresLengthAbove(request, preUploadBodyLimit)) co_return std::nullopt;
  QByteArray bytes;
  while (const auto chunk = co_await request.body().read()) {
    if (bytes.size() + chunk->size() > preUploadBodyLimit) co_return std::nullopt;
    bytes.append(*chunk);
  }
  const QByteArray charset = charsetOf(request.header("content-type"));
  QStringDecoder decoder(charset.isEmpty() ? "UTF-8" : charset.constData(), QStringDecoder::Flag::Stateless);
  if (!decoder.isValid()) throw std::runtime_error("Unknown charset");
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) throw std::runtime_error("Body does not match its charset");
  co_return text;
}

// Qt's TLS layer allocates a buffer of up to a socket buffer for every read of an
// upload and frees it again. With glibc's sliding defaults each free trims the heap and
// each allocation faults its pages back in, which costs several times the decryption.
// Fixed thresholds keep those pages; what the process holds stays bounded by what the
// uploads use at once.
void keepHeapPagesAcrossReads() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
  });
}

}  // namespace

ReceiveController::ReceiveController(AppContainer& container, ReceiveControllerHooks hooks)
    : hooks_(std::move(hooks)),
      favorites_(container.favorites()),
      settings_(container.settings()),
      persistence_(container.persistence()),
      progress_(container.get<TransferProgressNotifier>()),
      history_(container.get<ReceiveHistoryNotifier>()),
      networkLog_(container.networkLog()),
      preUploadLimiter_(preUploadRequestsPerWindow, hooks_.rateLimitClock) {
  if (!hooks_.now) hooks_.now = &std::chrono::steady_clock::now;
  keepHeapPagesAcrossReads();
  watchdog_.setInterval(hooks_.watchdogPeriod);
  connect(&watchdog_, &QTimer::timeout, this, &ReceiveController::checkInactivity);
}

ReceiveController::~ReceiveController() = default;

void ReceiveController::registerRoutes(ApiRouter& router) {
  router.add("POST", apiRoutePath(ApiRoute::preUpload), [this](const HttpRequest& r) { return handlePreUpload(r); });
  router.add("POST", apiRoutePath(ApiRoute::upload), [this](const HttpRequest& r) { return handleUpload(r); });
  router.add("POST", apiRoutePath(ApiRoute::cancel), [this](const HttpRequest& r) { return handleCancel(r); });
}

void ReceiveController::attachTo(ServerService& server) {
  server.addStopStep([this]() -> QCoro::Task<> {
    shutdown();
    co_return;
  });
}

const ReceiveSessionState* ReceiveController::session() const {
  return sessions_.state() ? &*sessions_.state() : nullptr;
}

// ---------------------------------------------------------------------------------------
// pre-upload

QCoro::Task<HttpResponse> ReceiveController::handlePreUpload(const HttpRequest& request) {
  const QString ip = request.remoteAddressText();
  if (hooks_.isDiscoverable && !hooks_.isDiscoverable()) co_return refusal(404, QStringLiteral("Not available"));
  if (!preUploadLimiter_.tryAcquire(ip)) co_return refusal(429, QStringLiteral("Too many requests"));
  networkLog_.log(QStringLiteral("[TCP] Received /PRE-UPLOAD from ") + ip);

  // A stranger is refused on the head alone: reading and decoding an offer costs memory
  // and time that only a paired device may ask for.
  const QString presented = presentedFingerprint(request).value_or(QString());
  const auto& known = favorites_.state();
  if (std::none_of(known.begin(), known.end(), [&](const FavoriteDevice& device) {
        return device.pairId && sameIdentity(presented, device.fingerprint);
      })) {
    co_return refusal(401, QStringLiteral("Unpaired devices"));
  }
  if (*offersBeingRead_ >= maxOffersBeingRead) co_return refusal(429, QStringLiteral("Too many requests"));

  QPointer<ReceiveController> self(this);
  PreUploadRequestDto offer;
  try {
    const std::shared_ptr<int> reading = offersBeingRead_;
    ++*reading;
    const auto unread = qScopeGuard([reading] { --*reading; });
    const std::optional<QString> text = co_await readOfferText(request);
    if (!self) co_return refusal(503, QStringLiteral("Not available"));
    if (!text) co_return refusal(413, QStringLiteral("Request body too large"));
    const Json body = parseJsonObject(text->toUtf8(), RecordTraits<PreUploadRequestDto>::name);
    if (const auto files = body.find("files");
        files != body.end() && files->is_object() && files->size() > maxOfferedFiles) {
      co_return refusal(413, QStringLiteral("Request body too large"));
    }
    offer = fromMap<PreUploadRequestDto>(body);
  } catch (const HttpBodyError&) {
    throw;  // the connection is gone; nobody reads an answer
  } catch (const std::exception&) {
    co_return refusal(400, QStringLiteral("Request body malformed"));
  }
  for (const auto& [key, file] : offer.files) {
    if (file.size < 0) co_return refusal(400, QStringLiteral("Request body malformed"));
  }

  const auto& paired = favorites_.state();
  const auto found = std::find_if(paired.begin(), paired.end(),
                                  [&](const FavoriteDevice& device) { return device.id == offer.pairId; });
  // The offer must come from the paired device it names: the certificate of this very
  // connection has to be that device's.
  if (found == paired.end() || !found->pairId ||
      !sameIdentity(presentedFingerprint(request).value_or(QString()), found->fingerprint)) {
    co_return refusal(401, QStringLiteral("Unpaired devices"));
  }
  const FavoriteDevice favorite = *found;
  if (!favorite.allowUpload) co_return refusal(403, QStringLiteral("No permission to upload"));
  if (offer.files.empty()) co_return refusal(400, QStringLiteral("No files selected"));

  const SettingsState& settings = settings_.state();
  if (settings.passwordHash &&
      !(offer.passswordHash && constantTimeEquals(*settings.passwordHash, *offer.passswordHash))) {
    co_return refusal(423, settings.passwordNum ? QStringLiteral("PIN required") : QStringLiteral("Password required"));
  }

  const QString destination = persistence_.defaultDestination();
  QStringList sanitizedNames;
  QStringList conflicts;
  for (const auto& [key, file] : offer.files) {
    const QString name = FileSaver::sanitizeFileName(file.fileName);
    sanitizedNames << name;
    if (FileSaver::regularFileExists(destination + QLatin1Char('/') + name)) conflicts << name;
  }
  if (!conflicts.isEmpty() && !offer.overwriteFiles && favorite.allowOverwrite) {
    co_return refusal(428, conflicts.join(QLatin1Char('\n')));
  }

  ReceiveSessionState next;
  next.sessionId = newRandomId();
  next.status = SessionStatus::sending;
  next.sender = Device{ip,
                       favorite.port,
                       favorite.fingerprint,
                       favorite.editedAlias.value_or(favorite.alias),
                       favorite.deviceModel,
                       favorite.deviceType};
  qsizetype index = 0;
  for (const auto& [key, file] : offer.files) {
    next.files.insert(file.id, ReceivingFile{file, FileStatus::queue, newRandomId(), sanitizedNames[index++],
                                             std::nullopt, std::nullopt});
  }
  next.destinationDirectory = destination;
  next.overwriteFiles = offer.overwriteFiles.value_or(false) && favorite.allowOverwrite;

  // One session at a time, whatever its status or sender.
  if (session()) co_return refusal(409, QStringLiteral("Blocked by another session"));
  storeSession(next);

  touchSession(next.sessionId);
  std::map<QString, qint64> sizes;
  for (const auto& [id, file] : next.files) sizes[id] = file.file.size;
  progress_.registerFiles(next.sessionId, sizes);
  networkLog_.log(QStringLiteral("[TCP] Confirming upload from ") + favorite.alias + QStringLiteral(", ") + ip +
                  QStringLiteral(" of ") + sanitizedNames.join(QStringLiteral(", ")));
  const QString senderName = next.sender.alias;
  notifyLater([senderName](ReceivePrompts& prompts) {
    prompts.showNotice(UserNotice{UserNotice::Kind::notice,
                                  UserText::fromKey(QStringLiteral("senderUploadStarted"), {{"name", senderName}})});
  });

  PreUploadResponseDto answer;
  answer.sessionId = next.sessionId;
  for (const auto& [id, file] : next.files) answer.files.insert(id, *file.token);
  co_return jsonResponse(200, std::nullopt, std::nullopt, toMap(answer));
}

// ---------------------------------------------------------------------------------------
// upload

QCoro::Task<HttpResponse> ReceiveController::handleUpload(const HttpRequest& request) {
  const QString ip = request.remoteAddressText();
  networkLog_.log(QStringLiteral("[TCP] Received /UPLOAD from ") + ip);
  const auto fileId = request.queryValue(QStringLiteral("fileId"));
  const auto token = request.queryValue(QStringLiteral("token"));
  const auto sessionId = request.queryValue(QStringLiteral("sessionId"));
  if (!fileId || !token || !sessionId) {
    co_return jsonResponse(400, QStringLiteral("Missing parameters"), apiErrorCode::badRequest);
  }

  const UploadGrant grant =
      authorizeUpload(*fileId, ip, presentedFingerprint(request).value_or(QString()), *sessionId, *token);
  if (grant.error) co_return jsonResponse(*grant.error);

  const QString temporaryPath = FileSaver::temporaryUploadPath(grant.path, grant.sessionId);
  const QString offeredName = grant.file.file.fileName;
  const qint64 size = grant.file.file.size;
  QPointer<ReceiveController> self(this);
  std::exception_ptr failure;
  FileDoneResult result;
  try {
    networkLog_.log(QStringLiteral("[TCP] Saving ") + offeredName + QStringLiteral(" to ") + temporaryPath);
    // A declared length tells the outcome before any byte is written.
    if (request.contentLength && *request.contentLength != size) throw sizeMismatch(size, *request.contentLength);
    const qint64 count = co_await writeUploadStream(temporaryPath, grant.sessionId, *fileId, size, request.body());
    if (!self) co_return jsonResponse(500, QStringLiteral("Upload canceled"), apiErrorCode::sessionInvalid);
    if (count != size) throw sizeMismatch(size, count);
    result = finalizeUpload(grant.path, *fileId, grant.overwrite, grant.sessionId, temporaryPath);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return jsonResponse(500, QStringLiteral("Upload canceled"), apiErrorCode::sessionInvalid);

  if (!failure) {
    progress_.setFileStatus(grant.sessionId, *fileId, FileStatus::finished);
    progress_.setFileProgress(grant.sessionId, *fileId, 1.0);
    recordHistory(grant.destinationDirectory, grant.path, grant.file, grant.sender);
    networkLog_.log(QStringLiteral("[TCP] Saving file ") + offeredName);
    onFileDone(result.completion);
    co_return jsonResponse(200);
  }

  // The file may already be gone (never created, or deleted by the writer).
  ::unlink(QFile::encodeName(temporaryPath).constData());
  const WriteErrorInfo description = FileSaver::describeWriteError(failure);
  const FileDoneResult outcome = markFileFailed(description.message, *fileId, grant.sessionId);
  if (!outcome.error) progress_.setFileStatus(grant.sessionId, *fileId, FileStatus::failed);
  networkLog_.log(QStringLiteral("[TCP] Failed to save file ") + offeredName + QStringLiteral(": ") +
                  description.message);
  onFileDone(outcome.completion);
  co_return jsonResponse(500,
                         FileSaver::withoutLocalPaths(description.message, grant.destinationDirectory, offeredName),
                         description.code);
}

UploadGrant ReceiveController::authorizeUpload(const QString& fileId, const QString& ip, const QString& fingerprint,
                                               const QString& sessionId, const QString& token) {
  const ReceiveSessionState* current = session();
  if (!current) return refusedUpload(sessionError(409, QStringLiteral("No session")));
  if (current->sender.ip != ip) return refusedUpload(sessionError(403, QStringLiteral("Invalid IP address: ") + ip));
  // The address alone is easy to share on a LAN; the certificate is the sender's own.
  if (!sameIdentity(fingerprint, current->sender.fingerprint)) {
    return refusedUpload(sessionError(403, QStringLiteral("Invalid sender certificate")));
  }
  if (current->status != SessionStatus::sending) {
    return refusedUpload(sessionError(409, QStringLiteral("Recipient is in wrong state")));
  }
  if (current->sessionId != sessionId) return refusedUpload(sessionError(403, QStringLiteral("Invalid session id")));
  const ReceivingFile* file = current->files.find(fileId);
  if (!file || !file->token || !constantTimeEquals(*file->token, token)) return refusedUpload(invalidToken());

  ReceiveSessionState next = *current;
  const ReceivingFile before = *file;
  QSet<QString> reserved;
  for (const auto& [id, other] : next.files) {
    if (other.path) reserved.insert(*other.path);
  }
  QString path;
  try {
    path = FileSaver::findAvailableFileName(before.desiredName.value_or(before.file.fileName), next.overwriteFiles,
                                            next.destinationDirectory, reserved);
  } catch (...) {
    const WriteErrorInfo description = FileSaver::describeWriteError(std::current_exception());
    // The token is spent and the file settled as failed, so the session can still
    // complete and report.
    ReceivingFile spent = before;
    spent.token.reset();
    next.files.insert(fileId, spent);
    const FileDoneResult outcome = completeFile(description.message, fileId, std::nullopt, next, FileStatus::failed);
    progress_.setFileStatus(sessionId, fileId, FileStatus::failed);
    networkLog_.log(QStringLiteral("[TCP] Failed to save file ") + before.file.fileName + QStringLiteral(": ") +
                    description.message);
    onFileDone(outcome.completion);
    return refusedUpload(ApiError{
        500, FileSaver::withoutLocalPaths(description.message, next.destinationDirectory, before.file.fileName),
        description.code});
  }

  ReceivingFile accepted = before;
  accepted.status = FileStatus::sending;
  accepted.token.reset();
  accepted.path = path;
  next.files.insert(fileId, accepted);
  if (!next.startTime) next.startTime = nowMs();
  storeSession(next);
  touchSession(next.sessionId);
  return UploadGrant{std::nullopt, next.sessionId, before, next.destinationDirectory,
                     path, next.overwriteFiles, next.sender};
}

QCoro::Task<qint64> ReceiveController::writeUploadStream(const QString& temporaryPath, const QString& sessionId,
                                                         const QString& fileId, qint64 size, HttpBodyStream& body) {
  QPointer<ReceiveController> self(this);
  UploadFileWriter writer(
      temporaryPath, [self, sessionId] { return !self || self->isUploadCanceled(sessionId); },
      [self, sessionId, fileId, size](qint64 bytes) {
        if (self) self->onUploadProgress(sessionId, fileId, size, bytes);
      });
  qint64 received = 0;
  while (const auto chunk = co_await body.read()) {
    received += chunk->size();
    // Stop at the first byte beyond the offer: a peer cannot fill the disk past what
    // it announced.
    if (received > size) throw sizeMismatch(size, received);
    writer.append(*chunk);
  }
  co_return writer.finish();
}

bool ReceiveController::isUploadCanceled(const QString& sessionId) const {
  const ReceiveSessionState* current = session();
  return !current || current->sessionId != sessionId || current->status != SessionStatus::sending;
}

void ReceiveController::onUploadProgress(const QString& sessionId, const QString& fileId, qint64 size, qint64 bytes) {
  touchSession(sessionId);
  if (size != 0) progress_.setFileProgress(sessionId, fileId, double(bytes) / double(size));
}

FileDoneResult ReceiveController::finalizeUpload(const QString& finalPath, const QString& fileId, bool overwrite,
                                                 const QString& sessionId, const QString& temporaryPath) {
  const ReceiveSessionState* current = session();
  if (!current || current->sessionId != sessionId || current->status != SessionStatus::sending) {
    throw UploadCanceledError();
  }
  if (!current->files.contains(fileId)) {
    throw TransferError(apiErrorCode::tokenInvalid, QStringLiteral("Invalid token"));
  }
  InboxFiles::moveIntoPlace(temporaryPath, finalPath, overwrite);
  return completeFile(std::nullopt, fileId, finalPath, *current, FileStatus::finished);
}

FileDoneResult ReceiveController::markFileFailed(const QString& message, const QString& fileId,
                                                 const QString& sessionId) {
  const ReceiveSessionState* current = session();
  if (current && current->sessionId == sessionId && current->status == SessionStatus::sending) {
    if (!current->files.contains(fileId)) return {invalidToken(), std::nullopt};
    return completeFile(message, fileId, std::nullopt, *current, FileStatus::failed);
  }
  return {sessionError(500, QStringLiteral("Server is in invalid state")), std::nullopt};
}

FileDoneResult ReceiveController::completeFile(const std::optional<QString>& errorMessage, const QString& fileId,
                                               const std::optional<QString>& path, ReceiveSessionState session,
                                               FileStatus status) {
  ReceivingFile file = *session.files.find(fileId);
  file.status = status;
  file.path = path;
  file.errorMessage = errorMessage;
  session.files.insert(fileId, file);

  bool complete = true;
  bool anyFailed = false;
  int finishedCount = 0;
  for (const auto& [id, entry] : session.files) {
    if (entry.status == FileStatus::failed) anyFailed = true;
    if (entry.status == FileStatus::finished) ++finishedCount;
    if (entry.status != FileStatus::finished && entry.status != FileStatus::skipped &&
        entry.status != FileStatus::failed) {
      complete = false;
    }
  }
  FileDoneResult result;
  if (complete) {
    session.status = anyFailed ? SessionStatus::finishedWithErrors : SessionStatus::finished;
    session.endTime = nowMs();
    result.completion = SessionCompletion{session, anyFailed ? outcomeFinishedWithErrors : outcomeFinished,
                                          finishedCount, session.sender.alias};
  }
  storeSession(std::move(session));
  return result;
}

void ReceiveController::onFileDone(const std::optional<SessionCompletion>& completion) {
  if (!completion) return;
  stopWatchdog(completion->session.sessionId);
  flushHistory();
  logStats(completion->session, completion->outcome);
  closeSession(completion->session.sessionId);
  showCompletionNotices(*completion);
}

void ReceiveController::recordHistory(const QString& inboxFolder, const QString& finalPath, const ReceivingFile& file,
                                      const Device& sender) {
  try {
    const QString prefix = inboxFolder.endsWith(QLatin1Char('/')) ? inboxFolder : inboxFolder + QLatin1Char('/');
    const QString fileName = finalPath.startsWith(prefix) ? finalPath.mid(prefix.size()) : finalPath;
    history_.addEntry(
        ReceivedFileRecord{fileName, file.file.fileType, file.file.size, sender.fingerprint, sender.alias});
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Could not persist receive history"), QString::fromUtf8(error.what()));
    networkLog_.log(QStringLiteral("[TCP] Could not persist receive history: ") + QString::fromUtf8(error.what()));
  }
}

// ---------------------------------------------------------------------------------------
// cancel and the end of a session

QCoro::Task<HttpResponse> ReceiveController::handleCancel(const HttpRequest& request) {
  const QString ip = request.remoteAddressText();
  const QString fingerprint = presentedFingerprint(request).value_or(QString());
  const auto sessionId = request.queryValue(QStringLiteral("sessionId"));
  networkLog_.log(QStringLiteral("[TCP] Received /CANCEL from ") + ip);
  const CancelResult result = cancelBySender(ip, fingerprint, sessionId);
  if (result.handled && !result.error) {
    logStats(*result.session, outcomeCanceledBySender);
    const QString senderName = result.session->sender.alias;
    notifyLater([senderName](ReceivePrompts& prompts) {
      prompts.showNotice(UserNotice{UserNotice::Kind::notice,
                                    UserText::fromKey(QStringLiteral("senderUploadCanceled"), {{"name", senderName}})});
    });
    co_return jsonResponse(200);
  }
  if (result.handled) co_return jsonResponse(*result.error);
  if (cancelSendSessionFromReceiver(sessionId, ip, fingerprint)) co_return jsonResponse(200);
  co_return jsonResponse(403, QStringLiteral("No permission"));
}

CancelResult ReceiveController::cancelBySender(const QString& ip, const QString& fingerprint,
                                               const std::optional<QString>& sessionId) {
  const ReceiveSessionState* current = session();
  if (!current) return {};
  if (current->sender.ip != ip || !sameIdentity(fingerprint, current->sender.fingerprint)) {
    return {true, noPermission(), std::nullopt};
  }
  if (current->status != SessionStatus::waiting && (!sessionId || *sessionId != current->sessionId)) {
    return {true, noPermission(), std::nullopt};
  }
  if (current->status != SessionStatus::waiting && current->status != SessionStatus::sending) {
    return {true, noPermission(), std::nullopt};
  }
  ReceiveSessionState canceled = *current;
  canceled.status = SessionStatus::canceledBySender;
  canceled.endTime = nowMs();
  storeSession(std::nullopt);
  runEndCleanup(canceled);
  return {true, std::nullopt, canceled};
}

bool ReceiveController::cancelSendSessionFromReceiver(const std::optional<QString>& remoteSessionId, const QString& ip,
                                                      const QString& fingerprint) {
  if (!remoteSessionId || !hooks_.sendSessions || !hooks_.onCanceledByReceiver) return false;
  const SendSessionMap sessions = hooks_.sendSessions();
  const auto found = std::find_if(sessions.begin(), sessions.end(),
                                  [&](const auto& entry) { return entry.second.remoteSessionId == *remoteSessionId; });
  if (found == sessions.end()) return false;
  const SendSessionState& session = found->second;
  if (session.target.ip != ip || !sameIdentity(fingerprint, session.target.fingerprint) ||
      session.status != SessionStatus::sending) {
    return false;
  }
  hooks_.onCanceledByReceiver(session.sessionId);
  return true;
}

void ReceiveController::cancelByReceiver() {
  const std::optional<ReceiveSessionState> ended = abortSession();
  if (!ended) return;
  tellSenderCanceled(*ended);
  logStats(*ended, outcomeCanceledByReceiver);
}

void ReceiveController::tellSenderCanceled(const ReceiveSessionState& session) {
  if (!hooks_.peerClients) return;
  if (hooks_.fingerprints) expectPeerFingerprint(*hooks_.fingerprints, session.sender);
  const QString url =
      buildPeerUrl(ApiRoute::cancel, session.sender,
                   std::vector<std::pair<QString, QString>>{{QStringLiteral("sessionId"), session.sessionId}});
  // Fire and forget: an unreachable sender changes nothing here.
  [](PeerHttpClient& client, QString target) -> QCoro::Task<> {
    try {
      PeerRequest request;
      request.method = "POST";
      request.url = std::move(target);
      request.contentType = "application/json";
      co_await client.send(std::move(request));
    } catch (...) {
    }
  }(hooks_.peerClients->quickClient(), url);
}

std::optional<ReceiveSessionState> ReceiveController::abortSession() {
  const ReceiveSessionState* current = session();
  if (!current) return std::nullopt;
  ReceiveSessionState ended = *current;
  ended.status = SessionStatus::canceledByReceiver;
  ended.endTime = nowMs();
  storeSession(std::nullopt);
  runEndCleanup(ended);
  return ended;
}

std::optional<ReceiveSessionState> ReceiveController::closeSession(const std::optional<QString>& sessionId) {
  const ReceiveSessionState* current = session();
  if (!current || (sessionId && *sessionId != current->sessionId)) return std::nullopt;
  ReceiveSessionState closed = *current;
  storeSession(std::nullopt);
  runEndCleanup(closed);
  return closed;
}

void ReceiveController::shutdown() {
  closeSession();
  // Whatever arrived is in the inbox list on disk before the server goes.
  flushHistory();
}

void ReceiveController::runEndCleanup(const ReceiveSessionState& session) {
  stopWatchdog(session.sessionId);
  progress_.removeSession(session.sessionId);
  flushHistory();
  sweepTemporaryUploads(session);
  scheduleCleanup(session);
}

void ReceiveController::scheduleCleanup(const ReceiveSessionState& session) {
  // Uploads still streaming when the session ended stop at their next block; this
  // catches the temporary files they leave.
  QTimer::singleShot(cleanupDelay, this, [this, session] { sweepTemporaryUploads(session); });
}

void ReceiveController::sweepTemporaryUploads(const ReceiveSessionState& session) {
  QStringList paths;
  for (const auto& [id, file] : session.files) {
    if (file.path) paths << *file.path;
  }
  InboxFiles::sweepTemporaryUploads(paths, session.sessionId);
}

void ReceiveController::flushHistory() {
  try {
    history_.flush();
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Could not flush receive history"), QString::fromUtf8(error.what()));
    networkLog_.log(QStringLiteral("[TCP] Could not flush receive history: ") + QString::fromUtf8(error.what()));
  }
}

void ReceiveController::logStats(const ReceiveSessionState& session, const QString& outcome) {
  std::vector<FileStat> stats;
  for (const auto& [id, file] : session.files) {
    stats.push_back(FileStat{file.file.size, file.status, file.status != FileStatus::skipped});
  }
  networkLog_.log(formatTransferStats(session.sender.alias, QStringLiteral("receive"),
                                      session.endTime.value_or(nowMs()), stats, outcome, session.startTime));
}

// ---------------------------------------------------------------------------------------
// inactivity watchdog

void ReceiveController::touchSession(const QString& sessionId) {
  watchedSessionId_ = sessionId;
  lastActivity_ = hooks_.now();
  if (!watchdog_.isActive()) watchdog_.start();
}

void ReceiveController::stopWatchdog(const QString& sessionId) {
  if (watchedSessionId_ != sessionId) return;
  watchedSessionId_.reset();
  lastActivity_.reset();
  watchdog_.stop();
}

void ReceiveController::checkInactivity() {
  const ReceiveSessionState* current = session();
  if (current && watchedSessionId_ && lastActivity_ && current->sessionId == *watchedSessionId_) {
    if (hooks_.now() - *lastActivity_ < inactivityLimit) return;
    networkLog_.log(QStringLiteral("[TCP] Receive session ") + *watchedSessionId_ +
                    QStringLiteral(" timed out after inactivity"));
    abortSession();
    return;
  }
  watchdog_.stop();
  watchedSessionId_.reset();
  lastActivity_.reset();
}

// ---------------------------------------------------------------------------------------
// notices

void ReceiveController::notifyLater(std::function<void(ReceivePrompts&)> show) {
  if (!hooks_.prompts) return;
  // A later turn of the event loop, so the HTTP answer goes out first.
  QTimer::singleShot(0, this, [this, show = std::move(show)] {
    if (hooks_.prompts && hooks_.prompts->isMounted()) show(*hooks_.prompts);
  });
}

void ReceiveController::showCompletionNotices(const SessionCompletion& completion) {
  const QString name = completion.alias;
  const int count = completion.finishedCount;
  notifyLater([name, count](ReceivePrompts& prompts) {
    const ReceivePrompts::WindowState window = prompts.windowState();
    // Minimised, hidden in the tray or behind other windows: bring it forward.
    if (window.minimized || !window.visible || !window.focused) prompts.showAndFocusWindow();
    if (count > 0) {
      prompts.showNotice(UserNotice{
          UserNotice::Kind::notice,
          UserText::fromKey(QStringLiteral("senderUploadedCount"), {{"name", name}, {"n", QString::number(count)}})});
    }
  });
}

}  // namespace pelmora
