#include "transfer/receive/receive_session_transitions.h"

#include "transfer/wire/wire_status.h"

namespace pelmora {

bool sameIdentity(const QString& presented, const QString& expected) {
  return !presented.isEmpty() && presented.compare(expected, Qt::CaseInsensitive) == 0;
}

bool isStillReceiving(const ReceiveSessionState* session, const QString& sessionId) {
  return session && session->sessionId == sessionId && session->status == SessionStatus::sending;
}

SettledFile settleFile(ReceiveSessionState session, const QString& fileId, FileStatus status,
                       const std::optional<QString>& path, const std::optional<QString>& errorMessage, qint64 nowMs) {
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
  SettledFile result;
  if (complete) {
    session.status = anyFailed ? SessionStatus::finishedWithErrors : SessionStatus::finished;
    session.endTime = nowMs;
    result.completion =
        SessionCompletion{session, anyFailed ? SessionOutcome::finishedWithErrors : SessionOutcome::finished,
                          finishedCount, session.sender.alias};
  }
  result.session = std::move(session);
  return result;
}

std::optional<ApiError> refusalOfSenderCancel(const ReceiveSessionState& session, const QString& ip,
                                              const QString& fingerprint, const std::optional<QString>& sessionId) {
  const ApiError noPermission{wireStatus::forbidden, QStringLiteral("No permission"), apiErrorCode::sessionInvalid};
  if (session.sender.ip != ip || !sameIdentity(fingerprint, session.sender.fingerprint)) return noPermission;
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
