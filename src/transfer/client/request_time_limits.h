#pragma once

#include "transfer/client/peer_http_client.h"

#include <QTimer>

#include <chrono>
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

}  // namespace pelmora
