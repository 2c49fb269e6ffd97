#include "transfer/receive/inbox_files.h"

#include "core/logging/logger.h"
#include "core/timing/phase_timings.h"
#include "transfer/receive/file_saver.h"
#include "transfer/receive/file_system_error.h"
#include "transfer/receive/transfer_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace pelmora {

namespace {

const Logger log("ReceiveController");

QByteArray native(const QString& path) { return QFile::encodeName(path); }

TransferError destinationExists(const QString& finalPath) {
  return TransferError(QStringLiteral("WRITE_FAILED"), QStringLiteral("Destination already exists: ") + finalPath);
}

FileSystemError renameFailed(const QString& temporaryPath, const QString& finalPath, int error) {
  return FileSystemError::fromErrno(QStringLiteral("Cannot rename file to '%1'").arg(finalPath), temporaryPath, error);
}

// Makes the new directory entry durable too; a failure here loses nothing already
// written, so it is only logged.
// Moves without ever replacing what is at the destination.
void renameNoReplace(const QString& temporaryPath, const QString& finalPath) {
  const QByteArray from = native(temporaryPath);
  const QByteArray to = native(finalPath);
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return;
  int error = errno;
  if (error == EEXIST) throw destinationExists(finalPath);
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) throw renameFailed(temporaryPath, finalPath, error);
  // File systems without RENAME_NOREPLACE: a hard link is just as exclusive.
  if (::link(from.constData(), to.constData()) != 0) {
    error = errno;
    if (error == EEXIST) throw destinationExists(finalPath);
    throw renameFailed(temporaryPath, finalPath, error);
  }
  if (::unlink(from.constData()) != 0) {
    log.warning(QStringLiteral("Could not delete temporary file"), QString::fromLocal8Bit(std::strerror(errno)));
  }
}

}  // namespace

void InboxFiles::moveIntoPlace(const QString& temporaryPath, const QString& finalPath, bool overwrite) {
  const ScopedPhase phase("receive: rename");
  if (!overwrite) {
    renameNoReplace(temporaryPath, finalPath);
  } else {
    struct stat info {};
    if (::lstat(native(finalPath).constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
      throw destinationExists(finalPath);
    }
    // rename() swaps the entry in one step: the old file stays whole until the new one
    // takes its place, and no backup is left for a sweep to find.
    if (::rename(native(temporaryPath).constData(), native(finalPath).constData()) != 0) {
      throw renameFailed(temporaryPath, finalPath, errno);
    }
  }
}

void InboxFiles::deleteIfExists(const QString& path) {
  if (::unlink(native(path).constData()) == 0 || errno == ENOENT) return;
  log.warning(QStringLiteral("Could not delete temporary file"),
              FileSystemError::fromErrno(QStringLiteral("Cannot delete file"), path, errno).text());
}

bool InboxFiles::deleteFromInbox(const QString& inboxFolder, const QString& fileName) {
  if (fileName.isEmpty() || QDir::isAbsolutePath(fileName)) return false;
  const QStringList segments = fileName.split(QLatin1Char('/'));
  if (segments.contains(QStringLiteral("..")) || segments.constLast().isEmpty()) return false;
  const QString inbox = QFileInfo(inboxFolder).canonicalFilePath();
  if (inbox.isEmpty()) return false;
  const QString joined = inbox + QLatin1Char('/') + fileName;
  // The folder resolved, the last segment not followed.
  const QString folder = QFileInfo(FileSaver::folderOf(joined)).canonicalFilePath();
  if (folder.isEmpty() || (folder != inbox && !folder.startsWith(inbox + QLatin1Char('/')))) return false;
  const QString path = folder + QLatin1Char('/') + FileSaver::nameOf(joined);
  struct stat info {};
  if (::lstat(native(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::unlink(native(path).constData()) == 0;
}

void InboxFiles::sweepTemporaryUploads(const QStringList& finalPaths, const QString& sessionId) {
  // A session of tens of thousands of files mostly leaves no temporary file behind:
  // each folder is listed first, by its raw names, and the names a temporary file may
  // belong to are worked out only for the folders that hold any.
  // The paths of a session mostly share one folder: its name is made once a run of them.
  QHash<QString, QList<qsizetype>> pathsByFolder;
  QString lastFolder;
  QList<qsizetype>* lastPaths = nullptr;
  for (qsizetype i = 0; i < finalPaths.size(); ++i) {
    const QString& path = finalPaths[i];
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // As FileSaver::folderOf, without a new text for each path.
    const QStringView folder = slash < 0 ? QStringView(u".") : slash == 0 ? QStringView(u"/") : QStringView(path).left(slash);
    if (!lastPaths || folder != lastFolder) {
      lastFolder = folder.toString();
      lastPaths = &pathsByFolder[lastFolder];
    }
    lastPaths->push_back(i);
  }
  const std::string_view suffix(FileSaver::temporarySuffix);

  for (auto folder = pathsByFolder.cbegin(); folder != pathsByFolder.cend(); ++folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(native(folder.key()).constData()), ::closedir);
    if (!dir) {
      if (errno == ENOENT) continue;
      log.warning(QStringLiteral("Could not sweep temporary uploads in %1").arg(folder.key()),
                  FileSystemError::fromErrno(QStringLiteral("Directory listing failed"), folder.key(), errno).text());
      continue;
    }
    QStringList temporaries;
    while (const dirent* entry = ::readdir(dir.get())) {
      // Every temporary name starts with a dot and ends with the suffix, in any encoding.
      const std::string_view raw(entry->d_name);
      if (raw.size() > suffix.size() && raw.front() == '.' && raw.ends_with(suffix)) {
        temporaries << QFile::decodeName(entry->d_name);
      }
    }
    if (temporaries.isEmpty()) continue;

    QSet<QString> names;
    for (const qsizetype index : folder.value()) names.insert(FileSaver::nameOf(finalPaths[index]));
    QStringList prefixes;
    for (const QString& name : names) {
      prefixes << QLatin1Char('.') + FileSaver::temporaryNameStem(name) + QLatin1Char('.') + sessionId +
                      QLatin1Char('.');
    }
    for (const QString& name : temporaries) {
      if (!name.endsWith(QLatin1String(FileSaver::temporarySuffix))) continue;
      for (const QString& prefix : prefixes) {
        if (!name.startsWith(prefix)) continue;
        const QString path = folder.key() + QLatin1Char('/') + name;
        struct stat info {};
        if (::lstat(native(path).constData(), &info) == 0 && S_ISREG(info.st_mode)) deleteIfExists(path);
        break;
      }
    }
  }
}

}  // namespace pelmora
