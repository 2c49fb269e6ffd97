/*
 * Reports a session through onIdle once a periodic check finds no touch() for the limit, and drops
 * the watch when that session is no longer current.
 */
#include "transfer/receive/inactivity_watchdog.h"

namespace pelmora {

InactivityWatchdog::InactivityWatchdog(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
  if (!dependencies_.now) dependencies_.now = &std::chrono::steady_clock::now;
  timer_.setInterval(dependencies_.period);
  connect(&timer_, &QTimer::timeout, this, &InactivityWatchdog::check);
}

void InactivityWatchdog::touch(const QString& sessionId) {
  watchedSessionId_ = sessionId;
  lastActivity_ = dependencies_.now();
  // A running timer is not restarted, so idleness is noticed up to about one period after the
  // limit.
  if (!timer_.isActive()) timer_.start();
}

void InactivityWatchdog::stop(const QString& sessionId) {
  if (watchedSessionId_ != sessionId) return;
  reset();
}

void InactivityWatchdog::check() {
  const std::optional<QString> current = dependencies_.currentSessionId();
  if (current && watchedSessionId_ && lastActivity_ && *current == *watchedSessionId_) {
    if (dependencies_.now() - *lastActivity_ < dependencies_.limit) return;
    // The watch stays on, so onIdle repeats each tick until touch(), stop() or a session change.
    dependencies_.onIdle(*watchedSessionId_);
    return;
  }
  reset();
}

void InactivityWatchdog::reset() {
  timer_.stop();
  watchedSessionId_.reset();
  lastActivity_.reset();
}

}  // namespace pelmora
