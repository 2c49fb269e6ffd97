/*
 * Restarts discovery when asked and runs the scans that fill the nearby list. Restart requests are
 * merged into one loop that all callers wait for, and a restart's failure reaches them. The scans
 * need a running server, give up at once while the scanning flag is up, and log their failures
 * instead of throwing. A smart scan goes from cheap to costly: refresh, browse and announcement, a
 * pause for answers, paired devices, then a range or whole subnets.
 */
#include "discovery/discovery_controller.h"

#include "core/container/device_raw_info.h"
#include "core/network_log/network_log_service.h"
#include "discovery/discovery_host.h"
#include "discovery/dns_sd_control.h"
#include "discovery/error_text.h"
#include "discovery/nearby_devices_notifier.h"
#include "discovery/scan_addresses.h"

#include <QCoro/QCoroTimer>

#include <algorithm>

namespace pelmora {

DiscoveryController::DiscoveryController(DiscoveryControllerDependencies dependencies)
    : host_(dependencies.host),
      nearby_(dependencies.nearby),
      dnsSd_(dependencies.dnsSd),
      legacyScanIps_(std::move(dependencies.legacyScanIps)) {}

DiscoveryController::~DiscoveryController() = default;

// With a concurrency of 50, two subnets have a share of 128 and get 50 each, while eight get 32
// each. Above 256 subnets the share rounds down to 0 and is raised to 1.
int DiscoveryController::parallelSweepPoolSize(std::size_t subnets, int scanConcurrency) {
  // Sweeps side by side share about 256 probes at once.
  const int share = subnets == 0 ? 256 : int(256 / subnets);
  return std::min(scanConcurrency, std::max(1, share));
}

QCoro::Task<> DiscoveryController::requestRestart() {
  // Counted before the loop is looked at, so a loop already under way sees the request and makes
  // another pass.
  ++restartRequests_;
  // A loop that finishes without waiting empties this field before the assignment fills it, which
  // is why a finished task is tested for as well as an empty one.
  if (!restartLoop_ || restartLoop_.isDone()) restartLoop_ = SharedTask<>(restartLoop());
  const SharedTask<> loop = restartLoop_;
  co_await loop;
}

QCoro::Task<> DiscoveryController::restartLoop() {
  const auto alive = lifetime_.watch();
  int handled = -1;
  while (restartRequests_ != handled) {
    // Noted before the pass, so requests made during it are not lost: if pass 5 is running when
    // requests 6 and 7 come, one further pass serves both.
    const int current = restartRequests_;
    try {
      co_await restartOnce();
    } catch (...) {
      if (!alive) co_return;
      // A newer request runs the restart again anyway; only the last failure counts.
      if (restartRequests_ == current) {
        // Emptied before the throw, so the next request starts a new loop instead of joining the
        // failed one.
        restartLoop_ = {};
        throw;
      }
    }
    if (!alive) co_return;
    handled = current;
  }
  restartLoop_ = {};
}

QCoro::Task<> DiscoveryController::restartOnce() {
  const auto alive = lifetime_.watch();
  ++restartsRun_;
  co_await dnsSd_.stopAdvertising();
  co_await dnsSd_.stopBrowse();
  const bool listening = co_await nearby_.applyMulticastSettings();
  if (!alive) co_return;
  // A listener that started has refreshed already while the server runs.
  if (!listening) co_await nearby_.refresh(false);
  if (!alive) co_return;
  // Asked after the waits above, so the port advertised is that of the server running now. If a
  // condition fails, advertising and browsing stay stopped.
  const auto server = host_.runningServer();
  if (server && nearby_.state().discoverable && host_.settings().mdnsScan) {
    co_await dnsSd_.startAdvertising(server->port);
    co_await dnsSd_.startBrowse();
  }
}

// The paired devices are probed only when forced. It respects the scanning flag but does not raise
// it.
QCoro::Task<> DiscoveryController::quickScan(bool force) {
  const auto alive = lifetime_.watch();
  if (!host_.runningServer() || nearby_.state().scanningNow) co_return;
  try {
    co_await nearby_.refresh(force);
    if (!alive) co_return;
    if (force) co_await nearby_.scans().verifyFavorites(host_.favorites());
    if (!alive) co_return;
    if (host_.settings().multicastScan) nearby_.announce(force, false);
  } catch (...) {
    if (alive) host_.networkLog().log(QStringLiteral("[Scan] Quick scan failed: ") + currentErrorText());
  }
}

QCoro::Task<> DiscoveryController::smartScan(bool reconfigured, bool forceRefresh) {
  const auto alive = lifetime_.watch();
  if (!host_.runningServer() || nearby_.state().scanningNow) co_return;
  // Raised before the first wait, so a scan asked for meanwhile returns at once. The early returns
  // below happen only when the controller has gone; other ways out, failures included, reach the
  // line that lowers it.
  nearby_.setScanning(true);
  try {
    if (!reconfigured) co_await nearby_.refresh(forceRefresh);
    if (!alive) co_return;
    if (host_.settings().mdnsScan) co_await dnsSd_.startBrowse();
    if (!alive) co_return;
    if (host_.settings().multicastScan) nearby_.announce(reconfigured || forceRefresh, true);
    if (host_.settings().multicastScan || host_.settings().mdnsScan) {
      // Let the announcements and the browse bring their answers in first.
      co_await QCoro::sleepFor(settleTime);
      if (!alive) co_return;
    }
    co_await nearby_.scans().verifyFavorites(host_.favorites());
    if (!alive) co_return;

    // A copy, so the port and range stay the same through the waits below even if the settings
    // change.
    const SettingsState settings = host_.settings();
    if (settings.fullNetScan) {
      std::vector<QString> paired;
      for (const FavoriteDevice& favorite : host_.favorites()) paired.push_back(favorite.ip);
      bool rangeScanned = false;
      if (settings.scanIpRange)
        rangeScanned = co_await nearby_.scans().scanIpRange(paired, settings.port, *settings.scanIpRange);
      if (!alive) co_return;
      const std::vector<QString> subnets = groupBySubnet24(legacyScanIps_());
      // Subnets are swept when no range was probed, which includes a range that was invalid or had
      // no address left. A scan after a reconfiguration skips them.
      if (!rangeScanned && !reconfigured && !subnets.empty()) {
        if (!isMobilePlatform()) {
          const int poolSize = parallelSweepPoolSize(subnets.size(), nearby_.limits().scanConcurrency);
          // The sweeps start as they are created and run side by side; the loop below only waits
          // for them. It waits for all even after a failure, so the scanning flag is not lowered
          // while one still runs.
          std::vector<QCoro::Task<>> sweeps;
          for (const QString& subnet : subnets)
            sweeps.push_back(nearby_.scans().scanSubnet(paired, subnet, settings.port, poolSize));
          std::exception_ptr failure;
          for (auto& sweep : sweeps) {
            try {
              co_await sweep;
            } catch (...) {
              if (!failure) failure = std::current_exception();
            }
          }
          if (!alive) co_return;
          if (failure) std::rethrow_exception(failure);
        } else {
          // One subnet at a time, each with the full concurrency; a failure here skips the subnets
          // that remain.
          for (const QString& subnet : subnets) {
            co_await nearby_.scans().scanSubnet(paired, subnet, settings.port);
            if (!alive) co_return;
          }
        }
      }
    }
  } catch (...) {
    if (alive) host_.networkLog().log(QStringLiteral("[Scan] Smart scan failed: ") + currentErrorText());
  }
  if (alive) nearby_.setScanning(false);
}

}  // namespace pelmora
