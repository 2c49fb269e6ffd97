/*
 * Holds the rules for moving a receive session from one state to the next. Sessions come in by
 * value or const reference and changed copies go back, so the caller has to store the result.
 * settleFile relies on a FileTally that matches the session it is given, and hands back both so
 * they stay in step.
 */
#include "transfer/receive/receive_session_transitions.h"

#include "transfer/wire/wire_status.h"

namespace pelmora {

// Case does not matter, so "ab12" matches "AB12". Two empty strings do not match.
bool sameIdentity(const QString& presented, const QString& expected) {
  return !presented.isEmpty() && presented.compare(expected, Qt::CaseInsensitive) == 0;
}

bool isStillReceiving(const ReceiveSessionState* session, const QString& sessionId) {
  return session && session->sessionId == sessionId && session->status == SessionStatus::sending;
}

namespace {

bool isSettled(FileStatus status) {
  return status == FileStatus::finished || status == FileStatus::skipped || status == FileStatus::failed;
}

}  // namespace

// Skipped files are settled but have no count of their own: two finished, one failed, one skipped
// and one queued give open 1, finished 2, failed 1.
FileTally FileTally::of(const ReceiveSessionState& session) {
  FileTally tally;
  for (const auto& [id, entry] : session.files) {
    if (!isSettled(entry.status)) ++tally.open;
    if (entry.status == FileStatus::finished) ++tally.finished;
    if (entry.status == FileStatus::failed) ++tally.failed;
  }
  return tally;
}

// Takes the file out of its old count, then adds it to the new one. From failed to finished, open
// stays as it is, failed drops by one and finished rises by one.
void FileTally::move(FileStatus from, FileStatus to) {
  if (!isSettled(from)) --open;
  if (from == FileStatus::finished) --finished;
  if (from == FileStatus::failed) --failed;
  if (!isSettled(to)) ++open;
  if (to == FileStatus::finished) ++finished;
  if (to == FileStatus::failed) ++failed;
}

SettledFile settleFile(ReceiveSessionState session, FileTally tally, const QString& fileId, FileStatus status,
                       const std::optional<QString>& path, const std::optional<QString>& errorMessage, qint64 nowMs) {
  // The id must belong to the session: the lookup is dereferenced without a test.
  ReceivingFile file = *session.files.find(fileId);
  // Must come before the status is overwritten, as the tally needs the old one.
  tally.move(file.status, status);
  file.status = status;
  file.path = path;
  file.errorMessage = errorMessage;
  session.files.insert(fileId, file);

  SettledFile result;
  // With {open 1, finished 1, failed 1}, a file that finishes gives {0, 2, 1}: the session ends
  // with errors and a finished count of 2. If the files were all skipped, it ends as finished with
  // a count of 0.
  if (tally.open == 0) {
    const bool anyFailed = tally.failed > 0;
    session.status = anyFailed ? SessionStatus::finishedWithErrors : SessionStatus::finished;
    session.endTime = nowMs;
    // Copies the session once its end state and time are set, and before it is moved into the
    // result below.
    result.completion =
        SessionCompletion{session, anyFailed ? SessionOutcome::finishedWithErrors : SessionOutcome::finished,
                          tally.finished, session.sender.alias};
  }
  result.session = std::move(session);
  result.tally = tally;
  return result;
}

std::optional<ApiError> refusalOfSenderCancel(const ReceiveSessionState& session, const QString& ip,
                                              const QString& fingerprint, const std::optional<QString>& sessionId) {
  // Each refusal gives this same answer, so the caller cannot tell which test failed.
  const ApiError noPermission{wireStatus::forbidden, QStringLiteral("No permission"), apiErrorCode::sessionInvalid};
  if (session.sender.ip != ip || !sameIdentity(fingerprint, session.sender.fingerprint)) return noPermission;
  // A waiting session may be canceled without an id; in other states a missing id is refused like
  // a wrong one.
  if (session.status != SessionStatus::waiting && (!sessionId || *sessionId != session.sessionId)) {
    return noPermission;
  }
  if (session.status != SessionStatus::waiting && session.status != SessionStatus::sending) return noPermission;
  return std::nullopt;
}

ReceiveSessionState endedSession(ReceiveSessionState session, SessionStatus status, qint64 nowMs) {
  session.status = status;
  session.endTime = nowMs;
  return session;
}

}  // namespace pelmora
