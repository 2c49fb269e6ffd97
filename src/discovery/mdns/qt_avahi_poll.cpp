/*
 * Lets Avahi run on Qt's event loop by filling the table of C callbacks through which Avahi asks
 * for descriptor watches and timeouts. The constructor's lambdas create a PollWatch or
 * PollTimeout, give Avahi its address as an opaque handle and cast that handle back on later
 * calls. Events travel the other way: a Qt signal reaches dispatch(), which calls Avahi's
 * callback.
 */
#include "discovery/mdns/qt_avahi_poll.h"

#include <avahi-common/timeval.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace pelmora {

namespace {

// Avahi may free a watch or a timeout from inside its own callback; the object then
// outlives the call and goes once the callback has returned.
class PollWatch {
 public:
  PollWatch(int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void* userdata)
      : fd_(fd), callback_(callback), userdata_(userdata) {
    update(events);
  }

  // Sets both directions on each call, so a bit missing from `events` turns its direction off:
  // going from IN and OUT to IN alone leaves write_ allocated but disabled.
  void update(AvahiWatchEvent events) {
    enable(read_, QSocketNotifier::Read, (events & AVAHI_WATCH_IN) != 0);
    enable(write_, QSocketNotifier::Write, (events & AVAHI_WATCH_OUT) != 0);
  }

  // Non-zero only while dispatch() is inside the callback, and then exactly the one event being
  // delivered.
  AvahiWatchEvent happened() const { return happened_; }

  void release() {
    released_ = true;
    update(AvahiWatchEvent(0));
    if (!inCallback_) delete this;
  }

 private:
  void enable(std::unique_ptr<QSocketNotifier>& notifier, QSocketNotifier::Type type, bool on) {
    if (!on) {
      if (notifier) notifier->setEnabled(false);
      return;
    }
    if (!notifier) {
      notifier = std::make_unique<QSocketNotifier>(fd_, type);
      const AvahiWatchEvent event = type == QSocketNotifier::Read ? AVAHI_WATCH_IN : AVAHI_WATCH_OUT;
      QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                       [this, event] { dispatch(event); });
    }
    notifier->setEnabled(true);
  }

  // A callback that spins a nested event loop could activate a notifier again; that activation is
  // dropped, so happened_ keeps describing the event in hand.
  void dispatch(AvahiWatchEvent event) {
    if (released_ || inCallback_) return;
    inCallback_ = true;
    happened_ = event;
    callback_(reinterpret_cast<AvahiWatch*>(this), fd_, event, userdata_);
    happened_ = AvahiWatchEvent(0);
    inCallback_ = false;
    // Deleting a notifier from inside its own signal is not safe; let Qt finish first.
    if (released_) {
      // Ownership leaves the unique_ptrs first, otherwise `delete this` would destroy the
      // notifiers along with the watch. Disconnecting keeps the lambdas, which captured `this`,
      // from running during the time until the deferred deletion.
      for (auto* notifier : {read_.release(), write_.release()}) {
        if (!notifier) continue;
        notifier->disconnect();
        notifier->deleteLater();
      }
      delete this;
    }
  }

  int fd_;
  AvahiWatchCallback callback_;
  void* userdata_;
  std::unique_ptr<QSocketNotifier> read_;
  std::unique_ptr<QSocketNotifier> write_;
  AvahiWatchEvent happened_ = AvahiWatchEvent(0);
  bool inCallback_ = false;
  bool released_ = false;
};

class PollTimeout {
 public:
  PollTimeout(const timeval* when, AvahiTimeoutCallback callback, void* userdata)
      : timer_(new QTimer), callback_(callback), userdata_(userdata) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { dispatch(); });
    update(when);
  }

  ~PollTimeout() {
    // The timer may be the sender of the signal that is running now.
    timer_->disconnect();
    timer_->stop();
    timer_->deleteLater();
  }

  // `when` is an absolute time of day; none disarms the timeout.
  void update(const timeval* when) {
    if (!when) {
      timer_->stop();
      return;
    }
    // avahi_age() tells how long ago `when` was, so its negative is the time left. Rounding up
    // keeps the timer from being set too short: 1500 microseconds left give (1500 + 999) / 1000 =
    // 2 ms, while a moment already past gives 0.
    const AvahiUsec waitUsec = -avahi_age(when);
    const qint64 waitMs = waitUsec <= 0 ? 0 : (waitUsec + 999) / 1000;
    timer_->start(int(std::min<qint64>(waitMs, std::numeric_limits<int>::max())));
  }

  void release() {
    released_ = true;
    timer_->stop();
    if (!inCallback_) delete this;
  }

 private:
  // A callback may re-arm its timeout through update(), which starts the single-shot timer again,
  // or free it; released_ is therefore read only after the callback returns, and no member is
  // touched after the deletion.
  void dispatch() {
    if (released_) return;
    inCallback_ = true;
    callback_(reinterpret_cast<AvahiTimeout*>(this), userdata_);
    inCallback_ = false;
    if (released_) delete this;
  }

  QTimer* timer_;
  AvahiTimeoutCallback callback_;
  void* userdata_;
  bool inCallback_ = false;
  bool released_ = false;
};

PollWatch* watchOf(AvahiWatch* watch) { return reinterpret_cast<PollWatch*>(watch); }
PollTimeout* timeoutOf(AvahiTimeout* timeout) { return reinterpret_cast<PollTimeout*>(timeout); }

}  // namespace

QtAvahiPoll::QtAvahiPoll() {
  api_.userdata = this;
  api_.watch_new = [](const ::AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                      void* userdata) {
    return reinterpret_cast<AvahiWatch*>(new PollWatch(fd, events, callback, userdata));
  };
  api_.watch_update = [](AvahiWatch* watch, AvahiWatchEvent events) { watchOf(watch)->update(events); };
  api_.watch_get_events = [](AvahiWatch* watch) { return watchOf(watch)->happened(); };
  api_.watch_free = [](AvahiWatch* watch) { watchOf(watch)->release(); };
  api_.timeout_new = [](const ::AvahiPoll*, const timeval* when, AvahiTimeoutCallback callback, void* userdata) {
    return reinterpret_cast<AvahiTimeout*>(new PollTimeout(when, callback, userdata));
  };
  api_.timeout_update = [](AvahiTimeout* timeout, const timeval* when) { timeoutOf(timeout)->update(when); };
  api_.timeout_free = [](AvahiTimeout* timeout) { timeoutOf(timeout)->release(); };
}

}  // namespace pelmora
