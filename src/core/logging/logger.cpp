#include "core/logging/logger.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace pelmora {

namespace {

struct Root {
  LogLevel level = LogLevel::info;
  LogListener listener;
};

Root& root() {
  static Root instance;
  return instance;
}

// A receive of many files logs thousands of lines a second, nearly one in each turn of
// the event loop, and a flush is a write of its own: lines wait up to this long and go
// out together.
constexpr std::chrono::milliseconds flushDelay{100};

// Without an application, or off its thread, there is no timer to wait for. The timer
// belongs to the application, so a later one gets a timer of its own.
bool flushSoon() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || QThread::currentThread() != application->thread()) return false;
  static QPointer<QTimer> timer;
  if (timer == nullptr) {
    timer = new QTimer(application);
    timer->setSingleShot(true);
    timer->setInterval(flushDelay);
    QObject::connect(timer, &QTimer::timeout, [] { std::fflush(stdout); });
  }
  if (!timer->isActive()) timer->start();
  return true;
}

}  // namespace

Logger::Logger(QString name) : name_(std::move(name)) {}

bool Logger::isLoggable(LogLevel level) const { return int(level) >= int(root().level); }

void Logger::fine(const QString& message) const { log(LogLevel::fine, message); }

void Logger::info(const QString& message) const { log(LogLevel::info, message); }

void Logger::warning(const QString& message, std::optional<QString> error,
                     std::optional<QString> stackTrace) const {
  log(LogLevel::warning, message, std::move(error), std::move(stackTrace));
}

void Logger::log(LogLevel level, const QString& message, std::optional<QString> error,
                 std::optional<QString> stackTrace) const {
  if (!isLoggable(level) || !root().listener) return;
  root().listener(LogRecord{std::chrono::system_clock::now(), level, name_, message, std::move(error),
                            std::move(stackTrace)});
}

LogLevel rootLogLevel() { return root().level; }

void setRootLogLevel(LogLevel level) { root().level = level; }

LogListener setRootLogListener(LogListener listener) { return std::exchange(root().listener, std::move(listener)); }

void printLogRecordToStdout(const LogRecord& record) {
  const QByteArray bytes = formatLogRecord(record).toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  // A warning may come just before the process ends badly: it goes out at once.
  if (int(record.level) >= int(LogLevel::warning) || !flushSoon()) std::fflush(stdout);
}

LogLevel rootLogLevelForArguments(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    if (argument == QLatin1String("-v") || argument == QLatin1String("--verbose")) return LogLevel::all;
  }
  return LogLevel::info;
}

}  // namespace pelmora
