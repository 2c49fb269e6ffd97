/*
 * Checks the listed devices in passes and removes those that fail. schedule keeps the running pass
 * in pass_, and a call during it can only arm a short retry timer. runPass picks a batch, sends it
 * through a bounded pool and gives the results to onResult one by one. The heartbeat times and
 * failure counts live in the notifier's presence book, where isDue reads them for later passes.
 * Coroutines test a lifetime watch after a wait before they touch the scheduler again.
 */
#include "discovery/heartbeat_scheduler.h"

#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "discovery/discovery_host.h"
#include "discovery/error_text.h"
#include "discovery/nearby_devices_notifier.h"
#include "core/network_log/peer_text.h"

#include <stdexcept>

namespace pelmora {

namespace {
const Logger log("NearbyDevices");
}  // namespace

HeartbeatScheduler::HeartbeatScheduler(NearbyDevicesNotifier& devices, DiscoveryTimers timers)
    : devices_(devices), timers_(std::move(timers)) {
  // The first pass comes one full period after construction, not at once.
  periodTimer_ = timers_(period, true, [this] { schedule(); });
}

void HeartbeatScheduler::schedule() {
  // A period tick during a slow pass is dropped, unless an urgent device needs the retry.
  if (pass_) {
    armUrgentTimer();
    return;
  }
  const SharedTask<> pass(runPass());
  pass_ = pass;
  [](HeartbeatScheduler* self, SharedTask<> pass, LifetimeGuard::Watch alive) -> QCoro::Task<> {
    try {
      co_await pass;
    } catch (...) {
      if (alive) log.warning(QStringLiteral("Heartbeat pass failed"), currentErrorText());
    }
    if (!alive) co_return;
    // Only this pass's own entry is cleared, so a newer one would stay.
    if (self->pass_ == pass) self->pass_ = {};
    // Reached after a failed pass too, so urgent devices that are still marked get their retry.
    self->armUrgentTimer();
  }(this, pass, lifetime_.watch());
}

QCoro::Task<> HeartbeatScheduler::runPass() {
  const auto alive = lifetime_.watch();
  const NearbyDevicesState& state = devices_.state();
  if (!state.discoverable || state.scanningNow || devices_.refresh_ || !devices_.host_.runningServer()) co_return;
  devices_.pruneStaleDevices();
  // Pruning may just have removed the last device.
  if (devices_.state().devices.empty()) co_return;

  const WallTime now = devices_.clock_();
  const std::set<QString> busy = devices_.host_.busyFingerprints();
  // Copies, because handling the results changes the list while the pass is still going on.
  std::vector<Device> candidates;
  for (const auto& [address, device] : devices_.state().devices) {
    if (!busy.contains(device.fingerprint)) candidates.push_back(device);
  }
  const std::size_t batch = std::size_t(devices_.limits_.heartbeatBatch);
  std::vector<Device> probes;
  std::set<QString> urgentFingerprints;
  // Urgent devices skip the isDue test. With a batch of 4, one urgent and five due devices, the
  // urgent one and three due ones are probed; the other two keep their old stamp and stay due.
  for (const Device& device : candidates) {
    if (probes.size() == batch) break;
    if (urgentChecks_.contains(device.fingerprint)) {
      probes.push_back(device);
      urgentFingerprints.insert(device.fingerprint);
    }
  }
  for (const Device& device : candidates) {
    if (probes.size() == batch) break;
    if (!urgentFingerprints.contains(device.fingerprint) && isDue(device, now)) probes.push_back(device);
  }
  if (probes.empty()) co_return;

  const auto pool = checkConcurrently(probes);
  while (const auto result = co_await pool->next()) {
    if (!alive) co_return;
    // Discovery was turned off during the wait: the remaining results are dropped, so they neither
    // add nor remove devices.
    if (!devices_.state().discoverable) {
      pool->stopListening();
      break;
    }
    onResult(result->device, result->address, result->answer);
  }
}

bool HeartbeatScheduler::isDue(const Device& device, WallTime now) const {
  const PresenceBook& book = devices_.presence();
  const PeerPresence* presence = book.find(device.fingerprint);
  if (!presence) return true;
  if (book.isSilent(device, now)) return true;
  if (!presence->lastHeartbeatAt) return true;
  // With a last heartbeat 60 s ago, a recently announced device waits on (60 < 180) and another
  // one is due (60 >= 30).
  const auto wait = PresenceBook::isRecentlyAnnounced(*presence, now) ? intervalWhenAnnounced : interval;
  return now - *presence->lastHeartbeatAt >= wait;
}

std::shared_ptr<BoundedTaskPool<HeartbeatScheduler::Result>> HeartbeatScheduler::checkConcurrently(
    const std::vector<Device>& devices) {
  // One time for the whole pass: a probe that gets its slot 8 s later is still due again 30 s
  // after this moment, not 38 s.
  const WallTime setUpAt = devices_.clock_();
  std::vector<BoundedTaskPool<Result>::TaskFn> tasks;
  for (const Device& device : devices) {
    tasks.push_back([this, alive = lifetime_.watch(), device, setUpAt] {
      // The pool may start a queued task after the scheduler has gone.
      if (!alive) return endedTask<Result>();
      return [](HeartbeatScheduler* self, Device device, WallTime setUpAt,
                LifetimeGuard::Watch alive) -> QCoro::Task<Result> {
        // Stamped when the probe starts, so a slow pass does not probe it twice.
        self->devices_.book_.entry(device.fingerprint).lastHeartbeatAt = setUpAt;
        auto [address, answer] = co_await self->devices_.checkDevice(device.ip, device.port, device.fingerprint);
        if (!alive) throw std::runtime_error("discovery has ended");
        co_return Result{device, address, answer};
      }(this, device, setUpAt, alive);
    });
  }
  return BoundedTaskPool<Result>::start(devices_.limits_.heartbeatBatch, std::move(tasks));
}

void HeartbeatScheduler::onResult(const Device& device, const QString& address, const std::optional<Device>& answer) {
  PeerPresence& presence = devices_.book_.entry(device.fingerprint);
  if (answer) {
    devices_.addOrUpdateDevice(*answer);
    return;
  }
  const int failures = ++presence.failedHeartbeats;
  const WallTime now = devices_.clock_();
  // A device that keeps announcing itself gets a second chance.
  const int limit = PresenceBook::isRecentlyAnnounced(presence, now) ? 2 : 1;
  // A recently announced device stays after failure 1 (1 < 2) and goes at failure 2. A silent one
  // goes at the first failure, whatever the limit.
  if (failures < limit && !devices_.presence().isSilent(device, now)) return;
  devices_.host_.networkLog().log(NetworkLogChannel::tcp,
                                  QStringLiteral("Removed %1, %2 after %3 failed heartbeat checks")
                                      .arg(peerText(device.alias), address, QString::number(failures)));
  devices_.removeDeviceByIp(address);
}

void HeartbeatScheduler::addUrgentCheck(const QString& fingerprint) {
  // Starts a pass right away, or leaves the device to the retry timer when one is running.
  urgentChecks_.insert(fingerprint);
  schedule();
}

void HeartbeatScheduler::clearUrgentCheck(const QString& fingerprint) {
  urgentChecks_.erase(fingerprint);
  stopUrgentTimerIfIdle();
}

void HeartbeatScheduler::clearUrgentChecks() {
  urgentChecks_.clear();
  urgentTimer_.reset();
}

void HeartbeatScheduler::stopUrgentTimerIfIdle() {
  if (urgentChecks_.empty()) urgentTimer_.reset();
}

void HeartbeatScheduler::armUrgentTimer() {
  // An armed timer is left as it is, so repeated calls do not push the retry back.
  if (urgentTimer_ || !hasUrgentChecks()) return;
  urgentTimer_ = timers_(urgentRetryDelay, false, [this] {
    // Dropped first, since armUrgentTimer does nothing while the handle is set.
    urgentTimer_.reset();
    schedule();
  });
}

bool HeartbeatScheduler::hasUrgentChecks() const {
  if (urgentChecks_.empty()) return false;
  // Busy devices are left out of a pass, so a timer for them alone would fire for nothing. Their
  // mark stays, and a periodic pass takes them up after the transfer.
  const std::set<QString> busy = devices_.host_.busyFingerprints();
  for (const auto& [address, device] : devices_.state().devices) {
    if (urgentChecks_.contains(device.fingerprint) && !busy.contains(device.fingerprint)) return true;
  }
  return false;
}

}  // namespace pelmora
