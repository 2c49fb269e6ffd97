#pragma once

#include "core/models/device.h"
#include "transfer/client/cancel_token.h"
#include "transfer/transfer_status.h"
#include "transfer/wire/file_dto.h"
#include "transfer/wire/ordered_map.h"

#include <functional>
#include <memory>

namespace pelmora {

// One file of a send session. Content comes from `path` (streamed from disk) or, for a
// source without a path, from `bytes`.
struct SendingFile {
  FileDto file;
  FileStatus status = FileStatus::queue;
  std::optional<QString> token;
  std::optional<QByteArray> thumbnail;
  std::optional<QString> path;
  std::optional<QByteArray> bytes;
  std::optional<QString> errorMessage;

  // A copy with another status and error text (none clears it).
  SendingFile withStatus(FileStatus nextStatus, std::optional<QString> nextError = std::nullopt) const;
  SendingFile withToken(std::optional<QString> nextToken) const;

  friend bool operator==(const SendingFile&, const SendingFile&) = default;
};

// A session's files by id, in the order of the selection. The files are shared between
// copies of a session and a change replaces one entry by a new file, so each of the many
// small changes of an upload copies pointers, not thousands of records.
using SendingFileMap = OrderedMap<std::shared_ptr<const SendingFile>>;

// One send session, from the offer until its uploads end. Never stored or sent.
struct SendSessionState {
  QString sessionId;
  std::optional<QString> remoteSessionId;
  SessionStatus status = SessionStatus::waiting;
  Device target;
  SendingFileMap files;
  std::optional<qint64> startTime;  // ms since the epoch, UTC
  std::optional<qint64> endTime;
  // Shared by every request of the session; cancelling it aborts them all.
  std::shared_ptr<CancelToken> cancelToken;
  std::optional<QString> errorMessage;

  friend bool operator==(const SendSessionState&, const SendSessionState&) = default;
};

// Text forms in which contents are given as byte counts.
QString toText(const SendingFile& file);
QString toText(const SendSessionState& session);

// Send sessions by this device's session id; a new id goes to the end.
using SendSessionMap = OrderedMap<SendSessionState>;

using SendSessionChange = std::function<std::optional<SendSessionState>(const std::optional<SendSessionState>&)>;

// The map with the change applied to the session under the id; a change that yields
// none leaves the map as it is.
SendSessionMap updateSessionMap(const SendSessionMap& sessions, const QString& sessionId,
                                const SendSessionChange& change);

// A copy of the session with one file's status and error text replaced.
SendSessionState updateSendingFileStatus(const SendSessionState& session, const QString& fileId, FileStatus status,
                                         std::optional<QString> errorMessage);

}  // namespace pelmora
