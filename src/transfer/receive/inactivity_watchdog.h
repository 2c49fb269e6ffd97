#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace pelmora {

// Ends a receive session nobody moves any more: a sender that vanished mid-offer or
// mid-upload would otherwise block every other sender. Watches one session at a time;
// each activity of it restarts the count.
class InactivityWatchdog : public QObject {
  Q_OBJECT

 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  struct Dependencies {
    std::chrono::seconds limit;
    // Replaceable so tests need not wait.
    std::chrono::milliseconds period{30000};
    Clock now = &std::chrono::steady_clock::now;
    // The id of the session that is current now, none without one.
    std::function<std::optional<QString>()> currentSessionId = [] { return std::optional<QString>(); };
    // Called once the watched session has been idle for the limit.
    std::function<void(const QString& sessionId)> onIdle = [](const QString&) {};
  };

  explicit InactivityWatchdog(Dependencies dependencies);

  // The session showed life; starts watching it when nothing is watched.
  void touch(const QString& sessionId);
  // Stops watching, when this is the session watched.
  void stop(const QString& sessionId);
  // One tick: ends the watched session when idle too long, stops when it is gone.
  void check();

  bool isRunning() const { return timer_.isActive(); }

 private:
  void reset();

  Dependencies dependencies_;
  QTimer timer_;
  std::optional<QString> watchedSessionId_;
  std::optional<std::chrono::steady_clock::time_point> lastActivity_;
};

}  // namespace pelmora
