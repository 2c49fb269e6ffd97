#pragma once

#include "core/models/log_entry.h"
#include "core/network_log/network_log_lines.h"

namespace pelmora {

// "HH:mm:ss", 24-hour, plain digits in every language.
QString formatLogTime(const QDateTime& time);
// "[" time "] " text, with control characters escaped as the process log writes them,
// so a peer's line break cannot make one entry look like two.
QString formatLogLine(const LogEntry& entry);
// The entries, oldest first, one line each, without a line break at the end.
QString formatLogText(const NetworkLogLines& entries);

}  // namespace pelmora
