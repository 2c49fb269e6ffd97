#pragma once

#include "transfer/client/peer_http_client.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <limits>
#include <optional>

namespace pelmora {

// QTimer counts in int milliseconds; longer limits (the 30 days of offers) mean none.
inline bool isTimerLimit(std::chrono::milliseconds limit) { return limit.count() < std::numeric_limits<int>::max(); }

// The limit of the phase a connected request is in: writing its body, then awaiting
// its answer.
inline std::optional<std::chrono::milliseconds> phaseLimit(const PeerHttpClientOptions& options, bool sent) {
  return sent ? options.receiveTimeout : options.sendTimeout.value_or(options.connectTimeout);
}

// Starts `timer` for `limit`, or stops it when there is no limit a timer can run.
inline void restartPhaseTimer(QTimer& timer, std::optional<std::chrono::milliseconds> limit) {
  if (limit && isTimerLimit(*limit)) {
    timer.start(*limit);
  } else {
    timer.stop();
  }
}

// The deadlines of one request: the phase it is in (connect first), its whole time, and
// the caller's cancel handle. `expired` hears which ran out; the owner maps a phase to
// connect, send or receive from what it knows of the exchange.
class RequestDeadlines {
 public:
  enum class Expiry { phase, total, canceled };

  RequestDeadlines(QObject* context, std::chrono::milliseconds connectTimeout, const PeerRequest& request,
                   std::function<void(Expiry)> expired) {
    phase_.setSingleShot(true);
    QObject::connect(&phase_, &QTimer::timeout, context, [expired] { expired(Expiry::phase); });
    // A connect phase longer than a timer can run has no limit at all.
    if (isTimerLimit(connectTimeout)) phase_.start(connectTimeout);
    if (request.totalTimeout && isTimerLimit(*request.totalTimeout)) {
      total_.setSingleShot(true);
      QObject::connect(&total_, &QTimer::timeout, context, [expired] { expired(Expiry::total); });
      total_.start(*request.totalTimeout);
    }
    if (request.cancel) {
      QObject::connect(request.cancel.data(), &CancelToken::canceled, context,
                       [expired] { expired(Expiry::canceled); });
    }
  }

  void restartPhase(std::optional<std::chrono::milliseconds> limit) { restartPhaseTimer(phase_, limit); }
  void stop() {
    phase_.stop();
    total_.stop();
  }

 private:
  QTimer phase_;
  QTimer total_;
};

// Which limit ran out, in the owner's own failure kinds: a phase is connect, send or
// receive by how far the exchange has come.
template <typename Failure>
Failure failureOfExpiry(RequestDeadlines::Expiry expiry, bool connected, bool sent) {
  switch (expiry) {
    case RequestDeadlines::Expiry::phase:
      return !connected ? Failure::connectTimeout : sent ? Failure::receiveTimeout : Failure::sendTimeout;
    case RequestDeadlines::Expiry::total:
      return Failure::totalTimeout;
    case RequestDeadlines::Expiry::canceled:
      break;
  }
  return Failure::canceled;
}

}  // namespace pelmora
