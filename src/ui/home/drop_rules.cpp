#include "ui/home/drop_rules.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace pelmora {

bool offersCopyFor(const QStringList& formats, const QList<QUrl>& urls) {
  if (formats.contains(QLatin1String(kOwnDragMimeType))) return false;
  if (!formats.contains(QLatin1String(kFileUriMimeType)) || urls.isEmpty()) return false;
  return std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

QStringList droppedFilePaths(const QList<QUrl>& urls) {
  QStringList paths;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (path.isEmpty()) continue;
    if (!QFileInfo(path).isDir()) {
      paths << path;
      continue;
    }
    QDirIterator files(path, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories |
                                                                                     QDirIterator::FollowSymlinks);
    while (files.hasNext()) {
      const QString file = files.next();
      if (!files.fileName().startsWith(QLatin1Char('.'))) paths << file;
    }
  }
  return paths;
}

}  // namespace pelmora
