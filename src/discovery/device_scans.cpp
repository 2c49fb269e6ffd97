/*
 * Probes addresses for devices and adds those that answer to the nearby list. Each kind of sweep
 * first drops the addresses that are paired, known or repeated, as its case requires, then hands
 * the rest to a task pool whose results `addAnswers` reads until the pool closes. Pools and
 * coroutines can outlive this object, so their closures carry a lifetime watch and test it before
 * they touch a member.
 */
#include "discovery/device_scans.h"

#include "discovery/nearby_devices_notifier.h"
#include "discovery/scan_addresses.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace pelmora {

namespace {

bool contains(const std::vector<QString>& list, const QString& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

DeviceScans::RunningSweeps::~RunningSweeps() {
  for (auto& [address, pool] : byLocalAddress) pool->cancel();
}

// Reads the pool to its end and returns how many probes brought a device; an empty answer is
// skipped. The watch is tested after each wait, before any member is used, and switching
// discoverability off ends the reading with the count so far.
QCoro::Task<int> DeviceScans::addAnswers(std::shared_ptr<Pool> pool) {
  const auto alive = lifetime_.watch();
  int added = 0;
  while (const auto result = co_await pool->next()) {
    if (!alive) co_return added;
    if (!devices_.state().discoverable) {
      pool->stopListening();
      break;
    }
    if (*result) {
      devices_.addOrUpdateDevice(**result);
      ++added;
    }
  }
  co_return added;
}

QCoro::Task<> DeviceScans::verifyFavorites(std::vector<FavoriteDevice> favorites) {
  if (!devices_.state().discoverable) co_return;
  std::vector<FavoriteDevice> candidates;
  std::set<QString> addresses;
  for (const FavoriteDevice& favorite : favorites) {
    // One probe per address: the first paired device there.
    if (!addresses.insert(favorite.ip).second) continue;
    if (!devices_.state().devices.contains(favorite.ip)) candidates.push_back(favorite);
  }
  // A pool started without tasks never closes, so waiting on one here would not end.
  if (candidates.empty()) co_return;
  co_await addAnswers(probeFavoriteEndpoints(candidates));
}

std::shared_ptr<DeviceScans::Pool> DeviceScans::probeFavoriteEndpoints(const std::vector<FavoriteDevice>& favorites) {
  std::vector<Pool::TaskFn> tasks;
  for (const FavoriteDevice& favorite : favorites) {
    // A queued probe may get its turn after the scans have gone; it then fails through `endedTask`
    // instead of using `this`.
    tasks.push_back([this, alive = lifetime_.watch(), favorite] {
      if (!alive) return endedTask<std::optional<Device>>();
      return devices_.requestDeviceInfo(favorite.ip, favorite.port, favorite.fingerprint);
    });
  }
  return Pool::start(devices_.limits().scanConcurrency, std::move(tasks));
}

// True means that the range was probed, even if nothing answered. False lets the caller fall back
// to another sweep: the text did not give two bounds, or the filters left no address.
QCoro::Task<bool> DeviceScans::scanIpRange(std::vector<QString> pairedAddresses, int port, QString rangeText) {
  if (!devices_.state().discoverable) co_return false;
  const std::vector<quint32> range = parseScanIpRange(rangeText);
  if (range.size() != 2) co_return false;

  // Addresses are made as the pool asks for them: a range is never held in memory.
  struct Cursor {
    quint64 next;
    quint64 end;
  };
  const auto cursor = std::make_shared<Cursor>(Cursor{range[0], range[1]});
  AddressSource candidates = [this, alive = lifetime_.watch(), cursor, pairedAddresses]() -> std::optional<QString> {
    while (alive && cursor->next <= cursor->end) {
      const QString address = formatIPv4(quint32(cursor->next++));
      if (isHostOctet(address) && !contains(pairedAddresses, address) &&
          !devices_.state().devices.contains(address)) {
        return address;
      }
    }
    return std::nullopt;
  };
  // Takes one address ahead to learn whether there is any before a pool is started. The cursor is
  // shared by copies of the closure, so later calls go on from there: if the first address of a
  // range is paired and the second is free, the second is held here and the third comes next.
  const auto first = candidates();
  if (!first) co_return false;
  // Gives the held address back first, then goes on with the cursor. The shared pointer makes all
  // copies of this function agree that it was handed out, so it is probed once.
  AddressSource addresses = [first = std::make_shared<std::optional<QString>>(first), candidates]() mutable {
    if (*first) return std::exchange(*first, std::nullopt);
    return candidates();
  };
  co_await addAnswers(probeAddresses(std::move(addresses), port, devices_.limits().scanConcurrency));
  co_return true;
}

std::shared_ptr<DeviceScans::Pool> DeviceScans::probeAddresses(AddressSource addresses, int port, int poolSize) {
  return Pool::start(poolSize, [this, alive = lifetime_.watch(), addresses, port]() -> std::optional<Pool::TaskFn> {
    // The watch is tested here for drawing an address and again in the task, because the task can
    // run later than it was made.
    const auto address = alive ? addresses() : std::nullopt;
    if (!address) return std::nullopt;
    return Pool::TaskFn([this, alive, address = *address, port] {
      if (!alive) return endedTask<std::optional<Device>>();
      return devices_.requestDeviceInfo(address, port);
    });
  });
}

QCoro::Task<> DeviceScans::scanSubnet(std::vector<QString> pairedAddresses, QString localAddress, int port,
                                      std::optional<int> poolSize) {
  const auto alive = lifetime_.watch();
  if (!devices_.state().discoverable || contains(devices_.state().runningIps, localAddress)) co_return;
  // Marked before the first wait and unmarked below on success and failure alike. The failure is
  // therefore held back, and rethrown once the mark is gone.
  devices_.setSubnetScanRunning(localAddress, true);

  std::exception_ptr failure;
  try {
    co_await addAnswers(sweepSubnet(localAddress, port, pairedAddresses, poolSize));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  devices_.setSubnetScanRunning(localAddress, false);
  if (failure) std::rethrow_exception(failure);
}

// Builds the list up front, unlike the range scan, since it has at most 254 entries. A bad local
// address throws before any pool exists, and `scanSubnet` catches that like a failed sweep.
std::shared_ptr<DeviceScans::Pool> DeviceScans::sweepSubnet(const QString& localAddress, int port,
                                                            const std::vector<QString>& pairedAddresses,
                                                            std::optional<int> poolSize) {
  const auto local = ipv4ToInt(localAddress);
  if (!local) throw std::invalid_argument("Not an IPv4 address: " + localAddress.toStdString());
  const quint32 base = *local & ~quint32(255);
  std::vector<QString> candidates;
  for (int host = 1; host <= hostNumbersPerSubnet; ++host) {
    const QString address = formatIPv4(base | quint32(host));
    if (address == localAddress || contains(pairedAddresses, address) || devices_.state().devices.contains(address)) {
      continue;
    }
    candidates.push_back(address);
  }
  // Nothing left to probe: ask our own server, which answers that it is us.
  if (candidates.empty()) candidates.push_back(localAddress);

  auto& running = sweeps_.byLocalAddress;
  // An entry stays in the map after its sweep has ended; cancelling a pool that is already closed
  // does not wake its reader again.
  if (const auto previous = running.find(localAddress); previous != running.end()) previous->second->cancel();
  std::vector<Pool::TaskFn> tasks;
  for (const QString& address : candidates) {
    tasks.push_back([this, alive = lifetime_.watch(), address, port] {
      if (!alive) return endedTask<std::optional<Device>>();
      // The lambda captures nothing because it is a coroutine: parameters are copied into its
      // frame, while captures would live in the closure object and go with it.
      return [](NearbyDevicesNotifier& devices, QString address, int port) -> QCoro::Task<std::optional<Device>> {
        // Found meanwhile by another channel: no need to ask.
        if (devices.state().devices.contains(address)) co_return std::nullopt;
        co_return co_await devices.requestDeviceInfo(address, port);
      }(devices_, address, port);
    });
  }
  auto pool = Pool::start(poolSize.value_or(devices_.limits().scanConcurrency), std::move(tasks));
  running[localAddress] = pool;
  return pool;
}

}  // namespace pelmora
