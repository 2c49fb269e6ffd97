#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace pelmora {

enum class PowerEvent { sleep, wakeUp, terminate };

// What the shell does on a power event; the machine waits for it (up to logind's
// delay limit) before it sleeps or shuts down.
using PowerEventHandler = std::function<QCoro::Task<>(PowerEvent)>;

// logind's sleep and shutdown announcements over the system bus. A delay inhibitor
// ("sleep:shutdown") holds the machine back until the handler has told the network
// that this device leaves.
class PowerEvents : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* service = "org.freedesktop.login1";
  static constexpr const char* path = "/org/freedesktop/login1";
  static constexpr const char* interface = "org.freedesktop.login1.Manager";

  ~PowerEvents() override { *alive_ = false; }
  explicit PowerEvents(PowerEventHandler handler, QDBusConnection bus = QDBusConnection::systemBus(),
                       QObject* parent = nullptr);

  // Subscribes and takes the first inhibitor. Without a system bus or logind: one
  // warning, and the program runs on without power events.
  QCoro::Task<> start();

  bool holdsInhibitor() const { return inhibitor_.has_value(); }

 private slots:
  void onPrepareForSleep(bool start);
  void onPrepareForShutdown(bool start);

 private:
  enum class Step { sleep, wakeUp, shutdown, shutdownCancelled };

  void enqueue(Step step);
  QCoro::Task<> drain();
  QCoro::Task<> run(Step step);
  QCoro::Task<> report(PowerEvent event);
  QCoro::Task<> takeInhibitor();

  PowerEventHandler handler_;
  QDBusConnection bus_;
  std::optional<QDBusUnixFileDescriptor> inhibitor_;
  // Steps run one after another: a wake-up must not take its inhibitor while the sleep
  // before it still waits for its handler to release the old one.
  std::deque<Step> steps_;
  bool draining_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelmora
