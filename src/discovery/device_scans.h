#pragma once

#include "core/lifetime_guard.h"
#include "core/models/device.h"
#include "core/models/favorite_device.h"
#include "discovery/bounded_task_pool.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pelmora {

class NearbyDevicesNotifier;

// The sweeps that look for devices no announcement brought: the paired devices' last
// endpoints, a configured address range, and whole /24 subnets. Every answer goes into
// the nearby-devices list; nothing runs while the device is not discoverable.
class DeviceScans {
 public:
  static constexpr int hostNumbersPerSubnet = 254;

  explicit DeviceScans(NearbyDevicesNotifier& devices) : devices_(devices) {}

  // Probes the paired devices that are not in the list, one per address.
  QCoro::Task<> verifyFavorites(std::vector<FavoriteDevice> favorites);
  // False when the range text is not a range or holds no address left to probe.
  QCoro::Task<bool> scanIpRange(std::vector<QString> pairedAddresses, int port, QString rangeText);
  // One sweep per local address at a time; a new sweep of the same subnet replaces the old.
  QCoro::Task<> scanSubnet(std::vector<QString> pairedAddresses, QString localAddress, int port,
                           std::optional<int> poolSize = std::nullopt);

 private:
  using Pool = BoundedTaskPool<std::optional<Device>>;
  using AddressSource = std::function<std::optional<QString>()>;

  // Sweeps still running when the scans go are cancelled, after the guard below has ended,
  // so the coroutines they wake see the scans gone.
  struct RunningSweeps {
    std::map<QString, std::shared_ptr<Pool>> byLocalAddress;
    ~RunningSweeps();
  };

  std::shared_ptr<Pool> probeFavoriteEndpoints(const std::vector<FavoriteDevice>& favorites);
  std::shared_ptr<Pool> probeAddresses(AddressSource addresses, int port, int poolSize);
  std::shared_ptr<Pool> sweepSubnet(const QString& localAddress, int port,
                                    const std::vector<QString>& pairedAddresses, std::optional<int> poolSize);
  QCoro::Task<int> addAnswers(std::shared_ptr<Pool> pool);

  NearbyDevicesNotifier& devices_;
  RunningSweeps sweeps_;
  LifetimeGuard lifetime_;
};

}  // namespace pelmora
