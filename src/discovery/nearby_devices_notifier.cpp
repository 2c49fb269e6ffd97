/*
 * Keeps the list of nearby devices and decides when an entry is added, changed or dropped. Devices
 * enter or change through addOrUpdateDevice() after a probe was answered, and leave through a
 * failed probe, an exit announcement or long silence, which is judged from the contacts and
 * announcements noted in book_. Each change copies the state, edits the copy and publishes it with
 * setState(). refresh() probes the known devices, one run at a time and not during a heartbeat
 * pass. After a wait, the coroutines consult lifetime_ before touching members, since the notifier
 * may be gone.
 */
#include "discovery/nearby_devices_notifier.h"

#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "discovery/discovery_host.h"
#include "discovery/error_text.h"
#include "discovery/peer_probe.h"
#include "core/network_log/peer_text.h"
#include "discovery/scan_addresses.h"

#include <algorithm>
#include <stdexcept>

namespace pelmora {

namespace {

const Logger log("NearbyDevices");

// Builds a new map and leaves the source untouched, so the live list from state() can be passed in
// directly.
OrderedMap<Device> without(const OrderedMap<Device>& devices, const std::set<QString>& addresses) {
  OrderedMap<Device> copy;
  for (const auto& [address, device] : devices) {
    if (!addresses.contains(address)) copy.insert(address, device);
  }
  return copy;
}

}  // namespace

NearbyDevicesNotifier::NearbyDevicesNotifier(NearbyDevicesDependencies dependencies)
    : host_(dependencies.host),
      probe_(dependencies.probe),
      multicast_(dependencies.multicast),
      clock_(std::move(dependencies.clock)),
      limits_(dependencies.limits),
      heartbeats_(*this, std::move(dependencies.timers)),
      scans_(*this),
      hellos_(*this) {}

NearbyDevicesNotifier::~NearbyDevicesNotifier() = default;

// Works on its arguments instead of members, because syncFavorite() does not wait for it and the
// notifier may be gone before the update finishes. Exceptions end here as a warning, so neither
// kind of caller has to handle them.
QCoro::Task<> NearbyDevicesNotifier::updateFavorite(DiscoveryHost& host, Device device, LifetimeGuard::Watch alive) {
  try {
    co_await host.updateFavoriteDevice(device.fingerprint, device.alias, device.ip, device.port);
  } catch (...) {
    if (alive) log.warning(QStringLiteral("Failed to update paired device"), currentErrorText());
  }
}

// ---------------------------------------------------------------------------------
// The list

void NearbyDevicesNotifier::replaceDevices(OrderedMap<Device> devices) {
  NearbyDevicesState next = state();
  next.devices = std::move(devices);
  setState(std::move(next));
}

// The contact is noted and the urgent check cleared before anything is compared. A device that
// answers unchanged thus stays fresh without a new state being published or the paired-device list
// being written.
void NearbyDevicesNotifier::addOrUpdateDevice(const Device& device) {
  book_.recordContact(device, clock_());
  heartbeats_.clearUrgentCheck(device.fingerprint);

  // Looked up by fingerprint, since the map's key, the address, may be what changed. The entry is
  // copied because replaceDevices() replaces the list while the old address and the fact that it
  // existed are still needed for the log.
  std::optional<std::pair<QString, Device>> existing;
  for (const auto& entry : state().devices) {
    if (entry.second.fingerprint == device.fingerprint) {
      existing = entry;
      break;
    }
  }
  if (existing && existing->second == device) return;

  OrderedMap<Device> devices = state().devices;
  if (existing && existing->first != device.ip) {
    // The same device answers from a new address: one entry, under the new address.
    const QString oldAddress = existing->first;
    book_.forgetAddress(oldAddress);
    devices = without(devices, {oldAddress});
    devices.insert(device.ip, device);
    replaceDevices(std::move(devices));
    syncFavorite(device);
    host_.networkLog().log(NetworkLogChannel::tcp,
                           QStringLiteral("Updated %1, %2 => %3").arg(peerText(device.alias), oldAddress, device.ip));
    return;
  }
  devices.insert(device.ip, device);
  replaceDevices(std::move(devices));
  syncFavorite(device);
  host_.networkLog().log(
      NetworkLogChannel::tcp,
      QStringLiteral("%1 %2, %3")
          .arg(existing ? QStringLiteral("Updated") : QStringLiteral("Discovered"), peerText(device.alias), device.ip));
}

void NearbyDevicesNotifier::syncFavorite(const Device& device) {
  // Not waited for: the paired-device list writes on its own time.
  updateFavorite(host_, device, lifetime_.watch());
}

// True only if an entry was removed. Without an expected fingerprint, whatever is listed at the
// address goes, as after a failed probe; with one, a different device that now holds the address
// stays.
bool NearbyDevicesNotifier::removeDeviceByIp(const QString& ip, const std::optional<QString>& expectedFingerprint) {
  const Device* device = state().devices.find(ip);
  if (!device) return false;
  if (expectedFingerprint && !sameFingerprint(*expectedFingerprint, device->fingerprint)) {
    host_.networkLog().log(NetworkLogChannel::udp,
                           QStringLiteral("Ignored exit announcement from %1 with mismatched fingerprint").arg(ip));
    return false;
  }
  // Copied out because `device` points into the list that replaceDevices() is about to replace.
  const QString fingerprint = device->fingerprint;
  book_.forgetAddress(ip);
  replaceDevices(without(state().devices, {ip}));
  heartbeats_.clearUrgentCheck(fingerprint);
  book_.forget(ip, fingerprint);
  return true;
}

void NearbyDevicesNotifier::clearDevices() {
  book_.clear();
  heartbeats_.clearUrgentChecks();
  replaceDevices({});
}

void NearbyDevicesNotifier::setScanning(bool scanning) {
  NearbyDevicesState next = state();
  next.scanningNow = scanning;
  setState(std::move(next));
}

void NearbyDevicesNotifier::setDiscoverable(bool discoverable) {
  NearbyDevicesState next = state();
  next.discoverable = discoverable;
  setState(std::move(next));
}

void NearbyDevicesNotifier::setSubnetScanRunning(const QString& localAddress, bool running) {
  NearbyDevicesState next = state();
  // Erasing first keeps each address in the list at most once: starting "a" again in {a, b} gives
  // {b, a}, and a single stop then removes it.
  std::erase(next.runningIps, localAddress);
  if (running) next.runningIps.push_back(localAddress);
  setState(std::move(next));
}

// A missing or empty fingerprint matches nothing, so an entry that itself has no fingerprint is
// never returned for it.
std::optional<Device> NearbyDevicesNotifier::deviceByFingerprint(const std::optional<QString>& fingerprint) const {
  if (!fingerprint || fingerprint->isEmpty()) return std::nullopt;
  for (const auto& [address, device] : state().devices) {
    if (sameFingerprint(device.fingerprint, *fingerprint)) return device;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------
// Presence

std::set<QString> NearbyDevicesNotifier::presentFingerprints() const {
  std::set<QString> present;
  for (const auto& [address, device] : state().devices) present.insert(device.fingerprint);
  return present;
}

void NearbyDevicesNotifier::markPresence(const QString& fingerprint, PresenceSource source) {
  book_.recordAnnouncement(fingerprint, source, clock_(), presentFingerprints());
}

void NearbyDevicesNotifier::pruneStaleDevices() {
  // One reading of the clock serves the whole pass, so all devices are judged against the same
  // moment.
  const WallTime now = clock_();
  book_.prune(now, presentFingerprints());
  if (state().devices.empty()) return;
  // Devices the host reports as busy stay listed however long they have been silent.
  const std::set<QString> busy = host_.busyFingerprints();
  std::set<QString> stale;
  for (const auto& [address, device] : state().devices) {
    if (!busy.contains(device.fingerprint) && book_.isSilent(device, now)) stale.insert(address);
  }
  if (stale.empty()) return;
  // The addresses come from the current list, which is replaced only after this loop, so find()
  // succeeds and the reference stays valid. Replacing it once at the end also publishes a single
  // change instead of one for each device.
  for (const QString& address : stale) {
    const QString& fingerprint = state().devices.find(address)->fingerprint;
    book_.forget(address, fingerprint);
    heartbeats_.clearUrgentCheck(fingerprint);
  }
  replaceDevices(without(state().devices, stale));
}

// A lost service does not remove the device: its mDNS sighting is forgotten and an urgent check is
// requested. If the fingerprint matches no entry, address and port must both match, and the listed
// device's fingerprint is then used. With neither a device nor a fingerprint there is nothing to
// do.
void NearbyDevicesNotifier::onMdnsServiceLost(const QString& fingerprint, const QString& ip, int port) {
  std::optional<Device> device = deviceByFingerprint(fingerprint);
  if (!device) {
    for (const auto& [address, candidate] : state().devices) {
      if (address == ip && candidate.port == port) {
        device = candidate;
        break;
      }
    }
  }
  const QString key = device ? device->fingerprint : fingerprint;
  if (key.isEmpty()) return;
  book_.forgetMdnsSighting(key);
  if (device) heartbeats_.addUrgentCheck(device->fingerprint);
}

// ---------------------------------------------------------------------------------
// Refresh

QCoro::Task<> NearbyDevicesNotifier::refresh(bool force) {
  const auto alive = lifetime_.watch();
  // Loops because a wait for the heartbeat pass makes the earlier checks stale: another caller may
  // have started a refresh meanwhile, or discovery may have been switched off.
  while (state().discoverable) {
    if (refresh_) {
      // Joins the run in progress and shares its outcome, exceptions included, whatever `force`
      // says. The local copy keeps the task alive when refresh_ is reset during the wait.
      const SharedTask<> running = refresh_;
      co_await running;
      co_return;
    }
    if (heartbeats_.isPassRunning()) {
      const SharedTask<> pass = heartbeats_.runningPass();
      try {
        co_await pass;
      } catch (...) {
      }
      if (!alive) co_return;
      continue;
    }
    // Counted from the end of the last run, failed runs included, because lastRefreshAt_ is set
    // once the run is over.
    if (!force && lastRefreshAt_ && clock_() - *lastRefreshAt_ < refreshThrottle) co_return;
    const SharedTask<> run(runRefresh());
    refresh_ = run;
    // Held back until the time is noted and refresh_ is cleared. Rethrowing at once would leave
    // the finished run in refresh_, and later calls would join it and get the same failure again.
    std::exception_ptr failure;
    try {
      co_await run;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive) co_return;
    lastRefreshAt_ = clock_();
    if (refresh_ == run) refresh_ = {};
    if (failure) std::rethrow_exception(failure);
    co_return;
  }
}

QCoro::Task<> NearbyDevicesNotifier::runRefresh() {
  const auto alive = lifetime_.watch();
  if (!state().discoverable) co_return;
  // Pruning comes first so that devices already judged silent are not probed.
  pruneStaleDevices();
  const std::set<QString> busy = host_.busyFingerprints();
  std::vector<Device> probes;
  for (const auto& [address, device] : state().devices) {
    if (!busy.contains(device.fingerprint)) probes.push_back(device);
  }
  if (probes.empty()) co_return;
  const auto pool = probeKnownDevices(probes);
  while (const auto result = co_await pool->next()) {
    if (!alive) co_return;
    // Once discovery is off, checkDevice() returns an empty answer without probing. Taken at face
    // value, those answers would remove devices that may well be there, so the loop ends before
    // looking at them.
    if (!state().discoverable) {
      pool->stopListening();
      break;
    }
    if (result->second) {
      addOrUpdateDevice(*result->second);
    } else {
      removeDeviceByIp(result->first);
    }
  }
}

std::shared_ptr<BoundedTaskPool<std::pair<QString, std::optional<Device>>>> NearbyDevicesNotifier::probeKnownDevices(
    const std::vector<Device>& devices) {
  using Result = std::pair<QString, std::optional<Device>>;
  std::vector<BoundedTaskPool<Result>::TaskFn> tasks;
  for (const Device& device : devices) {
    // The pool may start a task long after it was queued, when other probes have finished. Each
    // task therefore carries its own watch and a copy of the device, and leaves `this` alone once
    // the notifier is gone.
    tasks.push_back([this, alive = lifetime_.watch(), device] {
      if (!alive) return endedTask<Result>();
      return checkDevice(device.ip, device.port, device.fingerprint);
    });
  }
  return BoundedTaskPool<Result>::start(limits_.scanConcurrency, std::move(tasks));
}

QCoro::Task<std::pair<QString, std::optional<Device>>> NearbyDevicesNotifier::checkDevice(QString address, int port,
                                                                                         QString fingerprint) {
  const auto alive = lifetime_.watch();
  if (!state().discoverable) co_return std::pair{address, std::optional<Device>()};
  log.fine(QStringLiteral("Checking ") + address);
  // Pinned to the device's own fingerprint: another device that took over the address
  // does not pass for it.
  auto answer = co_await probe_.fetchInfo(false, address, port, fingerprint);
  // The address is returned even without an answer, so that runRefresh() knows which entry to
  // remove.
  if (!alive || !state().discoverable) answer.reset();
  co_return std::pair{address, answer};
}

// ---------------------------------------------------------------------------------
// Multicast

QCoro::Task<bool> NearbyDevicesNotifier::applyMulticastSettings() {
  const auto alive = lifetime_.watch();
  // Dropped first, so that the listener joins the interfaces present now and not a list up to five
  // seconds old.
  multicast_.invalidateInterfaceCache();
  if (state().discoverable && host_.settings().multicastScan) {
    co_await multicast_.startListener();
    if (!alive) co_return false;
    if (host_.runningServer()) {
      // The known devices are refreshed before the announcement goes out. The announcement is
      // forced, so an earlier one cannot hold it back, and is not waited for, since
      // sendAnnouncement() logs its own failures. The value returned tells whether multicast is
      // switched on, not whether the listener could bind.
      co_await refresh(false);
      if (!alive) co_return true;
      multicast_.sendAnnouncement(false, true);
    }
    co_return true;
  }
  co_await multicast_.stopListener();
  co_return false;
}

void NearbyDevicesNotifier::announce(bool force, bool burst) {
  if (!state().discoverable) return;
  // The arguments are in the opposite order to this method's: burst first, then force.
  multicast_.sendAnnouncement(burst, force);
}

// Does not ask whether the device is discoverable, so the farewell can follow after discovery was
// switched off. It is awaited, so the datagram has been handed to the socket, or the failure
// logged, when this returns.
QCoro::Task<> NearbyDevicesNotifier::announceExit() { co_await multicast_.sendAnnouncement(false, false, true); }

// ---------------------------------------------------------------------------------
// Probes

QCoro::Task<std::optional<Device>> NearbyDevicesNotifier::requestDeviceInfo(QString address, int port,
                                                                            std::optional<QString> expectedFingerprint) {
  const auto alive = lifetime_.watch();
  if (!state().discoverable) co_return std::nullopt;
  log.fine(QStringLiteral("Requesting ") + address);
  auto device = co_await probe_.fetchInfo(false, address, port, expectedFingerprint);
  if (!alive) co_return std::nullopt;
  // Here the paired-device update is waited for. The notifier may go away during that wait and the
  // device is returned all the same, so callers check their own watch before they touch members.
  if (device && state().discoverable) co_await updateFavorite(host_, *device, alive);
  co_return device;
}

QCoro::Task<std::optional<Device>> NearbyDevicesNotifier::helloEndpoint(QString ip, int port,
                                                                        std::optional<QString> expectedFingerprint) {
  return hellos_.hello(std::move(ip), port, std::move(expectedFingerprint));
}

QCoro::Task<> NearbyDevicesNotifier::probeAnnouncer(QString address, int port, std::optional<QString> fingerprint) {
  const auto alive = lifetime_.watch();
  if (!state().discoverable) co_return;
  // An entry with the same address and port needs no probe unless the announcer claims another
  // fingerprint. A device listed on port 5000 that is announced on 5001 is probed again.
  if (const Device* known = state().devices.find(address); known && known->port == port) {
    if (!fingerprint || sameFingerprint(known->fingerprint, *fingerprint)) co_return;
  }
  const auto device = co_await requestDeviceInfo(address, port, fingerprint);
  if (alive && device && state().discoverable) addOrUpdateDevice(*device);
}

QCoro::Task<bool> NearbyDevicesNotifier::verifyDevice(Device device) {
  const auto alive = lifetime_.watch();
  // Pinned to the device's fingerprint, so another device at the same address counts as no answer
  // and the entry is removed. If the notifier is gone after the wait, the result is still reported
  // but the list is left alone.
  const auto answer = co_await requestDeviceInfo(device.ip, device.port, device.fingerprint);
  if (!alive) co_return bool(answer);
  if (!answer) {
    removeDeviceByIp(device.ip);
    co_return false;
  }
  addOrUpdateDevice(*answer);
  co_return true;
}

}  // namespace pelmora
