/*
 * Formats log entries as text, with the same time format and escaping that the log model uses for
 * its rows.
 */
#include "ui/about/network_log_text.h"

#include "core/logging/log_record.h"

#include <QStringList>

namespace pelmora {

// Converted to local time first, so a UTC stamp shows the reader's clock.
QString formatLogTime(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("HH:mm:ss")); }

QString formatLogLine(const LogEntry& entry) {
  return QLatin1Char('[') + formatLogTime(entry.timestamp) + QStringLiteral("] ") + escapeControlCharacters(entry.log);
}

QString formatLogText(const NetworkLogLines& entries) {
  QStringList lines;
  for (const LogEntry& entry : entries) lines << formatLogLine(entry);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace pelmora
