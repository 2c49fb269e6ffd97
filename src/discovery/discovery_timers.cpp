#include "discovery/discovery_timers.h"

#include <QTimer>

namespace pelmora {

namespace {

class EventLoopTimer : public DiscoveryTimer {
 public:
  EventLoopTimer(std::chrono::milliseconds delay, bool repeating, std::function<void()> fire)
      : timer_(new QTimer) {
    timer_->setSingleShot(!repeating);
    QObject::connect(timer_, &QTimer::timeout, std::move(fire));
    timer_->start(delay);
  }
  // The callback may be what drops this handle: the QTimer goes once it has returned.
  ~EventLoopTimer() override {
    timer_->stop();
    timer_->deleteLater();
  }

 private:
  QTimer* timer_;
};

}  // namespace

DiscoveryTimers eventLoopTimers() {
  return [](std::chrono::milliseconds delay, bool repeating, std::function<void()> fire) {
    return std::unique_ptr<DiscoveryTimer>(std::make_unique<EventLoopTimer>(delay, repeating, std::move(fire)));
  };
}

}  // namespace pelmora
