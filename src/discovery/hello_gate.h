#pragma once

#include "core/lifetime_guard.h"
#include "core/models/device.h"
#include "core/shared_task.h"
#include "discovery/wall_clock.h"
#include "transfer/server/rate_limiter.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <map>
#include <optional>

namespace pelmora {

class NearbyDevicesNotifier;

// The HELLOs sent to endpoints that announced themselves: one per endpoint at a time,
// a fresh answer reused for a few seconds, and a bound on what strangers can make us send.
class HelloGate {
 public:
  static constexpr std::chrono::seconds reuse{5};
  // Anyone on the link can announce any port from any source address, and each new
  // endpoint costs a connection. A host gets a few hellos at once and then one per
  // announcement throttle (10 s) whatever ports it names; all hosts together share a
  // bounded number of hellos in flight, and beyond it an announcement only marks presence.
  static constexpr int perAddressPerMinute = 6;
  static constexpr int maxInFlight = 16;

  explicit HelloGate(NearbyDevicesNotifier& devices) : devices_(devices) {}

  QCoro::Task<std::optional<Device>> hello(QString ip, int port, std::optional<QString> expectedFingerprint);
  std::size_t remembered() const { return lastHelloAt_.size(); }

 private:
  QCoro::Task<std::optional<Device>> send(QString address, int port, std::optional<QString> expectedFingerprint);
  std::optional<Device> checkCachedFingerprint(const std::optional<Device>& device,
                                               const std::optional<QString>& expected);

  NearbyDevicesNotifier& devices_;
  std::map<QString, SharedTask<std::optional<Device>>> pending_;
  std::map<QString, WallTime> lastHelloAt_;
  std::optional<WallTime> lastPruneAt_;
  RateLimiter limiter_{perAddressPerMinute};
  int inFlight_ = 0;
  // Coroutines still suspended when the gate goes see it gone and stop.
  LifetimeGuard lifetime_;
};

}  // namespace pelmora
