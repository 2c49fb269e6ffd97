#pragma once

#include <avahi-common/watch.h>

namespace pelmora {

// Avahi's event-loop interface served by Qt's own loop: watches are QSocketNotifiers and
// timeouts are QTimers, so every Avahi callback runs on the one application thread and
// no second loop or thread is needed. Every Avahi object made with this poll must be
// freed before the poll is destroyed.
class QtAvahiPoll {
 public:
  QtAvahiPoll();
  QtAvahiPoll(const QtAvahiPoll&) = delete;
  QtAvahiPoll& operator=(const QtAvahiPoll&) = delete;

  const ::AvahiPoll* api() const { return &api_; }

 private:
  ::AvahiPoll api_;
};

}  // namespace pelmora
