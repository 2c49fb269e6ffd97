#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace pelmora {

// Only the root has a level; named loggers use it. Values order the levels.
enum class LogLevel { all = 0, fine = 500, info = 800, warning = 900 };

QString logLevelName(LogLevel level);

struct LogRecord {
  std::chrono::system_clock::time_point time;
  LogLevel level = LogLevel::info;
  QString loggerName;
  QString message;
  std::optional<QString> error;
  std::optional<QString> stackTrace;
};

// The one text form of a record on standard output: the line, then the error and the
// stack trace on lines of their own. Ends with a newline.
QString formatLogRecord(const LogRecord& record);

// Local "yyyy-MM-dd HH:mm:ss.mmm", with three more digits only when the microseconds
// within the millisecond are not all zero.
QString formatLogTime(std::chrono::system_clock::time_point time);

// Control characters become \n, \r, \t or \xNN so that text from peers can neither
// forge log lines nor send terminal escapes.
QString escapeControlCharacters(const QString& text, bool keepNewlines = false);

}  // namespace pelmora
