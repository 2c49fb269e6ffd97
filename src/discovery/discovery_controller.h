#pragma once

#include "core/lifetime_guard.h"
#include "core/shared_task.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <vector>

namespace pelmora {

class DiscoveryHost;
class DnsSdControl;
class NearbyDevicesNotifier;

struct DiscoveryControllerDependencies {
  DiscoveryHost& host;
  NearbyDevicesNotifier& nearby;
  DnsSdControl& dnsSd;
  // The local addresses whose /24 networks may be swept.
  std::function<std::vector<QString>()> legacyScanIps = [] { return std::vector<QString>{}; };
};

// When and how this device looks for peers: restarts of the discovery channels after a
// change of the network, and the two scans. A quick scan probes the known devices again
// and announces once; a smart scan uses every channel, the paired devices and an address
// sweep of the configured range or of this device's /24 networks.
class DiscoveryController {
 public:
  static constexpr std::chrono::milliseconds settleTime{750};

  explicit DiscoveryController(DiscoveryControllerDependencies dependencies);
  ~DiscoveryController();
  DiscoveryController(const DiscoveryController&) = delete;
  DiscoveryController& operator=(const DiscoveryController&) = delete;

  // Counts one more request; requests during a restart fold into one more run. The
  // task completes when the loop that serves this request has ended, and fails when the
  // last restart of that loop failed.
  QCoro::Task<> requestRestart();

  // Never fail: a failure is written to the network log.
  QCoro::Task<> quickScan(bool force = false);
  QCoro::Task<> smartScan(bool reconfigured = false, bool forceRefresh = false);

  int restartRequests() const { return restartRequests_; }
  int restartsRun() const { return restartsRun_; }

  // The pool size of each /24 sweep when `subnets` are swept side by side.
  static int parallelSweepPoolSize(std::size_t subnets, int scanConcurrency);

 private:
  QCoro::Task<> restartLoop();
  QCoro::Task<> restartOnce();

  DiscoveryHost& host_;
  NearbyDevicesNotifier& nearby_;
  DnsSdControl& dnsSd_;
  std::function<std::vector<QString>()> legacyScanIps_;
  int restartRequests_ = 0;
  int restartsRun_ = 0;
  SharedTask<> restartLoop_;
  LifetimeGuard lifetime_;
};

}  // namespace pelmora
