#include "ui/home/dropped_files.h"

#include "core/logging/logger.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace pelmora {

namespace {

const Logger log("HomePage");

// Entries looked at between two turns of the event loop.
constexpr int kEntriesPerTurn = 256;

class DropWalk {
 public:
  QCoro::Task<> takeItem(const QUrl& url) {
    if (!url.isLocalFile()) {
      skip(QStringLiteral("Could not process dropped URI ") + url.toString(), QStringLiteral("not a local file"));
      co_return;
    }
    const QString path = url.toLocalFile();
    if (path.isEmpty()) co_return;
    const QFileInfo item(path);
    if (item.isDir()) {
      co_await walkFolder(item);
    } else {
      takeFile(item);
    }
  }

  DroppedFiles result() && { return std::move(result_); }

 private:
  QCoro::Task<> walkFolder(const QFileInfo& folder) {
    const QString canonical = folder.canonicalFilePath();
    if (canonical.isEmpty() || visitedFolders_.contains(canonical)) co_return;
    visitedFolders_.insert(canonical);
    const QDir dir(folder.filePath());
    if (!folder.isReadable() || !folder.isExecutable()) {
      skip(QStringLiteral("Could not list a dropped folder"), folder.filePath());
      co_return;
    }
    // System: FIFOs, devices and broken links are listed too, so that each is logged.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
      if (++entriesSinceTurn_ >= kEntriesPerTurn) {
        entriesSinceTurn_ = 0;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
      }
      if (entry.isDir()) {
        co_await walkFolder(entry);
      } else if (!entry.fileName().startsWith(QLatin1Char('.'))) {
        takeFile(entry);
      }
    }
  }

  void takeFile(const QFileInfo& file) {
    if (!file.exists()) {
      skip(QStringLiteral("Skipped a dropped item that does not exist"), file.filePath());
    } else if (!file.isFile()) {
      skip(QStringLiteral("Skipped a dropped item that is not a regular file"), file.filePath());
    } else if (!file.isReadable()) {
      skip(QStringLiteral("Skipped a dropped file that cannot be read"), file.filePath());
    } else {
      result_.paths << file.filePath();
    }
  }

  void skip(const QString& message, const QString& detail) {
    log.warning(message, detail);
    ++result_.skipped;
  }

  DroppedFiles result_;
  QSet<QString> visitedFolders_;
  int entriesSinceTurn_ = 0;
};

}  // namespace

QCoro::Task<DroppedFiles> collectDroppedFiles(QList<QUrl> urls) {
  DropWalk walk;
  for (const QUrl& url : urls) co_await walk.takeItem(url);
  co_return std::move(walk).result();
}

}  // namespace pelmora
