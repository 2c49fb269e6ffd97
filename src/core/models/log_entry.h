#pragma once

#include "core/models/json_codec.h"

namespace pelmora {

// One line of the in-app network log.
struct LogEntry {
  QDateTime timestamp;
  QString log;

  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

template <>
struct RecordTraits<LogEntry> {
  static constexpr const char* name = "LogEntry";
  static auto fields() { return std::make_tuple(field("timestamp", &LogEntry::timestamp), field("log", &LogEntry::log)); }
};

}  // namespace pelmora
