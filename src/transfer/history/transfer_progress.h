#pragma once

#include "transfer/transfer_status.h"
#include "transfer/wire/ordered_map.h"

#include <QString>

#include <map>

namespace pelmora {

// What the progress views show of one running session; each change builds a new value.
// The maps share their storage between values, so a report costs the same whether the
// session holds ten files or tens of thousands.
struct TransferProgress {
  OrderedMap<qint64> fileSizes;
  OrderedMap<double> fileProgress;  // 0.0 to 1.0
  OrderedMap<FileStatus> fileStatus;  // only files that ended: finished or failed
  qint64 totalBytes = 0;
  qint64 transferredBytes = 0;  // always within 0..totalBytes

  // Takes the sizes as the session's files; progress and status of other files go.
  TransferProgress withFileSizes(const std::map<QString, qint64>& sizes) const;
  // One more file of a session not started yet; an id given twice keeps its first size.
  void addFile(const QString& fileId, qint64 size);
  TransferProgress withFileProgress(const QString& fileId, double progress) const;
  // Only `finished` and `failed` are recorded; any other status leaves the value as is.
  TransferProgress withFileStatus(const QString& fileId, FileStatus status) const;

  friend bool operator==(const TransferProgress&, const TransferProgress&) = default;
};

}  // namespace pelmora
