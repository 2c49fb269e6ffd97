/*
 * Treats session state as values: each update returns a changed copy and leaves its argument as it
 * was, so holders of the earlier state still see it unchanged. A file's new status goes into a new
 * SendingFile, which replaces one pointer in a copied session; updateSessionMap then puts a
 * session into a copied map. The remaining functions build the text forms.
 */
#include "transfer/send/send_session_state.h"

#include <QStringList>

namespace pelmora {

namespace {

QString optionalText(const std::optional<QString>& value) { return value ? *value : QStringLiteral("null"); }

// Returns text because the multi-argument arg() used below takes strings only.
QString optionalNumber(const std::optional<qint64>& value) {
  return value ? QString::number(*value) : QStringLiteral("null");
}

// An empty array gives "0", while an absent one gives "null".
QString byteCount(const std::optional<QByteArray>& value) {
  return value ? QString::number(value->size()) : QStringLiteral("null");
}

QString cancelTokenText(const std::shared_ptr<CancelToken>& token) {
  if (!token) return QStringLiteral("null");
  return QStringLiteral("CancelToken(canceled: %1)").arg(token->isCanceled() ? "true" : "false");
}

}  // namespace

SendingFile SendingFile::withStatus(FileStatus nextStatus, std::optional<QString> nextError) const {
  // QByteArray and QString share their data until written, so this copy does not duplicate the
  // file's contents.
  SendingFile copy = *this;
  copy.status = nextStatus;
  copy.errorMessage = std::move(nextError);
  return copy;
}

SendingFile SendingFile::withToken(std::optional<QString> nextToken) const {
  SendingFile copy = *this;
  copy.token = std::move(nextToken);
  return copy;
}

QString toText(const SendingFile& file) {
  // One arg() call with all values fills the places in a single pass, so a file name containing
  // "%2" is not itself replaced, as it could be with chained calls.
  return QStringLiteral("SendingFile(file: %1, status: %2, token: %3, thumbnail: %4, path: %5, bytes: %6, "
                        "errorMessage: %7)")
      .arg(codec::ValueCodec<FileDto>::text(file.file), enumText(file.status), optionalText(file.token),
           byteCount(file.thumbnail), optionalText(file.path), byteCount(file.bytes), optionalText(file.errorMessage));
}

QString toText(const SendSessionState& session) {
  QStringList files;
  for (const auto& [id, file] : session.files) files << id + QStringLiteral(": ") + toText(*file);
  return QStringLiteral("SendSessionState(sessionId: %1, remoteSessionId: %2, status: %3, target: %4, files: {%5}, "
                        "startTime: %6, endTime: %7, cancelToken: %8, errorMessage: %9)")
      .arg(session.sessionId, optionalText(session.remoteSessionId), enumText(session.status),
           toText(session.target), files.join(QStringLiteral(", ")), optionalNumber(session.startTime),
           optionalNumber(session.endTime), cancelTokenText(session.cancelToken), optionalText(session.errorMessage));
}

SendSessionMap updateSessionMap(const SendSessionMap& sessions, const QString& sessionId,
                                const SendSessionChange& change) {
  const SendSessionState* current = sessions.find(sessionId);
  // An unknown id reaches the change as none, so the same call can add a session or, by returning
  // none, decline to.
  std::optional<SendSessionState> changed = change(current ? std::optional(*current) : std::nullopt);
  // None means no change, not removal; a session cannot be deleted this way.
  if (!changed) return sessions;
  SendSessionMap next = sessions;
  next.insert(sessionId, std::move(*changed));
  return next;
}

SendSessionState updateSendingFileStatus(const SendSessionState& session, const QString& fileId, FileStatus status,
                                         std::optional<QString> errorMessage) {
  SendSessionState copy = session;
  // An unknown file id is no error: the session comes back as an equal copy.
  if (const auto* file = session.files.find(fileId)) {
    copy.files.insert(fileId, std::make_shared<const SendingFile>((*file)->withStatus(status, std::move(errorMessage))));
  }
  return copy;
}

}  // namespace pelmora
