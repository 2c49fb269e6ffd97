#pragma once

#include "core/notifier.h"
#include "core/shared_task.h"
#include "discovery/connectivity_watcher.h"
#include "discovery/network_interfaces.h"
#include "discovery/network_state.h"

#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace pelmora {

// The owner of `NetworkState`: this device's private IPv4 addresses, read at start-up,
// on wake-up and 400 ms after the last of a run of link or address changes. Beside the
// state it keeps the addresses whose /24 networks a smart scan may sweep.
class NetworkStateNotifier : public Notifier<NetworkState> {
 public:
  static constexpr std::chrono::milliseconds connectivityDebounce{400};

  explicit NetworkStateNotifier(NetworkAddressSources sources = NetworkAddressSources::system());
  ~NetworkStateNotifier() override;

  // InitNetworkStateAction: subscribes to connectivity changes (once) and reads the
  // addresses. Completes when the state is current.
  QCoro::Task<> init();
  // RefreshNetworkStateAction: reads the addresses again.
  QCoro::Task<> refresh();

  // Subscribes once; later calls do nothing. A burst of changes runs the callback once,
  // `connectivityDebounce` after the last change.
  void watchConnectivity(std::function<void()> callback);
  bool isWatchingConnectivity() const { return watcher_ != nullptr; }

  const std::vector<QString>& legacyScanIps() const { return legacyScanIps_; }
  void setLegacyScanIps(std::vector<QString> addresses) { legacyScanIps_ = std::move(addresses); }

  // How many times the addresses were read; computations that overlap are folded.
  int computations() const { return computations_; }

 private:
  QCoro::Task<> computeLoop();
  QCoro::Task<> computeNetworkState();

  NetworkAddressSources sources_;
  std::vector<QString> legacyScanIps_;
  std::unique_ptr<ConnectivityWatcher> watcher_;
  std::unique_ptr<QTimer> debounceTimer_;
  std::function<void()> onConnectivityChange_;
  // One computation in flight; requests during it fold into one more.
  SharedTask<> computing_;
  int requests_ = 0;
  int computations_ = 0;
};

// The pair that one reading gives: the addresses to sweep and the addresses to publish.
struct LocalAddresses {
  std::vector<QString> legacyScanIps;
  std::vector<QString> localIps;
};

// Reads the sources and derives both lists; logs and survives failing sources.
QCoro::Task<LocalAddresses> readLocalAddresses(NetworkAddressSources sources);

}  // namespace pelmora
