/*
 * Picks a free name in a folder by asking the file system about the plain name first and then
 * about numbered ones from 2 on.
 */
#include "transfer/history/available_save_path.h"

#include "transfer/receive/file_saver.h"
#include "transfer/receive/file_system_error.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace pelmora {

QString findAvailableSavePath(const QString& folder, const QString& name) {
  if (!QDir().mkpath(folder)) throw FileSystemError(QStringLiteral("Creation failed"), folder);
  const QDir dir(folder);
  for (int n = 1; n <= FileSaver::maxNameAttempts; ++n) {
    const QString candidate = dir.filePath(n == 1 ? name : FileSaver::numberedFileName(name, n));
    struct stat info {};
    // lstat looks at a link itself, so a symlink whose target is missing still counts as taken.
    if (::lstat(QFile::encodeName(candidate).constData(), &info) != 0) return candidate;
  }
  throw FileSystemError(
      QStringLiteral("Could not find an available file name after %1 attempts").arg(FileSaver::maxNameAttempts),
      dir.filePath(name));
}

}  // namespace pelmora
