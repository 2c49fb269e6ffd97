#pragma once

#include "core/lifetime_guard.h"
#include "core/models/device.h"
#include "core/shared_task.h"
#include "discovery/bounded_task_pool.h"
#include "discovery/discovery_timers.h"
#include "discovery/wall_clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace pelmora {

class NearbyDevicesNotifier;

// The heartbeats of the nearby-devices list: every 15 s one pass probes a batch of the
// devices that are due (the urgent ones first) and drops those that stopped answering.
// A device whose DNS-SD service was lost is urgent and retried every 2 s until it answers
// or goes; peers in a running transfer are left alone.
class HeartbeatScheduler {
 public:
  static constexpr std::chrono::seconds period{15};
  static constexpr std::chrono::seconds urgentRetryDelay{2};
  static constexpr std::chrono::seconds interval{30};
  static constexpr std::chrono::seconds intervalWhenAnnounced{180};

  HeartbeatScheduler(NearbyDevicesNotifier& devices, DiscoveryTimers timers);
  ~HeartbeatScheduler() = default;

  // Starts a pass unless one runs; then only arms the urgent retry.
  void schedule();
  bool isPassRunning() const { return bool(pass_); }
  // The running pass, for a refresh that must not overlap it; empty when none runs.
  const SharedTask<>& runningPass() const { return pass_; }

  // Probes the device at the next pass, before the others, and retries until it answers.
  void addUrgentCheck(const QString& fingerprint);
  void clearUrgentCheck(const QString& fingerprint);
  void clearUrgentChecks();
  const std::set<QString>& urgentChecks() const { return urgentChecks_; }
  bool isUrgentTimerArmed() const { return urgentTimer_ != nullptr; }

  bool isDue(const Device& device, WallTime now) const;

 private:
  struct Result {
    Device device;
    QString address;
    std::optional<Device> answer;
  };

  QCoro::Task<> runPass();
  std::shared_ptr<BoundedTaskPool<Result>> checkConcurrently(const std::vector<Device>& devices);
  void onResult(const Device& device, const QString& address, const std::optional<Device>& answer);
  void armUrgentTimer();
  void stopUrgentTimerIfIdle();
  bool hasUrgentChecks() const;

  NearbyDevicesNotifier& devices_;
  DiscoveryTimers timers_;
  std::set<QString> urgentChecks_;
  SharedTask<> pass_;
  std::unique_ptr<DiscoveryTimer> periodTimer_;
  std::unique_ptr<DiscoveryTimer> urgentTimer_;
  // Coroutines still suspended when the scheduler goes see it gone and stop.
  LifetimeGuard lifetime_;
};

}  // namespace pelmora
