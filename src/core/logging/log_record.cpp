#include "core/logging/log_record.h"

#include <QDateTime>

#include <limits>

namespace pelmora {

QString logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::all: return QStringLiteral("ALL");
    case LogLevel::fine: return QStringLiteral("FINE");
    case LogLevel::info: return QStringLiteral("INFO");
    case LogLevel::warning: return QStringLiteral("WARNING");
  }
  return QStringLiteral("INFO");
}

QString formatLogTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
  // Floor division keeps times before 1970 on the right millisecond.
  qint64 millis = micros / 1000;
  qint64 subMillis = micros % 1000;
  if (subMillis < 0) {
    subMillis += 1000;
    millis -= 1;
  }
  qint64 second = millis / 1000;
  qint64 milli = millis % 1000;
  if (milli < 0) {
    milli += 1000;
    second -= 1;
  }
  // Every line of one second shares its local date and clock, and finding the local
  // time reads the time zone's file again each time: a receive of many files logs
  // thousands of lines a second.
  thread_local qint64 shownSecond = std::numeric_limits<qint64>::min();
  thread_local QString shownText;
  if (second != shownSecond) {
    shownText = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    shownSecond = second;
  }
  QString text = shownText + QLatin1Char('.') + QStringLiteral("%1").arg(milli, 3, 10, QLatin1Char('0'));
  if (subMillis != 0) text += QStringLiteral("%1").arg(subMillis, 3, 10, QLatin1Char('0'));
  return text;
}

QString escapeControlCharacters(const QString& text, bool keepNewlines) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= 0x20 && u != 0x7F) {
      out += c;
    } else if (u == '\n') {
      out += keepNewlines ? QStringLiteral("\n") : QStringLiteral("\\n");
    } else if (u == '\r') {
      out += QStringLiteral("\\r");
    } else if (u == '\t') {
      out += QStringLiteral("\\t");
    } else {
      out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
    }
  }
  return out;
}

QString formatLogRecord(const LogRecord& record) {
  const QString level = QLatin1Char('[') + logLevelName(record.level) + QLatin1Char(']');
  QString text = formatLogTime(record.time) + QLatin1Char(' ') + level.rightJustified(9, QLatin1Char(' ')) +
                 QStringLiteral(" [") + escapeControlCharacters(record.loggerName) + QStringLiteral("] ") +
                 escapeControlCharacters(record.message) + QLatin1Char('\n');
  if (record.error) text += escapeControlCharacters(*record.error) + QLatin1Char('\n');
  // A stack trace is ours, never a peer's, and is meant to span lines.
  if (record.stackTrace) text += escapeControlCharacters(*record.stackTrace, true) + QLatin1Char('\n');
  return text;
}

}  // namespace pelmora
