/*
 * Empties the temporary folder on phone builds and returns at once elsewhere. reduce() picks the
 * folder and turns exceptions into log entries, while clearTemporaryDirectory() does the deleting
 * and throws if the folder is missing.
 */
#include "core/clear_cache_action.h"

#include "core/logging/logger.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <stdexcept>

namespace pelmora {
namespace {

const Logger log("ClearCacheAction");

}  // namespace

ClearCacheAction::ClearCacheAction(bool mobile, QString temporaryFolder)
    : mobile_(mobile), temporaryFolder_(std::move(temporaryFolder)) {}

QCoro::Task<> ClearCacheAction::reduce() {
  if (!mobile_) co_return;
  // The clean-up runs to its end without suspending, so two dispatches never overlap
  // and there is no running clearing to join.
  try {
    const QString folder = temporaryFolder_.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::TempLocation)
                               : temporaryFolder_;
    // QDir takes an empty path as the working directory, so without this check the files there
    // would be deleted.
    if (folder.isEmpty()) throw std::runtime_error("no temporary folder");
    clearTemporaryDirectory(folder);
  } catch (const std::exception& e) {
    log.warning(QStringLiteral("Failed to clear cache: ") + QString::fromUtf8(e.what()), QString::fromUtf8(e.what()));
  }
}

void ClearCacheAction::clearTemporaryDirectory(const QString& folder) {
  const QDir dir(folder);
  // Listing a missing folder gives an empty list, which would pass for a successful clean-up.
  if (!dir.exists()) throw std::runtime_error(QStringLiteral("cannot list %1").arg(folder).toStdString());
  // Hidden adds dot files, and System adds entries such as broken links and sockets.
  for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    QFile file(entry.filePath());
    if (!file.remove()) log.warning(QStringLiteral("Failed to delete file: ") + file.errorString());
  }
}

}  // namespace pelmora
