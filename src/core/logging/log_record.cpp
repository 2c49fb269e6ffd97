#include "core/logging/log_record.h"

#include <QDateTime>

#include <algorithm>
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

namespace {

// 0 to 999 as three digits, leading zeros kept.
void appendThreeDigits(QString& text, qint64 value) {
  text += QLatin1Char(char('0' + value / 100));
  text += QLatin1Char(char('0' + value / 10 % 10));
  text += QLatin1Char(char('0' + value % 10));
}

}  // namespace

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
  QString text;
  text.reserve(shownText.size() + 7);
  text += shownText;
  text += QLatin1Char('.');
  appendThreeDigits(text, milli);
  if (subMillis != 0) appendThreeDigits(text, subMillis);
  return text;
}

QString escapeControlCharacters(const QString& text, bool keepNewlines) {
  // Most texts hold nothing to escape and are kept as they are, uncopied.
  const bool plain = std::none_of(text.cbegin(), text.cend(), [keepNewlines](QChar c) {
    return (c.unicode() < 0x20 && !(keepNewlines && c.unicode() == '\n')) || c.unicode() == 0x7F;
  });
  if (plain) return text;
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
  const QString loggerName = escapeControlCharacters(record.loggerName);
  const QString message = escapeControlCharacters(record.message);
  QString text;
  text.reserve(40 + loggerName.size() + message.size());
  text += formatLogTime(record.time);
  text += QLatin1Char(' ');
  text += level.rightJustified(9, QLatin1Char(' '));
  text += QLatin1String(" [");
  text += loggerName;
  text += QLatin1String("] ");
  text += message;
  text += QLatin1Char('\n');
  if (record.error) text += escapeControlCharacters(*record.error) + QLatin1Char('\n');
  // A stack trace is ours, never a peer's, and is meant to span lines.
  if (record.stackTrace) text += escapeControlCharacters(*record.stackTrace, true) + QLatin1Char('\n');
  return text;
}

}  // namespace pelmora
