/*
 * Receives files offered by paired devices, one session at a time, over three HTTP routes. An
 * accepted offer becomes a stored session with one token per file; an upload spends its token,
 * streams into a temporary file, is moved to its final path and settles the file. The settling
 * that completes the session closes it, while a cancel, an idle timeout or a shutdown ends it
 * early through the same cleanup. Handlers are coroutines sharing the stored session, so whatever
 * was checked before a wait is checked again after it, including whether the controller still
 * exists.
 */
#include "transfer/receive/receive_controller.h"

#include "core/favorites/favorites_service.h"
#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "core/network_log/peer_text.h"
#include "core/now_ms.h"
#include "core/timing/phase_timings.h"
#include "core/timing/time_slice.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_service.h"
#include "transfer/history/random_id.h"
#include "transfer/history/receive_history_notifier.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "transfer/history/transfer_stats.h"
#include "transfer/receive/file_saver.h"
#include "transfer/receive/inbox_files.h"
#include "transfer/receive/offer_decoder.h"
#include "transfer/receive/offer_text.h"
#include "transfer/receive/transfer_error.h"
#include "transfer/receive/upload_file_writer.h"
#include "transfer/client/peer_http_clients.h"
#include "transfer/client/peer_url.h"
#include "transfer/server/api_router.h"
#include "transfer/server/server_service.h"
#include "transfer/wire/pre_upload_request_dto.h"
#include "transfer/wire/pre_upload_response_dto.h"
#include "transfer/wire/wire_status.h"

#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <openssl/crypto.h>

#include <unistd.h>

#include <cstring>

namespace pelmora {

namespace {

const Logger log("ReceiveController");

// Secrets (the inbox password hash, upload tokens) are compared without an early exit,
// so the time taken tells nothing about how much of a guess was right.
bool constantTimeEquals(const QString& a, const QString& b) {
  // Compared as UTF-8 bytes. CRYPTO_memcmp reads the same number of bytes from both buffers, so
  // unequal lengths have to be settled before the call.
  const QByteArray left = a.toUtf8();
  const QByteArray right = b.toUtf8();
  if (left.size() != right.size()) return false;
  return CRYPTO_memcmp(left.constData(), right.constData(), std::size_t(left.size())) == 0;
}

// For refusals that concern the session as a whole: none running, wrong sender, wrong state or
// wrong id. The code lets the peer tell them from a refused token, whatever the status.
ApiError sessionError(int status, const QString& message) {
  return ApiError{status, message, apiErrorCode::sessionInvalid};
}

// Also the answer for an unknown file id and for a token already spent, so the three cases look
// alike to the peer.
ApiError invalidToken() {
  return ApiError{wireStatus::forbidden, QStringLiteral("Invalid token"), apiErrorCode::tokenInvalid};
}

// A grant with `error` set is a refusal; handleUpload tests that field before it reads the others.
UploadGrant refusedUpload(ApiError error) {
  UploadGrant grant;
  grant.error = std::move(error);
  return grant;
}

HttpResponse refusal(int status, const QString& message) { return jsonResponse(status, message); }

// A text as a JSON string, escaped as every answer escapes it.
QByteArray jsonText(const QString& text) { return QByteArray::fromStdString(Json(text.toStdString()).dump()); }

// Appends a text as a JSON string. Printable ASCII other than the quote and the
// backslash stands as it is in the codec's output too; only other texts go through it,
// which an offer's 100,000 ids and tokens would otherwise all do.
void appendJsonText(QByteArray& out, const QString& text) {
  // DEL (0x7F) and everything beyond it fail the test too, so each UTF-16 unit that passes is
  // exactly one output byte.
  const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
    return c.unicode() >= 0x20 && c.unicode() < 0x7F && c != QLatin1Char('"') && c != QLatin1Char('\\');
  });
  if (!plain) {
    out += jsonText(text);
    return;
  }
  out += '"';
  // The buffer grows once by the text's length and is then filled in place. The narrowing to char
  // loses nothing, because the test above left only values from 0x20 to 0x7E.
  const qsizetype at = out.size();
  out.resize(at + text.size());
  char* bytes = out.data() + at;
  for (const QChar c : text) *bytes++ = char(c.unicode());
  out += '"';
}

// Takes the offered size first. It serves a wrong declared length, a body running past the offer
// and one that ends short of it, so the sender sees the same code for all three.
TransferError sizeMismatch(qint64 offered, qint64 received) {
  return TransferError(apiErrorCode::sizeMismatch,
                       QStringLiteral("Size mismatch: expected %1, got %2").arg(offered).arg(received));
}

}  // namespace

ReceiveController::ReceiveController(ReceiveControllerDependencies dependencies)
    : deps_(std::move(dependencies)),
      preUploadLimiter_(preUploadRequestsPerWindow, deps_.rateLimitClock),
      watchdog_(InactivityWatchdog::Dependencies{
          .limit = inactivityLimit,
          .period = deps_.watchdogPeriod,
          .now = deps_.now,
          .currentSessionId = [this] { return session() ? std::optional(session()->sessionId) : std::nullopt; },
          .onIdle = [this](const QString& sessionId) { onIdle(sessionId); },
      }),
      notices_(deps_.window) {
  // Single shot with a delay: starting it again while it runs restarts the wait, so session ends
  // that follow each other closely share one write of the history.
  historyWrite_.setSingleShot(true);
  historyWrite_.setInterval(historyWriteDelay);
  historyWrite_.callOnTimeout(this, [this] {
    // A failure leaves the changes pending for the next write.
    deps_.history.flushInSlices([this, alive = guard_.watch()](const QString& error) {
      // The flush runs in slices and may report after this controller is gone, so the callback
      // asks `alive` before it uses a member.
      if (alive) reportFlushFailure(error);
    });
  });
}

ReceiveController::~ReceiveController() = default;

// The handlers hold a bare `this`, so the controller must exist for as long as the router can call
// them.
void ReceiveController::registerRoutes(ApiRouter& router) {
  router.add("POST", apiRoutePath(ApiRoute::preUpload), [this](const HttpRequest& r) { return handlePreUpload(r); });
  router.add("POST", apiRoutePath(ApiRoute::upload), [this](const HttpRequest& r) { return handleUpload(r); });
  router.add("POST", apiRoutePath(ApiRoute::cancel), [this](const HttpRequest& r) { return handleCancel(r); });
}

// Ties the end of a running session, and the last history write, to the server's stop.
void ReceiveController::attachTo(ServerService& server) {
  server.addStopStep([this]() -> QCoro::Task<> {
    shutdown();
    co_return;
  });
}

// Null when no session runs. The pointer leads into the stored state, which storeSession replaces,
// so callers copy what they still need before they store.
const ReceiveSessionState* ReceiveController::session() const {
  return sessions_.state() ? &*sessions_.state() : nullptr;
}

// ---------------------------------------------------------------------------------------
// pre-upload

QCoro::Task<HttpResponse> ReceiveController::handlePreUpload(const HttpRequest& request) {
  const QString ip = request.remoteAddressText();
  // Asked before the limiter, so requests that arrive while this device is not discoverable use up
  // nothing of an address's allowance.
  if (!deps_.isDiscoverable()) co_return refusal(404, QStringLiteral("Not available"));
  if (!preUploadLimiter_.tryAcquire(ip))
    co_return refusal(wireStatus::tooManyRequests, QStringLiteral("Too many requests"));
  deps_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Received /PRE-UPLOAD from ") + ip);

  // A stranger is refused on the head alone: reading and decoding an offer costs memory
  // and time that only a paired device may ask for.
  const QString presented = presentedFingerprint(request).value_or(QString());
  // The offer's pairId is still unread here, so a match with any paired device's certificate is
  // enough to go on. Whether it is the device the offer names is settled by `sender` below, after
  // decoding.
  const auto& known = deps_.favorites.state();
  if (std::none_of(known.begin(), known.end(), [&](const FavoriteDevice& device) {
        return device.pairId && sameIdentity(presented, device.fingerprint);
      })) {
    co_return refusal(wireStatus::unpaired, QStringLiteral("Unpaired devices"));
  }
  // Limits how many offers are read and decoded at the same time. No wait lies between this test
  // and the increment below, so two requests cannot both take the last place.
  if (*offersBeingRead_ >= maxOffersBeingRead)
    co_return refusal(wireStatus::tooManyRequests, QStringLiteral("Too many requests"));

  // The controller may be destroyed during any wait below. Members may be used after a co_await
  // only once `self` has been found still set.
  QPointer<ReceiveController> self(this);
  // Held until the answer is ready: decoding, like reading, costs this side's time.
  const std::shared_ptr<int> decoding = offersBeingRead_;
  // The guard lowers the counter on every way out, exceptions included. It holds its own share of
  // the counter, so this works even after the controller is gone.
  ++*decoding;
  const auto undecoding = qScopeGuard([decoding] { --*decoding; });
  // An offer may list 100,000 files: every pass over them goes in slices that let the
  // other peers' requests in between.
  TimeSlice slice;
  // False means the controller went away during the wait; the caller then answers 503 without
  // touching a member.
  const auto giveWay = [&]() -> QCoro::Task<bool> {
    co_await slice.giveWay();
    co_return !self.isNull();
  };
  PreUploadRequestDto offer;
  std::deque<FileDto> offered;  // the offer's files, in its order
  try {
    // An empty result means the body is over the limit. `self` is asked first, because the
    // controller may have gone while the body was arriving.
    std::optional<QByteArray> text = co_await readOfferUtf8(request, slice);
    if (!self) co_return refusal(503, QStringLiteral("Not available"));
    if (!text) co_return refusal(413, QStringLiteral("Request body too large"));
    OfferDecoder decoder(std::move(*text), maxOfferedFiles);
    // False from decodeSome means the slice is spent, not that anything failed; decoding resumes
    // where it stopped.
    while (!decoder.decodeSome(slice)) {
      if (!co_await giveWay()) co_return refusal(503, QStringLiteral("Not available"));
    }
    DecodedOffer decoded = decoder.takeDecoded();
    offer = std::move(decoded.request);
    offered = std::move(decoded.files);
  } catch (const HttpBodyError&) {
    throw;  // the connection is gone; nobody reads an answer
  } catch (const OfferTooLargeError&) {
    co_return refusal(413, QStringLiteral("Request body too large"));
  } catch (const std::exception&) {
    co_return refusal(400, QStringLiteral("Request body malformed"));
  }
  // Zero is a valid size: onUploadProgress leaves out the division for it. A negative size could
  // never equal a count of received bytes, so the whole offer is refused.
  for (const FileDto& file : offered) {
    if (file.size < 0) co_return refusal(400, QStringLiteral("Request body malformed"));
  }

  // The offer must come from the paired device it names: the certificate of this very
  // connection has to be that device's. Asked again before the session starts, since
  // the user may have unpaired it while the offer was being checked.
  const auto sender = [&]() -> std::optional<FavoriteDevice> {
    // The list is read afresh at each call, never kept across a wait. The record must carry the
    // offered id, still be paired and have the certificate presented on this connection.
    const auto& paired = deps_.favorites.state();
    const auto found = std::find_if(paired.begin(), paired.end(),
                                    [&](const FavoriteDevice& device) { return device.id == offer.pairId; });
    if (found == paired.end() || !found->pairId || !sameIdentity(presented, found->fingerprint)) return std::nullopt;
    // Returned as a copy, because the list may change during the waits that follow.
    return *found;
  };
  const auto refusalOfSender = [](const std::optional<FavoriteDevice>& device) -> std::optional<HttpResponse> {
    // A missing device and a missing permission get different statuses, so the sender can tell a
    // lost pairing from an upload right that was withdrawn.
    if (!device) return refusal(wireStatus::unpaired, QStringLiteral("Unpaired devices"));
    if (!device->allowUpload) return refusal(wireStatus::forbidden, QStringLiteral("No permission to upload"));
    return std::nullopt;
  };
  const std::optional<FavoriteDevice> found = sender();
  if (auto refused = refusalOfSender(found)) co_return *refused;
  const FavoriteDevice favorite = *found;
  if (offered.empty()) co_return refusal(400, QStringLiteral("No files selected"));

  const SettingsState& settings = deps_.settings.state();
  // Without a password set here, whatever hash the offer carries is ignored. With one set, a
  // missing hash and a wrong hash get the same answer.
  if (settings.passwordHash &&
      !(offer.passwordHash && constantTimeEquals(*settings.passwordHash, *offer.passwordHash))) {
    co_return refusal(wireStatus::passwordRequired,
                      settings.passwordNum ? QStringLiteral("PIN required") : QStringLiteral("Password required"));
  }

  const QString destination = deps_.persistence.defaultDestination();
  QStringList sanitizedNames;
  sanitizedNames.reserve(qsizetype(offered.size()));
  QStringList conflicts;
  {
    // Conflicts are looked up by the sanitized name, since that is the name the file would have on
    // disk. Two offered files sharing a name are no conflict here; authorizeUpload deals with that
    // when it chooses their paths.
    RegularFileLookup existing(destination);
    for (const FileDto& file : offered) {
      // The wait happens only when the slice is spent, so a small offer passes through the loop
      // without one.
      if (slice.spent() && !co_await giveWay()) co_return refusal(503, QStringLiteral("Not available"));
      const QString name = FileSaver::sanitizeFileName(file.fileName);
      sanitizedNames << name;
      if (existing.exists(name)) conflicts << name;
    }
  }
  // Asks only while the sender has not decided. With "a.txt" already present and no
  // `overwriteFiles` in the offer, the answer lists "a.txt" and the sender offers again with true
  // or false. An explicit false goes on and leaves the existing file alone. A device that may not
  // overwrite is not asked, since its answer would change nothing.
  if (!conflicts.isEmpty() && !offer.overwriteFiles && favorite.allowOverwrite) {
    co_return refusal(wireStatus::overwriteDecisionRequired, conflicts.join(QLatin1Char('\n')));
  }

  // Built as a local value, invisible to other requests until storeSession; a return before that
  // leaves nothing to undo.
  ReceiveSessionState next;
  next.sessionId = newRandomId();
  // The session starts out as sending, the one status in which authorizeUpload accepts files.
  next.status = SessionStatus::sending;
  // The address and the certificate are kept with the session, because later uploads are checked
  // against both. A name the user gave the device goes before the device's own.
  next.sender = Device{ip,
                       favorite.port,
                       favorite.fingerprint,
                       favorite.editedAlias.value_or(favorite.alias),
                       favorite.deviceModel,
                       favorite.deviceType};
  qsizetype index = 0;
  RandomIdBatch tokens;
  next.files.reserve(offered.size());
  // The answer's length when no id needs escaping: each entry's id and token quoted, a
  // colon and a comma.
  qsizetype answerBytes = 0;
  for (const FileDto& file : offered) {
    if (slice.spent() && !co_await giveWay()) co_return refusal(503, QStringLiteral("Not available"));
    // An id of 36 characters adds 36 + 2 for itself, 32 + 2 for its token and 2 for the colon and
    // comma: 74 bytes, or about 7.4 MB for 100,000 files.
    answerBytes += file.id.size() + 2 + 32 + 2 + 2;
    // `index` runs in step with `offered`, so each file gets the name sanitized from its own
    // entry. No path is set yet; authorizeUpload chooses it when the upload arrives.
    next.files.insert(file.id, ReceivingFile{file, FileStatus::queue, tokens.next(), sanitizedNames[index++],
                                             std::nullopt, std::nullopt});
  }
  next.destinationDirectory = destination;
  // True only when the sender asked for it and this device is allowed it: an offer with true from
  // a device without the right still yields false.
  next.overwriteFiles = offer.overwriteFiles.value_or(false) && favorite.allowOverwrite;
  // The offered files are done with; freeing 100,000 of them takes a turn of its own.
  if (!co_await giveWay()) co_return refusal(503, QStringLiteral("Not available"));
  offered = {};
  if (!co_await giveWay()) co_return refusal(503, QStringLiteral("Not available"));

  // Everything the accepted session needs is made before it starts, so that nothing
  // waits between its start and the answer: a cancel cannot come in between.
  TransferProgress progress;
  progress.files.reserve(next.files.size());
  QByteArray answer = "{\"sessionId\":" + jsonText(next.sessionId) + ",\"files\":{";
  // Made at its full size at once: growing megabytes step by step copies them into
  // fresh pages, a tenth of a second at the last step.
  answer.reserve(answer.size() + answerBytes + 2);
  for (const auto& [id, file] : next.files) {
    if (slice.spent() && !co_await giveWay()) co_return refusal(503, QStringLiteral("Not available"));
    // Registered under the same id that handleUpload later uses to report progress.
    progress.addFile(id, file.file.size);
    // The text ends in '{' only before the first entry; after that it ends in a token's closing
    // quote, so a comma is due.
    if (answer.back() != '{') answer += ',';
    appendJsonText(answer, id);
    answer += ':';
    appendJsonText(answer, *file.token);
  }
  answer += "}}";
  const QString confirming = QStringLiteral("Confirming upload from ") + peerText(favorite.alias) +
                             QStringLiteral(", ") + ip + QStringLiteral(" of ") + peerFileNameList(sanitizedNames);
  // The last wait before the session starts. From here to storeSession nothing yields, so what the
  // next two checks find still holds when the session is stored.
  if (!co_await giveWay()) co_return refusal(503, QStringLiteral("Not available"));

  // Repeats the lookup, not the first result: a device unpaired, or denied uploads, during the
  // waits above is refused here.
  if (auto refused = refusalOfSender(sender())) co_return *refused;
  // One session at a time, whatever its status or sender.
  if (session()) co_return refusal(wireStatus::busy, QStringLiteral("Blocked by another session"));
  // Passes `next` without moving it, as its id and sender are still needed below.
  storeSession(next);

  // Counts the start as activity, so the inactivity limit runs from here until the first upload
  // touches the watchdog again.
  watchdog_.touch(next.sessionId);
  deps_.progress.registerSession(next.sessionId, std::move(progress));
  deps_.networkLog.log(NetworkLogChannel::tcp, confirming);
  notices_.uploadStarted(next.sender.alias);
  co_return HttpResponse{200, QByteArrayLiteral("application/json"), answer};
}

// ---------------------------------------------------------------------------------------
// upload

QCoro::Task<HttpResponse> ReceiveController::handleUpload(const HttpRequest& request) {
  const QString ip = request.remoteAddressText();
  deps_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Received /UPLOAD from ") + ip);
  const auto fileId = request.queryValue(QStringLiteral("fileId"));
  const auto token = request.queryValue(QStringLiteral("token"));
  const auto sessionId = request.queryValue(QStringLiteral("sessionId"));
  if (!fileId || !token || !sessionId) {
    co_return jsonResponse(400, QStringLiteral("Missing parameters"), apiErrorCode::badRequest);
  }

  // Held in an optional so that the measurement can end before the function does; otherwise it
  // would take in the whole transfer.
  std::optional<ScopedPhase> authorizing(std::in_place, "receive: authorize (session bookkeeping, free name)");
  const UploadGrant grant =
      authorizeUpload(*fileId, ip, presentedFingerprint(request).value_or(QString()), *sessionId, *token);
  authorizing.reset();
  // Nothing has been created on disk at this point, so a refusal needs no cleanup.
  if (grant.error) co_return jsonResponse(*grant.error);

  // Derived from the final path and the session id, the same two values runEndCleanup hands to the
  // sweep that looks for leftovers.
  const QString temporaryPath = FileSaver::temporaryUploadPath(grant.path, grant.sessionId);
  const QString offeredName = grant.file.file.fileName;
  const qint64 size = grant.file.file.size;
  QPointer<ReceiveController> self(this);
  // The handler below only keeps the exception, so a single check of `self` covers success and
  // failure before any member is used.
  std::exception_ptr failure;
  FileDoneResult result;
  try {
    deps_.networkLog.log(NetworkLogChannel::tcp,
                         QStringLiteral("Saving ") + peerFileName(offeredName) + QStringLiteral(" to ") + temporaryPath);
    // A declared length tells the outcome before any byte is written.
    if (request.contentLength && *request.contentLength != size) throw sizeMismatch(size, *request.contentLength);
    const qint64 count = co_await writeUploadStream(temporaryPath, grant.sessionId, *fileId, size, request.body());
    if (!self) co_return jsonResponse(500, QStringLiteral("Upload canceled"), apiErrorCode::sessionInvalid);
    // writeUploadStream already stops a body that runs past the offer, so this catches one that
    // ends early: 900 bytes for an offered 1000 is a failure, and the file is not moved into
    // place.
    if (count != size) throw sizeMismatch(size, count);
    // The session may have ended while the body streamed; finalizeUpload checks that again before
    // it moves the file.
    result = finalizeUpload(grant.path, *fileId, grant.overwrite, grant.sessionId, temporaryPath);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return jsonResponse(500, QStringLiteral("Upload canceled"), apiErrorCode::sessionInvalid);

  if (!failure) {
    {
      const ScopedPhase phase("receive: progress bookkeeping");
      // Progress and history are recorded before onFileDone, because for the last file that call
      // closes the session and removes its progress entries.
      deps_.progress.setFileStatus(grant.sessionId, *fileId, FileStatus::finished);
      // Set outright, since an empty file gets no progress from onUploadProgress.
      deps_.progress.setFileProgress(grant.sessionId, *fileId, 1.0);
    }
    {
      const ScopedPhase phase("receive: history bookkeeping");
      recordHistory(grant.destinationDirectory, grant.path, grant.file, grant.sender);
    }
    deps_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Saving file ") + peerFileName(offeredName));
    // `completion` is filled only when this file settled the session; otherwise the call does
    // nothing.
    onFileDone(result.completion);
    // The answer tells the sender that the file is safe: its name in the folder is on
    // the disk as well.
    std::optional<ScopedPhase> syncing(std::in_place, "receive: sync folder (overlaps)");
    const QString folder = FileSaver::folderOf(grant.path);
    // Everything that needs the controller is done before this wait. What follows uses locals and
    // the file's logger, so `self` is not asked again.
    const int folderError = co_await diskSync_.syncFolder(folder);
    syncing.reset();
    if (folderError != 0) {
      log.warning(QStringLiteral("Could not sync folder %1").arg(folder),
                  QString::fromLocal8Bit(std::strerror(folderError)));
    }
    co_return jsonResponse(200);
  }

  // The file may already be gone (never created, or deleted by the writer).
  ::unlink(QFile::encodeName(temporaryPath).constData());
  const WriteErrorInfo description = FileSaver::describeWriteError(failure);
  // Where the session has already ended, this yields an error and no completion: the progress is
  // left alone and onFileDone does nothing.
  const FileDoneResult outcome = markFileFailed(description.message, *fileId, grant.sessionId);
  if (!outcome.error) deps_.progress.setFileStatus(grant.sessionId, *fileId, FileStatus::failed);
  deps_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Failed to save file ") + peerFileName(offeredName) +
                                                   QStringLiteral(": ") + description.message);
  onFileDone(outcome.completion);
  // The full message, local paths included, goes to this device's log; the sender gets it with
  // those paths taken out.
  co_return jsonResponse(500,
                         FileSaver::withoutLocalPaths(description.message, grant.destinationDirectory, offeredName),
                         description.code);
}

// Checks the request against the running session, spends the file's token and reserves its final
// path. It runs without a wait, so two requests with the same token cannot both pass: the second
// finds the token gone.
UploadGrant ReceiveController::authorizeUpload(const QString& fileId, const QString& ip, const QString& fingerprint,
                                               const QString& sessionId, const QString& token) {
  const ReceiveSessionState* current = session();
  if (!current) return refusedUpload(sessionError(wireStatus::busy, QStringLiteral("No session")));
  if (current->sender.ip != ip)
    return refusedUpload(sessionError(wireStatus::forbidden, QStringLiteral("Invalid IP address: ") + ip));
  // The address alone is easy to share on a LAN; the certificate is the sender's own.
  if (!sameIdentity(fingerprint, current->sender.fingerprint)) {
    return refusedUpload(sessionError(wireStatus::forbidden, QStringLiteral("Invalid sender certificate")));
  }
  // A session that is no longer sending takes no further files, even from its rightful sender.
  if (current->status != SessionStatus::sending) {
    return refusedUpload(sessionError(wireStatus::busy, QStringLiteral("Recipient is in wrong state")));
  }
  if (current->sessionId != sessionId)
    return refusedUpload(sessionError(wireStatus::forbidden, QStringLiteral("Invalid session id")));
  // A null `file` is an id that was not offered; an empty token means an upload of this file was
  // accepted or failed before, so a second attempt is refused.
  const ReceivingFile* file = current->files.find(fileId);
  if (!file || !file->token || !constantTimeEquals(*file->token, token)) return refusedUpload(invalidToken());

  // Changes are made on a copy and stored as a whole, so no other code sees a file half updated.
  // `file` points into the stored state, hence the copy of it as well.
  ReceiveSessionState next = *current;
  const ReceivingFile before = *file;
  // A reference to the cached set, not a copy: it has to be used before notePathChange alters that
  // set.
  const QSet<QString>& reserved = heldPaths(next);
  QString path;
  try {
    const ScopedPhase phase("receive: authorize, of which choosing a free name");
    // A file still streaming is not on disk under its final name. If two offered files are both
    // called "a.txt" and the first is in transit, only `reserved` shows that the path is taken.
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
    deps_.progress.setFileStatus(sessionId, fileId, FileStatus::failed);
    deps_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Failed to save file ") + peerFileName(before.file.fileName) +
                                                     QStringLiteral(": ") + description.message);
    // This may have been the last open file, in which case the session closes here. `next` is a
    // local copy, so the answer below can still read it.
    onFileDone(outcome.completion);
    return refusedUpload(ApiError{
        500, FileSaver::withoutLocalPaths(description.message, next.destinationDirectory, before.file.fileName),
        description.code});
  }

  ReceivingFile accepted = before;
  accepted.status = FileStatus::sending;
  accepted.token.reset();
  accepted.path = path;
  // Has to come before the insert: notePathChange compares the new path with the file's old one.
  // Called afterwards it would find them equal and leave the path out of the set.
  notePathChange(next, fileId, path);
  next.files.insert(fileId, accepted);
  // The clock starts with the first accepted upload, not with the offer, so the time before it
  // does not count as transfer time.
  if (!next.startTime) next.startTime = nowMs();
  storeSession(next);
  watchdog_.touch(next.sessionId);
  // The grant carries the file as it was before this change. handleUpload reads its name and size
  // from it and does not depend on the session staying alive.
  return UploadGrant{std::nullopt, next.sessionId, before, next.destinationDirectory,
                     path, next.overwriteFiles, next.sender};
}

QCoro::Task<qint64> ReceiveController::writeUploadStream(const QString& temporaryPath, const QString& sessionId,
                                                         const QString& fileId, qint64 size, HttpBodyStream& body) {
  // Both callbacks hold this pointer and not `this`, since the writer may call them after the
  // controller is gone. The first then reports the upload as canceled, the second does nothing.
  QPointer<ReceiveController> self(this);
  UploadFileWriter writer(
      temporaryPath, diskSync_, [self, sessionId] { return !self || !isStillReceiving(self->session(), sessionId); },
      [self, sessionId, fileId, size](qint64 bytes) {
        if (self) self->onUploadProgress(sessionId, fileId, size, bytes);
      });
  qint64 received = 0;
  std::optional<ScopedPhase> waiting(std::in_place, "receive: waiting for body (overlaps)");
  while (const auto chunk = co_await body.read()) {
    // The phase is ended when a chunk arrives and begun anew before the next read, so it measures
    // waiting for the peer and not the writing.
    waiting.reset();
    received += chunk->size();
    // Stop at the first byte beyond the offer: a peer cannot fill the disk past what
    // it announced.
    if (received > size) throw sizeMismatch(size, received);
    writer.append(*chunk);
    waiting.emplace("receive: waiting for body (overlaps)");
  }
  waiting.reset();
  // The result is the writer's own count; handleUpload compares it with the offered size before
  // the file is moved.
  const qint64 written = co_await writer.finish();
  co_return written;
}

void ReceiveController::onUploadProgress(const QString& sessionId, const QString& fileId, qint64 size, qint64 bytes) {
  const ScopedPhase phase("receive: progress bookkeeping");
  // Progress counts as activity, so a long file that keeps moving does not run into the inactivity
  // limit.
  watchdog_.touch(sessionId);
  // 250 of 1000 bytes gives 0.25. An empty file would divide by zero, so its progress is set by
  // handleUpload at the end.
  if (size != 0) deps_.progress.setFileProgress(sessionId, fileId, double(bytes) / double(size));
}

FileDoneResult ReceiveController::finalizeUpload(const QString& finalPath, const QString& fileId, bool overwrite,
                                                 const QString& sessionId, const QString& temporaryPath) {
  // Check, move and settling follow each other without a wait, so a cancel cannot fall between the
  // file's arrival in the inbox and its record in the session.
  const ReceiveSessionState* current = session();
  if (!isStillReceiving(current, sessionId)) throw UploadCanceledError();
  if (!current->files.contains(fileId)) {
    throw TransferError(apiErrorCode::tokenInvalid, QStringLiteral("Invalid token"));
  }
  // Moved before it is settled: if the move throws, the file is still open in the session and
  // handleUpload settles it as failed.
  InboxFiles::moveIntoPlace(temporaryPath, finalPath, overwrite);
  const ScopedPhase phase("receive: session bookkeeping");
  return completeFile(std::nullopt, fileId, finalPath, *current, FileStatus::finished);
}

FileDoneResult ReceiveController::markFileFailed(const QString& message, const QString& fileId,
                                                 const QString& sessionId) {
  const ReceiveSessionState* current = session();
  // A session canceled or replaced in the meantime is not touched; the caller gets an error and no
  // completion.
  if (isStillReceiving(current, sessionId)) {
    if (!current->files.contains(fileId)) return {invalidToken(), std::nullopt};
    return completeFile(message, fileId, std::nullopt, *current, FileStatus::failed);
  }
  return {sessionError(500, QStringLiteral("Server is in invalid state")), std::nullopt};
}

FileDoneResult ReceiveController::completeFile(const std::optional<QString>& errorMessage, const QString& fileId,
                                               const std::optional<QString>& path, const ReceiveSessionState& session,
                                               FileStatus status) {
  // Needs the file's old path, so it runs before settleFile and storeSession replace the record.
  notePathChange(session, fileId, path);
  // Only settling changes the tally (queue to sending keeps a file open), and every
  // settled file passes here.
  if (tallySessionId_ != session.sessionId) {
    // Counted over the whole session once, then carried on by settleFile. Recounting 100,000 files
    // at each one settled would come to ten billion steps.
    tally_ = FileTally::of(session);
    tallySessionId_ = session.sessionId;
  }
  SettledFile settled = settleFile(session, tally_, fileId, status, path, errorMessage, nowMs());
  tally_ = settled.tally;
  storeSession(std::move(settled.session));
  return {std::nullopt, std::move(settled.completion)};
}

// The final paths taken by the session's files, cached under its id. The first call for a session
// walks all its files; later ones reuse the set as long as notePathChange keeps it current.
const QSet<QString>& ReceiveController::heldPaths(const ReceiveSessionState& session) {
  if (heldPathsSessionId_ != session.sessionId) {
    heldPaths_.clear();
    for (const auto& [id, file] : session.files) {
      if (file.path) heldPaths_.insert(*file.path);
    }
    heldPathsSessionId_ = session.sessionId;
  }
  return heldPaths_;
}

void ReceiveController::notePathChange(const ReceiveSessionState& session, const QString& fileId,
                                       const std::optional<QString>& path) {
  if (heldPathsSessionId_ != session.sessionId) return;  // built afresh when next asked
  const ReceivingFile* file = session.files.find(fileId);
  // The usual case when an upload finishes: its path was entered when the upload was authorized,
  // so the set is already right.
  if (file && file->path == path) return;
  // A file giving up its path (a failed upload) is rare: the set is built again then.
  if (file && file->path) {
    // Clearing the id marks the set as stale. The next heldPaths call rebuilds it from the session
    // as stored by then.
    heldPathsSessionId_.clear();
    return;
  }
  if (path) heldPaths_.insert(*path);
}

void ReceiveController::onFileDone(const std::optional<SessionCompletion>& completion) {
  if (!completion) return;
  // Stopped first, so the idle timeout cannot abort a session that has already completed.
  watchdog_.stop(completion->session.sessionId);
  flushHistoryAfterSession();
  logStats(completion->session, completion->outcome);
  // Closing by id leaves a different session alone. The completion holds its own session, so the
  // steps around this call do not depend on the stored one.
  closeSession(completion->session.sessionId);
  notices_.filesArrived(completion->alias, completion->finishedCount);
}

void ReceiveController::recordHistory(const QString& inboxFolder, const QString& finalPath, const ReceivingFile& file,
                                      const Device& sender) {
  // The file is already in the inbox by now. A history error is logged and goes no further, since
  // it must not turn a finished upload into a failed one.
  try {
    // The slash is part of the prefix, so "/inbox" does not match "/inbox2/a.txt". "/inbox/a.txt"
    // is recorded as "a.txt", and a file outside the folder keeps its whole path.
    const QString prefix = inboxFolder.endsWith(QLatin1Char('/')) ? inboxFolder : inboxFolder + QLatin1Char('/');
    const QString fileName = finalPath.startsWith(prefix) ? finalPath.mid(prefix.size()) : finalPath;
    deps_.history.addEntry(
        ReceivedFileRecord{fileName, file.file.fileType, file.file.size, sender.fingerprint, sender.alias});
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Could not persist receive history"), QString::fromUtf8(error.what()));
    deps_.networkLog.log(NetworkLogChannel::tcp,
                         QStringLiteral("Could not persist receive history: ") + QString::fromUtf8(error.what()));
  }
}

// ---------------------------------------------------------------------------------------
// cancel and the end of a session

QCoro::Task<HttpResponse> ReceiveController::handleCancel(const HttpRequest& request) {
  const QString ip = request.remoteAddressText();
  const QString fingerprint = presentedFingerprint(request).value_or(QString());
  const auto sessionId = request.queryValue(QStringLiteral("sessionId"));
  deps_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Received /CANCEL from ") + ip);
  // Tried first as a sender withdrawing its upload to this device. `handled` stays false only when
  // no receive session runs.
  const CancelResult result = cancelBySender(ip, fingerprint, sessionId);
  if (result.handled && !result.error) {
    logStats(*result.session, SessionOutcome::canceledBySender);
    notices_.uploadCanceledBySender(result.session->sender.alias);
    co_return jsonResponse(200);
  }
  if (result.handled) co_return jsonResponse(*result.error);
  // With no receive session, the request may come from a device this side is sending to.
  if (cancelSendSessionFromReceiver(sessionId, ip, fingerprint)) co_return jsonResponse(200);
  co_return jsonResponse(wireStatus::forbidden, QStringLiteral("No permission"));
}

CancelResult ReceiveController::cancelBySender(const QString& ip, const QString& fingerprint,
                                               const std::optional<QString>& sessionId) {
  const ReceiveSessionState* current = session();
  if (!current) return {};
  if (auto refusal = refusalOfSenderCancel(*current, ip, fingerprint, sessionId)) return {true, refusal, std::nullopt};
  // The ended state is copied out before the stored one is cleared, because `current` points into
  // it. Cleanup and the caller's statistics work from this copy.
  const ReceiveSessionState canceled = endedSession(*current, SessionStatus::canceledBySender, nowMs());
  storeSession(std::nullopt);
  runEndCleanup(canceled);
  return {true, std::nullopt, canceled};
}

bool ReceiveController::cancelSendSessionFromReceiver(const std::optional<QString>& remoteSessionId, const QString& ip,
                                                      const QString& fingerprint) {
  if (!remoteSessionId) return false;
  // Kept in a local for the rest of the function, so `session` stays valid while the callback
  // below changes the send sessions.
  const SendSessionMap sessions = deps_.sendSessions();
  const auto found = std::find_if(sessions.begin(), sessions.end(),
                                  [&](const auto& entry) { return entry.second.remoteSessionId == *remoteSessionId; });
  if (found == sessions.end()) return false;
  const SendSessionState& session = found->second;
  // Knowing the session id is not enough: the request must also come from the target's address
  // with the target's certificate, and the transfer must still be running.
  if (session.target.ip != ip || !sameIdentity(fingerprint, session.target.fingerprint) ||
      session.status != SessionStatus::sending) {
    return false;
  }
  deps_.onCanceledByReceiver(session.sessionId);
  return true;
}

// The cancel made on this device. Unlike the idle timeout, which ends in the same abortSession, it
// also tells the sender.
void ReceiveController::cancelByReceiver() {
  const std::optional<ReceiveSessionState> ended = abortSession();
  if (!ended) return;
  tellSenderCanceled(*ended);
  logStats(*ended, SessionOutcome::canceledByReceiver);
}

void ReceiveController::tellSenderCanceled(const ReceiveSessionState& session) {
  expectPeerFingerprint(deps_.fingerprints, session.sender);
  const QString url =
      buildPeerUrl(ApiRoute::cancel, session.sender,
                   std::vector<std::pair<QString, QString>>{{QStringLiteral("sessionId"), session.sessionId}});
  // Fire and forget: an unreachable sender changes nothing here.
  [](PeerHttpClient& client, QString target) -> QCoro::Task<> {
    // The lambda captures nothing and takes the address by value, so both arguments live in the
    // coroutine's frame. The closure itself is gone once this statement ends, possibly with the
    // request still under way.
    try {
      co_await client.send(postJsonRequest(std::move(target)));
    } catch (...) {
    }
  }(deps_.peerClients.quickClient(), url);
}

std::optional<ReceiveSessionState> ReceiveController::abortSession() {
  const ReceiveSessionState* current = session();
  if (!current) return std::nullopt;
  const ReceiveSessionState ended = endedSession(*current, SessionStatus::canceledByReceiver, nowMs());
  // Cleared before the cleanup: uploads still streaming ask whether their session is current and
  // stop once it is not.
  storeSession(std::nullopt);
  runEndCleanup(ended);
  return ended;
}

// Closes without giving the session a canceled status, unlike abortSession. Without an id it
// closes whichever session runs; with one, only a session of that id.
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

// Shared by every way a session ends, always after the stored session was cleared or in its place
// none is left. It works from the caller's copy alone.
void ReceiveController::runEndCleanup(const ReceiveSessionState& session) {
  watchdog_.stop(session.sessionId);
  // The next session builds its own; this one's paths would be held until then.
  heldPaths_.clear();
  heldPathsSessionId_.clear();
  deps_.progress.removeSession(session.sessionId);
  flushHistoryAfterSession();
  QStringList paths;
  paths.reserve(qsizetype(session.files.size()));
  for (const auto& [id, file] : session.files) {
    // A file without a path was never accepted for upload or gave its path up, so there is no
    // place to search for it.
    if (file.path) paths << *file.path;
  }
  // Sweeps now for what is already abandoned; the scheduled sweep repeats it for uploads that have
  // yet to notice the end. The list is moved into that second one, so this call comes first.
  InboxFiles::sweepTemporaryUploads(paths, session.sessionId);
  scheduleCleanup(std::move(paths), session.sessionId);
}

void ReceiveController::scheduleCleanup(QStringList finalPaths, const QString& sessionId) {
  // Uploads still streaming when the session ended stop at their next block; this
  // catches the temporary files they leave. Only the paths are kept meanwhile: the
  // session's records of tens of thousands of files would still be held while the
  // history is written.
  QTimer::singleShot(cleanupDelay, this, [paths = std::move(finalPaths), sessionId] {
    // With `this` as the timer's context, the sweep is dropped if the controller is destroyed
    // before the delay is over.
    InboxFiles::sweepTemporaryUploads(paths, sessionId);
  });
}

void ReceiveController::flushHistory() {
  try {
    // Writes in one go, unlike the timer's sliced flush, so the history is dealt with before
    // shutdown returns.
    deps_.history.flush();
  } catch (const std::exception& error) {
    reportFlushFailure(QString::fromUtf8(error.what()));
  }
}

// A completed session comes through here twice, from onFileDone and from runEndCleanup; restarting
// the timer makes that one write.
void ReceiveController::flushHistoryAfterSession() { historyWrite_.start(); }

void ReceiveController::reportFlushFailure(const QString& error) {
  log.warning(QStringLiteral("Could not flush receive history"), error);
  deps_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Could not flush receive history: ") + error);
}

void ReceiveController::logStats(const ReceiveSessionState& session, SessionOutcome outcome) {
  std::vector<FileStat> stats;
  for (const auto& [id, file] : session.files) {
    // The last field is false for skipped files, which sets them apart in the statistics.
    stats.push_back(FileStat{file.file.size, file.status, file.status != FileStatus::skipped});
  }
  deps_.networkLog.log(NetworkLogChannel::stats,
                       formatTransferStats(session.sender.alias, QStringLiteral("receive"),
                                           session.endTime.value_or(nowMs()), stats, sessionOutcomeText(outcome),
                                           session.startTime));
}

void ReceiveController::onIdle(const QString& sessionId) {
  // Logged before the abort; the sender gets no message and learns of the end from its next
  // request.
  deps_.networkLog.log(NetworkLogChannel::tcp,
                       QStringLiteral("Receive session ") + sessionId + QStringLiteral(" timed out after inactivity"));
  abortSession();
}

}  // namespace pelmora
