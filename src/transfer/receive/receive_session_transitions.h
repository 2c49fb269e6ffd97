#pragma once

#include "transfer/history/session_outcome.h"
#include "transfer/receive/receive_session_state.h"
#include "transfer/server/json_response.h"

#include <optional>

namespace pelmora {

// How a session that reached its last file ended.
struct SessionCompletion {
  ReceiveSessionState session;
  SessionOutcome outcome = SessionOutcome::finished;  // finished or finishedWithErrors
  int finishedCount = 0;
  QString alias;
};

// How many files of a session are still open, and how many finished and failed. Kept
// beside the session and moved along with each settled file: counting them afresh for
// every file would walk the whole offer once a file.
struct FileTally {
  int open = 0;
  int finished = 0;
  int failed = 0;

  static FileTally of(const ReceiveSessionState& session);
  void move(FileStatus from, FileStatus to);

  friend bool operator==(const FileTally&, const FileTally&) = default;
};

// A session after one of its files settled.
struct SettledFile {
  ReceiveSessionState session;
  FileTally tally;                              // of `session`
  std::optional<SessionCompletion> completion;  // only when the settled file was the last open one
};

// The steps a receive session goes through, as pure functions of its state: nothing here
// stores, logs or touches a file, so each rule can be checked on its own.

// An empty fingerprint (no certificate shown) matches no device.
bool sameIdentity(const QString& presented, const QString& expected);

// Whether `session` is the one with this id and still takes uploads; an upload that
// finds otherwise has been canceled.
bool isStillReceiving(const ReceiveSessionState* session, const QString& sessionId);

// Settles one file as finished, failed or skipped; when no file is left open the
// session ends, with errors if any file failed, at `nowMs`. `tally` is the session's.
SettledFile settleFile(ReceiveSessionState session, FileTally tally, const QString& fileId, FileStatus status,
                       const std::optional<QString>& path, const std::optional<QString>& errorMessage, qint64 nowMs);

// Why the sender at `ip` with `fingerprint` may not cancel `session`, none when it may: only
// the session's own sender, naming the session once uploads have begun, and only while
// it is waiting or sending.
std::optional<ApiError> refusalOfSenderCancel(const ReceiveSessionState& session, const QString& ip,
                                              const QString& fingerprint, const std::optional<QString>& sessionId);

// The session as it ends in `status` at `nowMs`.
ReceiveSessionState endedSession(ReceiveSessionState session, SessionStatus status, qint64 nowMs);

}  // namespace pelmora
