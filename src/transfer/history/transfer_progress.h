#pragma once

#include "transfer/transfer_status.h"
#include "transfer/wire/ordered_map.h"

#include <QString>

#include <map>
#include <optional>

namespace pelmora {

// One file's part in its session's progress.
struct FileProgress {
  qint64 size = 0;  // 0 for a file reported before its session listed it
  double fraction = 0.0;  // 0.0 to 1.0
  std::optional<FileStatus> ended;  // finished or failed, once the file ended

  friend bool operator==(const FileProgress&, const FileProgress&) = default;
};

// What the progress views show of one running session; each change builds a new value.
// The map shares its storage between values, so a report costs the same whether the
// session holds ten files or tens of thousands. One map for size, progress and end: a
// map apiece kept an index of every file id three times over.
struct TransferProgress {
  OrderedMap<FileProgress> files;
  qint64 totalBytes = 0;
  qint64 transferredBytes = 0;  // always within 0..totalBytes
  std::size_t endedFiles = 0;   // the files whose `ended` is set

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
