/*
 * Reads the machine's addresses, derives the list to publish and the list to sweep, and stores
 * both in the notifier. Connectivity changes pass through a debounce timer and end in the same
 * refresh that callers use. Refreshes share one running loop, which compares a request counter
 * with the count it has handled to decide whether to read again.
 */
#include "discovery/network_state_notifier.h"

#include "core/logging/logger.h"
#include "discovery/error_text.h"

#include <exception>

namespace pelmora {

namespace {

const Logger log("NetworkInfo");

QStringList toList(const std::vector<QString>& items) { return QStringList(items.begin(), items.end()); }

}  // namespace

QCoro::Task<LocalAddresses> readLocalAddresses(NetworkAddressSources sources) {
  std::optional<QString> wifi;
  try {
    wifi = co_await sources.wifiAddress();
  } catch (...) {
    log.warning(QStringLiteral("Failed to get wifi IP"), errorText(std::current_exception()));
  }
  // A Wi-Fi address that is not private is treated as if there were none, since orderLocalIps
  // would otherwise put it into both lists.
  if (wifi && !isPrivateIPv4Address(*wifi)) wifi.reset();

  std::vector<NetworkInterfaceAddress> entries;
  try {
    entries = co_await sources.interfaceAddresses();
  } catch (...) {
    log.log(LogLevel::info, QStringLiteral("Failed to get network interfaces"), errorText(std::current_exception()));
  }

  std::vector<NetworkInterfaceAddress> usable;
  QStringList ignored;
  for (const auto& entry : entries) {
    const bool isPrivate = isPrivateIPv4Address(entry.address);
    if (entry.isUp && entry.isPreferred && isPrivate) usable.push_back(entry);
    if (isPrivate && !entry.isSweepCandidate()) ignored << entry.text();
  }
  if (!ignored.isEmpty()) log.info(QStringLiteral("Ignoring automatic legacy scan addresses: ") + listForm(ignored));

  std::vector<QString> usableAddresses;
  std::vector<QString> sweep;
  bool wifiIsPointToPoint = false;
  for (const auto& entry : usable) {
    usableAddresses.push_back(entry.address);
    if (entry.isSweepCandidate()) sweep.push_back(entry.address);
    else if (wifi && entry.address == *wifi) wifiIsPointToPoint = true;
  }

  LocalAddresses result;
  // With no usable entry, for instance after a failed listing, a known Wi-Fi address still makes a
  // list of one.
  result.localIps = orderLocalIps(usableAddresses, wifi);
  // A /32 Wi-Fi address has no neighbours to sweep.
  result.legacyScanIps = orderLocalIps(sweep, wifiIsPointToPoint ? std::nullopt : wifi);
  co_return result;
}

NetworkStateNotifier::NetworkStateNotifier(NetworkAddressSources sources) : sources_(std::move(sources)) {}

NetworkStateNotifier::~NetworkStateNotifier() = default;

QCoro::Task<> NetworkStateNotifier::init() {
  // The inner coroutine gets the notifier as a parameter, because parameters are copied into its
  // frame while captures would die with the temporary lambda.
  watchConnectivity([this] {
    // Started from a timer: nothing may throw into the event loop.
    [](NetworkStateNotifier* self) -> QCoro::Task<> {
      try {
        co_await self->refresh();
      } catch (...) {
        log.warning(QStringLiteral("Failed to refresh network state"), errorText(std::current_exception()));
      }
    }(this);
  });
  co_await refresh();
}

QCoro::Task<> NetworkStateNotifier::refresh() {
  // Counted before the check, so that a loop already running sees the new request and reads once
  // more.
  ++requests_;
  if (!computing_ || computing_.isDone()) computing_ = SharedTask<>(computeLoop());
  // The local copy keeps this caller on the computation it joined, even if a later refresh
  // replaces the member.
  const SharedTask<> computing = computing_;
  co_await computing;
}

QCoro::Task<> NetworkStateNotifier::computeLoop() {
  // Requests that arrive while the addresses are read are folded into one more
  // reading: its answer is current for all of them.
  int handled = 0;
  while (handled != requests_) {
    // Noted before the wait: if one request starts a reading and three more arrive during it, the
    // counter stands at 4 against 1, and a single further reading serves all three.
    handled = requests_;
    co_await computeNetworkState();
  }
}

QCoro::Task<> NetworkStateNotifier::computeNetworkState() {
  ++computations_;
  const LocalAddresses addresses = co_await readLocalAddresses(sources_);
  // Stored before the state is set, so that code reacting to the new state finds the sweep list of
  // the same reading.
  setLegacyScanIps(addresses.legacyScanIps);
  log.info(QStringLiteral("Network state: %1, legacy scan: %2")
               .arg(listForm(toList(addresses.localIps)), listForm(toList(addresses.legacyScanIps))));
  // An equal list (order included) of an initialized state is no change.
  setState(NetworkState{addresses.localIps, true});
}

void NetworkStateNotifier::watchConnectivity(std::function<void()> callback) {
  if (watcher_) return;
  onConnectivityChange_ = std::move(callback);
  debounceTimer_ = std::make_unique<QTimer>();
  debounceTimer_->setSingleShot(true);
  debounceTimer_->setInterval(connectivityDebounce);
  QObject::connect(debounceTimer_.get(), &QTimer::timeout, [this] { onConnectivityChange_(); });
  watcher_ = std::make_unique<ConnectivityWatcher>();
  // Each change starts the wait over.
  QObject::connect(watcher_.get(), &ConnectivityWatcher::changed, debounceTimer_.get(),
                   qOverload<>(&QTimer::start));
}

}  // namespace pelmora
