#pragma once

#include "transfer/transfer_status.h"

#include <QString>

#include <map>

namespace pelmora {

// What the progress views show of one running session; each change builds a new value.
struct TransferProgress {
  std::map<QString, qint64> fileSizes;
  std::map<QString, double> fileProgress;  // 0.0 to 1.0
  std::map<QString, FileStatus> fileStatus;  // only files that ended: finished or failed
  qint64 totalBytes = 0;
  qint64 transferredBytes = 0;  // always within 0..totalBytes

  // Takes the sizes as the session's files; progress and status of other files go.
  TransferProgress withFileSizes(const std::map<QString, qint64>& sizes) const;
  TransferProgress withFileProgress(const QString& fileId, double progress) const;
  // Only `finished` and `failed` are recorded; any other status leaves the value as is.
  TransferProgress withFileStatus(const QString& fileId, FileStatus status) const;

  friend bool operator==(const TransferProgress&, const TransferProgress&) = default;
};

}  // namespace pelmora
