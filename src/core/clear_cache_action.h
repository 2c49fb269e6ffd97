#pragma once

#include "core/container/device_raw_info.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace pelmora {

// Deletes the temporary copies that phone builds make of picked and shared files. On
// desktop nothing is copied, so the action completes at once and does nothing.
class ClearCacheAction {
 public:
  explicit ClearCacheAction(bool mobile = isMobilePlatform(), QString temporaryFolder = {});

  // Never fails; what goes wrong is logged on "ClearCacheAction".
  QCoro::Task<> reduce();

  // Deletes every file directly inside the folder; subfolders stay. A file that cannot
  // be deleted is logged and skipped; a folder that cannot be listed throws.
  static void clearTemporaryDirectory(const QString& folder);

 private:
  bool mobile_;
  QString temporaryFolder_;
};

}  // namespace pelmora
