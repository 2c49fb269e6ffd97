#pragma once

#include <QString>
#include <QStringList>

namespace pelmora {

// What happens to received files on disk once they are written: the move into place,
// and the removal of temporary files that ended sessions left behind.
class InboxFiles {
 public:
  // Moves a finished temporary file to its final path. Without `overwrite` an existing
  // entry is never replaced ("WRITE_FAILED"); with it, a regular file is replaced by one
  // atomic rename, so the path never lacks a file, while a folder or link there still
  // refuses the move. The caller syncs the folder before it reports the file as saved.
  // Throws TransferError or FileSystemError.
  static void moveIntoPlace(const QString& temporaryPath, const QString& finalPath, bool overwrite);

  // Deletes a file when it exists; a failure is only logged.
  static void deleteIfExists(const QString& path);

  // Deletes the regular file `fileName` names below the inbox folder. A whole path, a
  // name climbing out with "..", a sub-folder linking elsewhere or a link or folder at
  // the name deletes nothing: a history entry can never remove a file outside the inbox.
  // Failures are ignored; the entry is gone either way. True when a file was deleted.
  static bool deleteFromInbox(const QString& inboxFolder, const QString& fileName);

  // Deletes the session's temporary files that lie beside any of its final paths.
  static void sweepTemporaryUploads(const QStringList& finalPaths, const QString& sessionId);
};

}  // namespace pelmora
