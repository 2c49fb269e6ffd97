/*
 * Wires the parts of discovery to one another and to the rest of the program through two adapters:
 * one answers the parts' questions from the given services and functions, the other passes the
 * server's requests on to the nearby devices and DNS-SD. The parts keep references to each other,
 * so the order of building and of teardown carries meaning. A change of the network state
 * recomputes this device's own description, and once restartOnNetworkChanges has been called it
 * also asks the controller for a restart. Work that nobody waits for reports its failure in the
 * log.
 */
#include "discovery/discovery_stack.h"

#include "core/favorites/favorites_service.h"
#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "core/settings/settings_service.h"
#include "discovery/error_text.h"
#include "discovery/mdns/mdns_nearby_devices.h"
#include "discovery/mdns/mdns_service.h"

namespace pelmora {

namespace {

const Logger log("NearbyDevices");

// The host of the running program: the services it was given, read when asked.
class StackHost : public DiscoveryHost {
 public:
  // The fingerprint and the two functions are copied, so the dependencies struct may go after
  // construction. The three services are held by reference and must outlive the host.
  explicit StackHost(const DiscoveryStackDependencies& dependencies)
      : settings_(dependencies.settings),
        favorites_(dependencies.favorites),
        networkLog_(dependencies.networkLog),
        fingerprint_(dependencies.fingerprint),
        runningServer_(dependencies.runningServer),
        busyFingerprints_(dependencies.busyFingerprints) {}

  SettingsState settings() const override { return settings_.state(); }
  std::optional<RunningServer> runningServer() const override { return runningServer_(); }
  QString ownFingerprint() const override { return fingerprint_; }
  std::vector<FavoriteDevice> favorites() const override { return favorites_.state(); }
  // The update runs before the task is handed back, as a QCoro task starts at once and nothing
  // here suspends.
  QCoro::Task<> updateFavoriteDevice(QString fingerprint, QString alias, QString ip, int port) override {
    favorites_.updateFavoriteDevice(fingerprint, alias, ip, port);
    co_return;
  }
  std::set<QString> busyFingerprints() const override { return busyFingerprints_(); }
  NetworkLogService& networkLog() override { return networkLog_; }

 private:
  SettingsService& settings_;
  FavoritesService& favorites_;
  NetworkLogService& networkLog_;
  QString fingerprint_;
  std::function<std::optional<RunningServer>()> runningServer_;
  std::function<std::set<QString>()> busyFingerprints_;
};

// What the server's routes and its start ask of discovery.
class ServerDiscoveryAccess : public DiscoveryAccess {
 public:
  ServerDiscoveryAccess(NearbyDevicesNotifier& nearby, DnsSdControl& dnsSd) : nearby_(nearby), dnsSd_(dnsSd) {}

  bool isDiscoverable() const override { return nearby_.isDiscoverable(); }
  void addOrUpdateDevice(const Device& device) override { nearby_.addOrUpdateDevice(device); }
  void probeAnnouncer(const QString& address, int port, const std::optional<QString>& fingerprint) override {
    detach(nearby_.probeAnnouncer(address, port, fingerprint), "Failed to probe announcer");
  }
  void startAdvertising(int port) override { detach(dnsSd_.startAdvertising(port), "Failed to start advertising"); }
  void startBrowse() override { detach(dnsSd_.startBrowse(), "Failed to start browsing"); }
  // Unlike the starts, the stops give the caller a task to wait on until DNS-SD has finished the
  // step.
  QCoro::Task<> stopAdvertising() override { co_await dnsSd_.stopAdvertising(); }
  QCoro::Task<> stopBrowse() override { co_await dnsSd_.stopBrowse(); }

 private:
  // Started from a route or a server start, not waited for: nothing may escape.
  static void detach(QCoro::Task<> task, const char* failure) {
    // The task and the text are parameters, not captures: a coroutine keeps its parameters in its
    // own frame, while captures would go with the lambda object at the end of this statement.
    [](QCoro::Task<> task, QString failure) -> QCoro::Task<> {
      try {
        co_await task;
      } catch (...) {
        log.warning(failure, currentErrorText());
      }
    }(std::move(task), QString::fromLatin1(failure));
  }

  NearbyDevicesNotifier& nearby_;
  DnsSdControl& dnsSd_;
};

}  // namespace

std::optional<RunningServer> runningServerOf(const std::optional<ServerState>& server) {
  if (!server) return std::nullopt;
  return RunningServer{server->alias, server->port};
}

std::unique_ptr<DnsSdControl> makeAvahiDnsSd(DiscoveryHost& host, NetworkStateNotifier& networkState,
                                             NearbyDevicesNotifier& nearby) {
  return MdnsService::createWithAvahi(MdnsService::contextFrom(host, networkState, mdnsNearbyDevicesOf(nearby)));
}

DiscoveryStack::DiscoveryStack(DiscoveryStackDependencies dependencies) : deviceInfo_(dependencies.deviceInfo) {
  host_ = std::make_unique<StackHost>(dependencies);
  networkState_ = std::make_unique<NetworkStateNotifier>(dependencies.addressSources);
  // The handler looks up nearby_ at each call because the notifier is built further down and
  // itself needs the multicast service. It must not be called before nearby_ is set.
  multicast_ = std::make_unique<MulticastService>(MulticastServiceDependencies{
      .host = *host_,
      .handler = [this]() -> AnnouncementHandler& { return *nearby_; },
      .clock = dependencies.clock,
  });
  tcpClient_ = std::make_unique<TcpDiscoveryClient>(TcpDiscoveryClientDependencies{
      .host = *host_,
      .httpClient = dependencies.probeClient,
      .deviceInfo = deviceInfo_,
  });
  nearby_ = std::make_unique<NearbyDevicesNotifier>(NearbyDevicesDependencies{
      .host = *host_,
      .probe = *tcpClient_,
      .multicast = *multicast_,
      .clock = dependencies.clock,
  });
  // The factory must return an object, not null: the controller and the server's access both take
  // a reference to it.
  dnsSd_ = dependencies.makeDnsSd(*host_, *networkState_, *nearby_);
  controller_ = std::make_unique<DiscoveryController>(DiscoveryControllerDependencies{
      .host = *host_,
      .nearby = *nearby_,
      .dnsSd = *dnsSd_,
      .legacyScanIps = [this] { return networkState_->legacyScanIps(); },
  });
  serverAccess_ = std::make_unique<ServerDiscoveryAccess>(*nearby_, *dnsSd_);
  // This already calls the runningServer function, so it must be able to answer during
  // construction, with nullopt while there is no server.
  ownDeviceState_.setState(ownDevice());
  ownDeviceListener_ = networkState_->listen([this](const NetworkState&, const NetworkState&) { onServerChanged(); });
}

DiscoveryStack::~DiscoveryStack() {
  // Nothing may hear of the network while the parts below go one by one.
  networkListener_.reset();
  ownDeviceListener_.reset();
  // Each part goes before those it refers to: the server's access and the controller use DNS-SD
  // and the nearby devices, these use the TCP client and multicast, and the host serves them all.
  serverAccess_.reset();
  controller_.reset();
  dnsSd_.reset();
  nearby_.reset();
  tcpClient_.reset();
  multicast_.reset();
  networkState_.reset();
  host_.reset();
}

Device DiscoveryStack::ownDevice() const {
  // The qualified name is needed because the member function hides the free function of the same
  // name.
  return pelmora::ownDevice(networkState_->state(), host_->runningServer(), host_->ownFingerprint(), deviceInfo_);
}

void DiscoveryStack::restartOnNetworkChanges() {
  // A second listener would count two restart requests for one change.
  if (networkListener_) return;
  networkListener_ = networkState_->listen([this](const NetworkState&, const NetworkState&) {
    // After the wait this coroutine uses only the log, neither the controller nor the stack.
    [](DiscoveryController& controller) -> QCoro::Task<> {
      try {
        co_await controller.requestRestart();
      } catch (...) {
        log.warning(QStringLiteral("Discovery restart failed"), currentErrorText());
      }
    }(*controller_);
  });
}

}  // namespace pelmora
