#pragma once

#include "core/logging/log_record.h"

#include <QString>

#include <functional>

namespace pelmora {

// A named logger. Every record goes to the root's one listener when it passes the
// root level.
class Logger {
 public:
  explicit Logger(QString name);

  const QString& name() const { return name_; }
  bool isLoggable(LogLevel level) const;

  void fine(const QString& message) const;
  void info(const QString& message) const;
  void warning(const QString& message, std::optional<QString> error = std::nullopt,
               std::optional<QString> stackTrace = std::nullopt) const;
  void log(LogLevel level, const QString& message, std::optional<QString> error = std::nullopt,
           std::optional<QString> stackTrace = std::nullopt) const;

 private:
  QString name_;
};

using LogListener = std::function<void(const LogRecord&)>;

LogLevel rootLogLevel();
void setRootLogLevel(LogLevel level);

// Replaces the root's listener; an empty listener drops every record. Returns the
// previous one so tests can restore it.
LogListener setRootLogListener(LogListener listener);

// The listener of a running program: each record to standard output, flushed within a
// tenth of a second (a warning at once).
void printLogRecordToStdout(const LogRecord& record);

// "-v" or "--verbose" as a whole argument anywhere turns on every level.
LogLevel rootLogLevelForArguments(const QStringList& arguments);

}  // namespace pelmora
