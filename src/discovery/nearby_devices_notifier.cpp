#include "discovery/nearby_devices_notifier.h"

#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "discovery/discovery_host.h"
#include "discovery/error_text.h"
#include "discovery/peer_probe.h"
#include "discovery/peer_text.h"
#include "discovery/scan_addresses.h"

#include <algorithm>
#include <stdexcept>

namespace pelmora {

namespace {

const Logger log("NearbyDevices");

QString endpointKey(const QString& address, int port) { return address + QLatin1Char(':') + QString::number(port); }

bool sameFingerprint(const QString& a, const QString& b) { return a.toLower() == b.toLower(); }

bool contains(const std::vector<QString>& list, const QString& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

OrderedMap<Device> without(const OrderedMap<Device>& devices, const std::set<QString>& addresses) {
  OrderedMap<Device> copy;
  for (const auto& [address, device] : devices) {
    if (!addresses.contains(address)) copy.insert(address, device);
  }
  return copy;
}

// What a pool task of a notifier that has gone answers: a failure, which the pool drops.
template <class T>
QCoro::Task<T> ended() {
  throw std::runtime_error("discovery has ended");
  co_return T{};
}

std::optional<WallTime> later(const std::optional<WallTime>& a, const std::optional<WallTime>& b) {
  if (a && b) return std::max(*a, *b);
  return a ? a : b;
}

}  // namespace

NearbyDevicesNotifier::NearbyDevicesNotifier(DiscoveryHost& host, PeerProbe& probe, MulticastService& multicast,
                                             WallClock clock, ProbeLimits limits, DiscoveryTimers timers)
    : host_(host),
      probe_(probe),
      multicast_(multicast),
      clock_(std::move(clock)),
      limits_(limits),
      timers_(std::move(timers)) {
  startHeartbeatTimer();
}

NearbyDevicesNotifier::~NearbyDevicesNotifier() {
  *alive_ = false;
  heartbeatTimer_.reset();
  urgentTimer_.reset();
  for (auto& [address, pool] : subnetScans_) pool->cancel();
  subnetScans_.clear();
}

// ---------------------------------------------------------------------------------
// The list

PeerPresence& NearbyDevicesNotifier::presenceFor(const QString& fingerprint) {
  return presenceByFingerprint_[fingerprint];
}

const PeerPresence* NearbyDevicesNotifier::presenceOf(const QString& fingerprint) const {
  const auto found = presenceByFingerprint_.find(fingerprint);
  return found == presenceByFingerprint_.end() ? nullptr : &found->second;
}

void NearbyDevicesNotifier::replaceDevices(OrderedMap<Device> devices) {
  NearbyDevicesState next = state();
  next.devices = std::move(devices);
  setState(std::move(next));
}

void NearbyDevicesNotifier::addOrUpdateDevice(const Device& device) {
  const WallTime now = clock_();
  lastSeenByIp_[device.ip] = now;
  PeerPresence& presence = presenceFor(device.fingerprint);
  presence.lastSeenAt = now;
  presence.lastHeartbeatAt = now;
  presence.failedHeartbeats = 0;
  clearUrgentCheck(device.fingerprint);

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
    lastSeenByIp_.erase(oldAddress);
    devices = without(devices, {oldAddress});
    devices.insert(device.ip, device);
    replaceDevices(std::move(devices));
    syncFavorite(device);
    host_.networkLog().log(
        QStringLiteral("[TCP] Updated %1, %2 => %3").arg(peerText(device.alias), oldAddress, device.ip));
    return;
  }
  devices.insert(device.ip, device);
  replaceDevices(std::move(devices));
  syncFavorite(device);
  host_.networkLog().log(QStringLiteral("[TCP] %1 %2, %3")
                             .arg(existing ? QStringLiteral("Updated") : QStringLiteral("Discovered"),
                                  peerText(device.alias), device.ip));
}

void NearbyDevicesNotifier::syncFavorite(const Device& device) {
  // Not waited for: the paired-device list writes on its own time.
  [](DiscoveryHost& host, Device device, std::shared_ptr<bool> alive) -> QCoro::Task<> {
    try {
      co_await host.updateFavoriteDevice(device.fingerprint, device.alias, device.ip, device.port);
    } catch (...) {
      if (*alive) log.warning(QStringLiteral("Failed to update paired device"), currentErrorText());
    }
  }(host_, device, alive_);
}

bool NearbyDevicesNotifier::removeDeviceByIp(const QString& ip, const std::optional<QString>& expectedFingerprint) {
  const Device* device = state().devices.find(ip);
  if (!device) return false;
  if (expectedFingerprint && !sameFingerprint(*expectedFingerprint, device->fingerprint)) {
    host_.networkLog().log(
        QStringLiteral("[UDP] Ignored exit announcement from %1 with mismatched fingerprint").arg(ip));
    return false;
  }
  const QString fingerprint = device->fingerprint;
  lastSeenByIp_.erase(ip);
  replaceDevices(without(state().devices, {ip}));
  clearUrgentCheck(fingerprint);
  presenceByFingerprint_.erase(fingerprint);
  return true;
}

void NearbyDevicesNotifier::clearDevices() {
  lastSeenByIp_.clear();
  presenceByFingerprint_.clear();
  urgentChecks_.clear();
  urgentTimer_.reset();
  replaceDevices({});
}

void NearbyDevicesNotifier::setScanning(bool scanning) {
  NearbyDevicesState next = state();
  next.scanningNow = scanning;
  setState(std::move(next));
}

std::optional<Device> NearbyDevicesNotifier::deviceByFingerprint(const std::optional<QString>& fingerprint) const {
  if (!fingerprint || fingerprint->isEmpty()) return std::nullopt;
  for (const auto& [address, device] : state().devices) {
    if (sameFingerprint(device.fingerprint, *fingerprint)) return device;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------
// Presence

std::optional<WallTime> NearbyDevicesNotifier::lastAnnouncement(const PeerPresence& presence) const {
  return later(presence.lastUdpAnnounceAt, presence.lastMdnsSeenAt);
}

bool NearbyDevicesNotifier::isRecentlyAnnounced(const PeerPresence& presence, WallTime now) const {
  const auto last = lastAnnouncement(presence);
  return last && now - *last <= announcementWindow;
}

std::optional<WallTime> NearbyDevicesNotifier::lastEvidenceOfLife(const Device& device, WallTime now) const {
  const PeerPresence* presence = presenceOf(device.fingerprint);
  std::optional<WallTime> tcp;
  if (const auto seen = lastSeenByIp_.find(device.ip); seen != lastSeenByIp_.end()) {
    tcp = seen->second;
  } else if (presence) {
    tcp = presence->lastSeenAt;
  }
  std::optional<WallTime> announced;
  if (presence && isRecentlyAnnounced(*presence, now)) announced = lastAnnouncement(*presence);
  return later(tcp, announced);
}

bool NearbyDevicesNotifier::isSilent(const Device& device, WallTime now) const {
  const auto evidence = lastEvidenceOfLife(device, now);
  return !evidence || now - *evidence > silenceLimit;
}

std::set<QString> NearbyDevicesNotifier::busyFingerprints() const { return host_.busyFingerprints(); }

void NearbyDevicesNotifier::markPresence(const QString& fingerprint, PresenceSource source) {
  if (fingerprint.isEmpty()) return;
  const WallTime now = clock_();
  maybePrunePresence(now);
  PeerPresence& presence = presenceFor(fingerprint);
  if (source == PresenceSource::mdns) {
    presence.lastMdnsSeenAt = now;
  } else {
    presence.lastUdpAnnounceAt = now;
  }
}

void NearbyDevicesNotifier::maybePrunePresence(WallTime now) {
  if (lastPresencePruneAt_ && now - *lastPresencePruneAt_ < presencePruneInterval) return;
  lastPresencePruneAt_ = now;
  prunePresence(now);
}

void NearbyDevicesNotifier::prunePresence(WallTime now) {
  std::set<QString> present;
  for (const auto& [address, device] : state().devices) present.insert(device.fingerprint);
  std::erase_if(presenceByFingerprint_, [&](const auto& entry) {
    if (present.contains(entry.first)) return false;
    const auto last = lastAnnouncement(entry.second);
    return !last || now - *last > announcementWindow;
  });
}

void NearbyDevicesNotifier::pruneStaleDevices() {
  const WallTime now = clock_();
  prunePresence(now);
  if (state().devices.empty()) return;
  const std::set<QString> busy = busyFingerprints();
  std::set<QString> stale;
  for (const auto& [address, device] : state().devices) {
    if (!busy.contains(device.fingerprint) && isSilent(device, now)) stale.insert(address);
  }
  if (stale.empty()) return;
  for (const QString& address : stale) {
    lastSeenByIp_.erase(address);
    const QString& fingerprint = state().devices.find(address)->fingerprint;
    presenceByFingerprint_.erase(fingerprint);
    urgentChecks_.erase(fingerprint);
  }
  stopUrgentTimerIfIdle();
  replaceDevices(without(state().devices, stale));
}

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
  if (auto found = presenceByFingerprint_.find(key); found != presenceByFingerprint_.end()) {
    found->second.lastMdnsSeenAt.reset();
  }
  if (!device) return;
  urgentChecks_.insert(device->fingerprint);
  scheduleHeartbeat();
}

void NearbyDevicesNotifier::clearUrgentCheck(const QString& fingerprint) {
  urgentChecks_.erase(fingerprint);
  stopUrgentTimerIfIdle();
}

void NearbyDevicesNotifier::stopUrgentTimerIfIdle() {
  if (urgentChecks_.empty()) urgentTimer_.reset();
}

// ---------------------------------------------------------------------------------
// Heartbeats

void NearbyDevicesNotifier::startHeartbeatTimer() {
  heartbeatTimer_ = timers_(heartbeatPeriod, true, [this] { scheduleHeartbeat(); });
}

void NearbyDevicesNotifier::scheduleHeartbeat() {
  if (heartbeatPass_) {
    armUrgentTimer();
    return;
  }
  const SharedTask<> pass(runHeartbeatPass());
  heartbeatPass_ = pass;
  [](NearbyDevicesNotifier* self, SharedTask<> pass, std::shared_ptr<bool> alive) -> QCoro::Task<> {
    try {
      co_await pass;
    } catch (...) {
      if (*alive) log.warning(QStringLiteral("Heartbeat pass failed"), currentErrorText());
    }
    if (!*alive) co_return;
    if (self->heartbeatPass_ == pass) self->heartbeatPass_ = {};
    self->armUrgentTimer();
  }(this, pass, alive_);
}

QCoro::Task<> NearbyDevicesNotifier::runHeartbeatPass() {
  const auto alive = alive_;
  if (!state().discoverable || state().scanningNow || refresh_ || !host_.runningServer()) co_return;
  pruneStaleDevices();
  if (state().devices.empty()) co_return;

  const WallTime now = clock_();
  const std::set<QString> busy = busyFingerprints();
  std::vector<Device> candidates;
  for (const auto& [address, device] : state().devices) {
    if (!busy.contains(device.fingerprint)) candidates.push_back(device);
  }
  const std::size_t batch = std::size_t(limits_.heartbeatBatch);
  std::vector<Device> probes;
  std::set<QString> urgentFingerprints;
  for (const Device& device : candidates) {
    if (probes.size() == batch) break;
    if (urgentChecks_.contains(device.fingerprint)) {
      probes.push_back(device);
      urgentFingerprints.insert(device.fingerprint);
    }
  }
  for (const Device& device : candidates) {
    if (probes.size() == batch) break;
    if (!urgentFingerprints.contains(device.fingerprint) && isHeartbeatDue(device, now)) probes.push_back(device);
  }
  if (probes.empty()) co_return;

  const auto pool = checkDevicesConcurrently(probes);
  while (const auto result = co_await pool->next()) {
    if (!*alive) co_return;
    if (!state().discoverable) {
      pool->stopListening();
      break;
    }
    onHeartbeatResult(result->device, result->address, result->answer);
  }
}

bool NearbyDevicesNotifier::isHeartbeatDue(const Device& device, WallTime now) const {
  const PeerPresence* presence = presenceOf(device.fingerprint);
  if (!presence) return true;
  if (isSilent(device, now)) return true;
  if (!presence->lastHeartbeatAt) return true;
  const auto interval = isRecentlyAnnounced(*presence, now) ? heartbeatIntervalWhenAnnounced : heartbeatInterval;
  return now - *presence->lastHeartbeatAt >= interval;
}

std::shared_ptr<BoundedTaskPool<NearbyDevicesNotifier::HeartbeatResult>>
NearbyDevicesNotifier::checkDevicesConcurrently(const std::vector<Device>& devices) {
  const WallTime setUpAt = clock_();
  std::vector<BoundedTaskPool<HeartbeatResult>::TaskFn> tasks;
  for (const Device& device : devices) {
    tasks.push_back([this, alive = alive_, device, setUpAt] {
      if (!*alive) return ended<HeartbeatResult>();
      return [](NearbyDevicesNotifier* self, Device device, WallTime setUpAt,
                std::shared_ptr<bool> alive) -> QCoro::Task<HeartbeatResult> {
        // Stamped when the probe starts, so a slow pass does not probe it twice.
        self->presenceFor(device.fingerprint).lastHeartbeatAt = setUpAt;
        auto [address, answer] = co_await self->checkDevice(device.ip, device.port, device.fingerprint);
        if (!*alive) throw std::runtime_error("discovery has ended");
        co_return HeartbeatResult{device, address, answer};
      }(this, device, setUpAt, alive_);
    });
  }
  return BoundedTaskPool<HeartbeatResult>::start(limits_.heartbeatBatch, std::move(tasks));
}

void NearbyDevicesNotifier::onHeartbeatResult(const Device& device, const QString& address,
                                              const std::optional<Device>& answer) {
  PeerPresence& presence = presenceFor(device.fingerprint);
  if (answer) {
    addOrUpdateDevice(*answer);
    return;
  }
  const int failures = ++presence.failedHeartbeats;
  const WallTime now = clock_();
  // A device that keeps announcing itself gets a second chance.
  const int limit = isRecentlyAnnounced(presence, now) ? 2 : 1;
  if (failures < limit && !isSilent(device, now)) return;
  host_.networkLog().log(QStringLiteral("[TCP] Removed %1, %2 after %3 failed heartbeat checks")
                             .arg(peerText(device.alias), address, QString::number(failures)));
  removeDeviceByIp(address);
}

void NearbyDevicesNotifier::armUrgentTimer() {
  if (urgentTimer_ || !hasUrgentChecks()) return;
  urgentTimer_ = timers_(urgentRetryDelay, false, [this] {
    urgentTimer_.reset();
    scheduleHeartbeat();
  });
}

bool NearbyDevicesNotifier::hasUrgentChecks() const {
  if (urgentChecks_.empty()) return false;
  const std::set<QString> busy = busyFingerprints();
  for (const auto& [address, device] : state().devices) {
    if (urgentChecks_.contains(device.fingerprint) && !busy.contains(device.fingerprint)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------
// Refresh

QCoro::Task<> NearbyDevicesNotifier::refresh(bool force) {
  const auto alive = alive_;
  while (state().discoverable) {
    if (refresh_) {
      const SharedTask<> running = refresh_;
      co_await running;
      co_return;
    }
    if (heartbeatPass_) {
      const SharedTask<> pass = heartbeatPass_;
      try {
        co_await pass;
      } catch (...) {
      }
      if (!*alive) co_return;
      continue;
    }
    if (!force && lastRefreshAt_ && clock_() - *lastRefreshAt_ < refreshThrottle) co_return;
    const SharedTask<> run(runRefresh());
    refresh_ = run;
    std::exception_ptr failure;
    try {
      co_await run;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!*alive) co_return;
    lastRefreshAt_ = clock_();
    if (refresh_ == run) refresh_ = {};
    if (failure) std::rethrow_exception(failure);
    co_return;
  }
}

QCoro::Task<> NearbyDevicesNotifier::runRefresh() {
  const auto alive = alive_;
  if (!state().discoverable) co_return;
  pruneStaleDevices();
  const std::set<QString> busy = busyFingerprints();
  std::vector<Device> probes;
  for (const auto& [address, device] : state().devices) {
    if (!busy.contains(device.fingerprint)) probes.push_back(device);
  }
  if (probes.empty()) co_return;
  const auto pool = probeKnownDevices(probes);
  while (const auto result = co_await pool->next()) {
    if (!*alive) co_return;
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
    tasks.push_back([this, alive = alive_, device] {
      if (!*alive) return ended<Result>();
      return checkDevice(device.ip, device.port, device.fingerprint);
    });
  }
  return BoundedTaskPool<Result>::start(limits_.scanConcurrency, std::move(tasks));
}

QCoro::Task<std::pair<QString, std::optional<Device>>> NearbyDevicesNotifier::checkDevice(QString address, int port,
                                                                                         QString fingerprint) {
  const auto alive = alive_;
  if (!state().discoverable) co_return std::pair{address, std::optional<Device>()};
  log.fine(QStringLiteral("Checking ") + address);
  // Pinned to the device's own fingerprint: another device that took over the address
  // does not pass for it.
  auto answer = co_await probe_.fetchInfo(false, address, port, fingerprint);
  if (!*alive || !state().discoverable) answer.reset();
  co_return std::pair{address, answer};
}

// ---------------------------------------------------------------------------------
// Multicast

QCoro::Task<bool> NearbyDevicesNotifier::applyMulticastSettings() {
  const auto alive = alive_;
  multicast_.invalidateInterfaceCache();
  if (state().discoverable && host_.settings().multicastScan) {
    co_await multicast_.startListener();
    if (!*alive) co_return false;
    if (host_.runningServer()) {
      co_await refresh(false);
      if (!*alive) co_return true;
      multicast_.sendAnnouncement(false, true);
    }
    co_return true;
  }
  co_await multicast_.stopListener();
  co_return false;
}

void NearbyDevicesNotifier::announce(bool force, bool burst) {
  if (!state().discoverable) return;
  multicast_.sendAnnouncement(burst, force);
}

QCoro::Task<> NearbyDevicesNotifier::announceExit() { co_await multicast_.sendAnnouncement(false, false, true); }

// ---------------------------------------------------------------------------------
// Probes and scans

QCoro::Task<int> NearbyDevicesNotifier::addAnswers(std::shared_ptr<BoundedTaskPool<std::optional<Device>>> pool) {
  const auto alive = alive_;
  int added = 0;
  while (const auto result = co_await pool->next()) {
    if (!*alive) co_return added;
    if (!state().discoverable) {
      pool->stopListening();
      break;
    }
    if (*result) {
      addOrUpdateDevice(**result);
      ++added;
    }
  }
  co_return added;
}

QCoro::Task<> NearbyDevicesNotifier::verifyFavorites(std::vector<FavoriteDevice> favorites) {
  if (!state().discoverable) co_return;
  std::vector<FavoriteDevice> candidates;
  std::set<QString> addresses;
  for (const FavoriteDevice& favorite : favorites) {
    // One probe per address: the first paired device there.
    if (!addresses.insert(favorite.ip).second) continue;
    if (!state().devices.contains(favorite.ip)) candidates.push_back(favorite);
  }
  if (candidates.empty()) co_return;
  co_await addAnswers(probeFavoriteEndpoints(candidates));
}

std::shared_ptr<BoundedTaskPool<std::optional<Device>>> NearbyDevicesNotifier::probeFavoriteEndpoints(
    const std::vector<FavoriteDevice>& favorites) {
  std::vector<BoundedTaskPool<std::optional<Device>>::TaskFn> tasks;
  for (const FavoriteDevice& favorite : favorites) {
    tasks.push_back([this, alive = alive_, favorite] {
      if (!*alive) return ended<std::optional<Device>>();
      return requestDeviceInfo(favorite.ip, favorite.port, favorite.fingerprint);
    });
  }
  return BoundedTaskPool<std::optional<Device>>::start(limits_.scanConcurrency, std::move(tasks));
}

QCoro::Task<bool> NearbyDevicesNotifier::scanIpRange(std::vector<QString> pairedAddresses, int port,
                                                     QString rangeText) {
  if (!state().discoverable) co_return false;
  const std::vector<quint32> range = parseScanIpRange(rangeText);
  if (range.size() != 2) co_return false;

  // Addresses are made as the pool asks for them: a range is never held in memory.
  struct Cursor {
    quint64 next;
    quint64 end;
  };
  const auto cursor = std::make_shared<Cursor>(Cursor{range[0], range[1]});
  AddressSource candidates = [this, alive = alive_, cursor, pairedAddresses]() -> std::optional<QString> {
    while (*alive && cursor->next <= cursor->end) {
      const QString address = formatIPv4(quint32(cursor->next++));
      if (isHostOctet(address) && !contains(pairedAddresses, address) && !state().devices.contains(address)) {
        return address;
      }
    }
    return std::nullopt;
  };
  const auto first = candidates();
  if (!first) co_return false;
  AddressSource addresses = [first = std::make_shared<std::optional<QString>>(first), candidates]() mutable {
    if (*first) return std::exchange(*first, std::nullopt);
    return candidates();
  };
  co_await addAnswers(probeAddresses(std::move(addresses), port, limits_.scanConcurrency));
  co_return true;
}

std::shared_ptr<BoundedTaskPool<std::optional<Device>>> NearbyDevicesNotifier::probeAddresses(AddressSource addresses,
                                                                                               int port,
                                                                                               int poolSize) {
  using Pool = BoundedTaskPool<std::optional<Device>>;
  return Pool::start(poolSize, [this, alive = alive_, addresses, port]() -> std::optional<Pool::TaskFn> {
    const auto address = *alive ? addresses() : std::nullopt;
    if (!address) return std::nullopt;
    return Pool::TaskFn([this, alive, address = *address, port] {
      if (!*alive) return ended<std::optional<Device>>();
      return requestDeviceInfo(address, port);
    });
  });
}

QCoro::Task<> NearbyDevicesNotifier::scanSubnet(std::vector<QString> pairedAddresses, QString localAddress, int port,
                                                std::optional<int> poolSize) {
  const auto alive = alive_;
  if (!state().discoverable || contains(state().runningIps, localAddress)) co_return;
  NearbyDevicesState running = state();
  running.runningIps.push_back(localAddress);
  setState(std::move(running));

  std::exception_ptr failure;
  try {
    co_await addAnswers(sweepSubnet(localAddress, port, pairedAddresses, poolSize));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  NearbyDevicesState done = state();
  std::erase(done.runningIps, localAddress);
  setState(std::move(done));
  if (failure) std::rethrow_exception(failure);
}

std::shared_ptr<BoundedTaskPool<std::optional<Device>>> NearbyDevicesNotifier::sweepSubnet(
    const QString& localAddress, int port, const std::vector<QString>& pairedAddresses, std::optional<int> poolSize) {
  using Pool = BoundedTaskPool<std::optional<Device>>;
  const auto local = ipv4ToInt(localAddress);
  if (!local) throw std::invalid_argument("Not an IPv4 address: " + localAddress.toStdString());
  const quint32 base = *local & ~quint32(255);
  std::vector<QString> candidates;
  for (int host = 1; host <= hostNumbersPerSubnet; ++host) {
    const QString address = formatIPv4(base | quint32(host));
    if (address == localAddress || contains(pairedAddresses, address) || state().devices.contains(address)) continue;
    candidates.push_back(address);
  }
  // Nothing left to probe: ask our own server, which answers that it is us.
  if (candidates.empty()) candidates.push_back(localAddress);

  if (const auto previous = subnetScans_.find(localAddress); previous != subnetScans_.end()) previous->second->cancel();
  std::vector<Pool::TaskFn> tasks;
  for (const QString& address : candidates) {
    tasks.push_back([this, alive = alive_, address, port] {
      if (!*alive) return ended<std::optional<Device>>();
      return [](NearbyDevicesNotifier* self, QString address, int port) -> QCoro::Task<std::optional<Device>> {
        // Found meanwhile by another channel: no need to ask.
        if (self->state().devices.contains(address)) co_return std::nullopt;
        co_return co_await self->requestDeviceInfo(address, port);
      }(this, address, port);
    });
  }
  auto pool = Pool::start(poolSize.value_or(limits_.scanConcurrency), std::move(tasks));
  subnetScans_[localAddress] = pool;
  return pool;
}

QCoro::Task<std::optional<Device>> NearbyDevicesNotifier::requestDeviceInfo(QString address, int port,
                                                                            std::optional<QString> expectedFingerprint) {
  const auto alive = alive_;
  if (!state().discoverable) co_return std::nullopt;
  log.fine(QStringLiteral("Requesting ") + address);
  auto device = co_await probe_.fetchInfo(false, address, port, expectedFingerprint);
  if (!*alive) co_return std::nullopt;
  if (device && state().discoverable) {
    try {
      co_await host_.updateFavoriteDevice(device->fingerprint, device->alias, device->ip, device->port);
    } catch (...) {
      if (*alive) log.warning(QStringLiteral("Failed to update paired device"), currentErrorText());
    }
  }
  co_return device;
}

std::optional<Device> NearbyDevicesNotifier::checkCachedFingerprint(const std::optional<Device>& device,
                                                                    const std::optional<QString>& expected) {
  if (!device || !expected) return device;
  if (sameFingerprint(device->fingerprint, *expected)) return device;
  host_.networkLog().log(QStringLiteral("[TCP] Ignored cached device fingerprint mismatch from %1: expected %2, got %3")
                             .arg(device->ip, peerText(*expected), peerText(device->fingerprint)));
  return std::nullopt;
}

QCoro::Task<std::optional<Device>> NearbyDevicesNotifier::helloEndpoint(QString ip, int port,
                                                                        std::optional<QString> expectedFingerprint) {
  const auto alive = alive_;
  if (!state().discoverable) co_return std::nullopt;
  const QString key = endpointKey(ip, port);
  const auto deviceAt = [this, &ip]() -> std::optional<Device> {
    if (const Device* device = state().devices.find(ip)) return *device;
    return std::nullopt;
  };

  if (const auto pending = pendingHellos_.find(key); pending != pendingHellos_.end()) {
    const auto hello = pending->second;
    try {
      co_await hello;
    } catch (...) {
    }
    if (!*alive) co_return std::nullopt;
    co_return checkCachedFingerprint(deviceAt(), expectedFingerprint);
  }
  if (const auto known = deviceAt(); known && known->port == port) {
    const auto asked = lastHelloAt_.find(key);
    if (asked != lastHelloAt_.end() && clock_() - asked->second < helloReuse) {
      co_return checkCachedFingerprint(known, expectedFingerprint);
    }
  }

  if (hellosInFlight_ >= maxHellosInFlight || !helloLimiter_.tryAcquire(ip)) {
    log.fine(QStringLiteral("Skipped /HELLO to %1: too many").arg(key));
    co_return std::nullopt;
  }
  const WallTime now = clock_();
  // Entries only count for helloReuse; older ones are dropped as new ones come.
  if (!lastHelloPruneAt_ || now - *lastHelloPruneAt_ >= helloReuse) {
    std::erase_if(lastHelloAt_, [&](const auto& entry) { return now - entry.second >= helloReuse; });
    lastHelloPruneAt_ = now;
  }
  ++hellosInFlight_;
  const SharedTask<std::optional<Device>> hello(sendHello(ip, port, expectedFingerprint));
  lastHelloAt_[key] = now;
  if (!hello.isDone()) pendingHellos_[key] = hello;
  std::optional<Device> result;
  try {
    result = co_await hello;
  } catch (...) {
  }
  if (!*alive) co_return std::nullopt;
  --hellosInFlight_;
  if (const auto pending = pendingHellos_.find(key); pending != pendingHellos_.end() && pending->second == hello) {
    pendingHellos_.erase(pending);
  }
  co_return result;
}

QCoro::Task<std::optional<Device>> NearbyDevicesNotifier::sendHello(QString address, int port,
                                                                    std::optional<QString> expectedFingerprint) {
  const auto alive = alive_;
  if (!state().discoverable) co_return std::nullopt;
  log.fine(QStringLiteral("Sending /HELLO to ") + address);
  auto device = co_await probe_.postHello(expectedFingerprint, address, port);
  if (!*alive) co_return std::nullopt;
  if (device && state().discoverable) {
    addOrUpdateDevice(*device);
    try {
      co_await host_.updateFavoriteDevice(device->fingerprint, device->alias, device->ip, device->port);
    } catch (...) {
      if (*alive) log.warning(QStringLiteral("Failed to update paired device"), currentErrorText());
    }
  }
  co_return device;
}

QCoro::Task<> NearbyDevicesNotifier::probeAnnouncer(QString address, int port, std::optional<QString> fingerprint) {
  const auto alive = alive_;
  if (!state().discoverable) co_return;
  if (const Device* known = state().devices.find(address); known && known->port == port) {
    if (!fingerprint || sameFingerprint(known->fingerprint, *fingerprint)) co_return;
  }
  const auto device = co_await requestDeviceInfo(address, port, fingerprint);
  if (*alive && device && state().discoverable) addOrUpdateDevice(*device);
}

QCoro::Task<bool> NearbyDevicesNotifier::verifyDevice(Device device) {
  const auto alive = alive_;
  const auto answer = co_await requestDeviceInfo(device.ip, device.port, device.fingerprint);
  if (!*alive) co_return bool(answer);
  if (!answer) {
    removeDeviceByIp(device.ip);
    co_return false;
  }
  addOrUpdateDevice(*answer);
  co_return true;
}

}  // namespace pelmora
