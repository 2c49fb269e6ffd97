#pragma once

#include "transfer/transfer_status.h"

#include <QString>

#include <optional>
#include <vector>

namespace pelmora {

// One file's share of a session's summary line.
struct FileStat {
  qint64 size = 0;  // as offered
  FileStatus status = FileStatus::queue;
  bool counted = true;  // false for skipped files
};

// The statistics line both sides write on the network log's stats channel: "<direction>
// <outcome> with <alias>: <ok bytes>/<offered bytes> transferred, <n> ok, <n> failed,
// <n> skipped, <ms>ms, <rate>/s". `direction` is "receive" or "send".
QString formatTransferStats(const QString& alias, const QString& direction, qint64 endMs,
                            const std::vector<FileStat>& stats, const QString& outcome,
                            std::optional<qint64> startMs);

// Steps of 1024 up to GiB: "0 B", "1023 B", "1.3 KiB", "1024.0 GiB".
QString formatByteSize(qint64 bytes);

}  // namespace pelmora
