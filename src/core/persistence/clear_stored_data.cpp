#include "core/persistence/clear_stored_data.h"

#include "core/logging/logger.h"
#include "core/persistence/persistence_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pelmora {
namespace {

const Logger log("PersistenceService");

}  // namespace

bool deleteInboxFolder(const QString& supportFolder, const QString& inbox) {
  const QFileInfo info(inbox);
  const QString ownInbox = QDir(supportFolder).absoluteFilePath(QStringLiteral("Inbox"));
  if (QDir::cleanPath(info.absoluteFilePath()) != QDir::cleanPath(ownInbox)) {
    log.warning(QStringLiteral("Not deleting %1: it is not the support folder's inbox").arg(inbox));
    return false;
  }
  // exists() follows links: a dangling link is still there to remove.
  if (info.isSymLink()) return QFile::remove(info.absoluteFilePath());
  if (!info.exists()) return true;
  if (!info.isDir()) return QFile::remove(info.absoluteFilePath());
  // Links inside are removed as links too (QDir does not descend into them).
  return QDir(info.absoluteFilePath()).removeRecursively();
}

QCoro::Task<> clearStoredData(PersistenceService& persistence) {
  if (!deleteInboxFolder(persistence.supportFolder(), persistence.defaultDestination())) {
    log.warning(QStringLiteral("Could not delete all of the inbox %1").arg(persistence.defaultDestination()));
  }
  try {
    co_await persistence.removePrivateKey();
  } catch (const std::exception& error) {
    // The next start makes a new identity and writes over the entry.
    log.warning(QStringLiteral("Could not delete the private key from the keyring"), QString::fromUtf8(error.what()));
  }
  persistence.preferences().clear();
  log.info(QStringLiteral("Cleared the stored data"));
}

}  // namespace pelmora
