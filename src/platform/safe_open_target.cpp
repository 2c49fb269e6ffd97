/*
 * Decides whether a path is handed back for opening or replaced by its folder. The execute bit is
 * tested first, then the content type guessed from the name and from the bytes; one hit is enough.
 */
#include "platform/safe_open_target.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include <array>

namespace pelmora {

namespace {

// Content types that the common desktop handlers run instead of showing.
constexpr std::array runnableTypes{
    "application/x-desktop",       "application/x-executable",      "application/x-sharedlib",
    "application/x-pie-executable", "application/x-shellscript",    "application/x-appimage",
    "application/vnd.appimage",    "application/x-ms-dos-executable", "application/x-msdownload",
    "application/x-perl",          "application/x-python",          "text/x-python",
    "application/x-ruby",          "application/x-csh",             "application/x-java-archive",
    "application/x-msi",           "application/x-executable-script"};

bool isRunnable(const QString& path) {
  const QFileInfo info(path);
  if (info.isExecutable()) return true;
  const QMimeDatabase types;
  // Both guesses are needed because either can mislead: a shell script named notes.txt is plain
  // text by its extension, but its first line gives it away by content.
  for (const QMimeType& type : {types.mimeTypeForFile(info, QMimeDatabase::MatchExtension),
                                types.mimeTypeForFile(info, QMimeDatabase::MatchContent)}) {
    for (const char* runnable : runnableTypes) {
      // inherits also matches subtypes and aliases of a listed type, which comparing names would
      // miss.
      if (type.inherits(QLatin1String(runnable))) return true;
    }
  }
  return false;
}

}  // namespace

QString safeOpenTarget(const QString& path) {
  if (!isRunnable(path)) return path;
  return QFileInfo(path).absolutePath();
}

}  // namespace pelmora
