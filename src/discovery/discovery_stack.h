#pragma once

#include "core/models/device.h"
#include "core/subscription.h"
#include "discovery/discovery_controller.h"
#include "discovery/discovery_host.h"
#include "discovery/dns_sd_control.h"
#include "discovery/multicast_service.h"
#include "discovery/nearby_devices_notifier.h"
#include "discovery/network_state_notifier.h"
#include "discovery/tcp_discovery_client.h"
#include "transfer/send/send_session_state.h"
#include "transfer/transfer_status.h"
#include "transfer/server/discovery_access.h"
#include "transfer/server/server_service.h"

#include <functional>
#include <memory>
#include <set>

namespace pelmora {

class FavoritesService;
class NetworkLogService;
class PeerHttpClient;
class SettingsService;

inline bool isBusyStatus(SessionStatus status) {
  return status == SessionStatus::waiting || status == SessionStatus::sending;
}

// A peer in a transfer that is waiting or sending: the sender of the receive session
// (a ReceiveSessionState) and the target of every send session in those states.
template <class ReceiveSession>
std::set<QString> busyFingerprintsOf(const ReceiveSession* receiveSession, const SendSessionMap& sendSessions) {
  std::set<QString> busy;
  if (receiveSession && isBusyStatus(receiveSession->status)) busy.insert(receiveSession->sender.fingerprint);
  for (const auto& [id, session] : sendSessions) {
    if (isBusyStatus(session.status)) busy.insert(session.target.fingerprint);
  }
  return busy;
}

std::optional<RunningServer> runningServerOf(const std::optional<ServerState>& server);

// DNS-SD over the Avahi daemon, for the running program.
std::unique_ptr<DnsSdControl> makeAvahiDnsSd(DiscoveryHost& host, NetworkStateNotifier& networkState,
                                             NearbyDevicesNotifier& nearby);

// What the discovery of the running program is built from. The server and the
// transfers are built after discovery (the server's routes need it), so they are read
// through functions, which are first called once the event loop runs.
struct DiscoveryStackDependencies {
  SettingsService& settings;
  FavoritesService& favorites;
  NetworkLogService& networkLog;
  // The quick peer client the probes go through.
  PeerHttpClient& probeClient;
  QString fingerprint;
  DeviceInfo deviceInfo;
  std::function<std::optional<RunningServer>()> runningServer = [] { return std::optional<RunningServer>(); };
  std::function<std::set<QString>()> busyFingerprints = [] { return std::set<QString>(); };
  NetworkAddressSources addressSources = NetworkAddressSources::system();
  WallClock clock = systemWallClock();
  // The DNS-SD side: by default MdnsService over the Avahi daemon.
  std::function<std::unique_ptr<DnsSdControl>(DiscoveryHost&, NetworkStateNotifier&, NearbyDevicesNotifier&)>
      makeDnsSd = makeAvahiDnsSd;
};

// Every part of discovery, built in dependency order and torn down in reverse: the
// network state, multicast, the TCP client, the nearby devices, DNS-SD and the
// controller, plus the face the HTTPS server's routes and start see.
class DiscoveryStack {
 public:
  explicit DiscoveryStack(DiscoveryStackDependencies dependencies);
  ~DiscoveryStack();
  DiscoveryStack(const DiscoveryStack&) = delete;
  DiscoveryStack& operator=(const DiscoveryStack&) = delete;

  DiscoveryHost& host() { return *host_; }
  NetworkStateNotifier& networkState() { return *networkState_; }
  MulticastService& multicast() { return *multicast_; }
  TcpDiscoveryClient& tcpClient() { return *tcpClient_; }
  NearbyDevicesNotifier& nearbyDevices() { return *nearby_; }
  DnsSdControl& dnsSd() { return *dnsSd_; }
  DiscoveryController& controller() { return *controller_; }
  // For ServerService and its routes.
  DiscoveryAccess& serverAccess() { return *serverAccess_; }

  // This device as a Device, from the network state, the server and the identity.
  Device ownDevice() const;
  // The same as a state to watch; it follows the network state by itself, and the
  // server through `onServerChanged`.
  Notifier<Device>& ownDeviceState() { return ownDeviceState_; }
  void onServerChanged() { ownDeviceState_.setState(ownDevice()); }

  // Requests a discovery restart at every change of the network state, as the
  // application root does. Idempotent.
  void restartOnNetworkChanges();

 private:
  std::unique_ptr<DiscoveryHost> host_;
  std::unique_ptr<NetworkStateNotifier> networkState_;
  std::unique_ptr<MulticastService> multicast_;
  std::unique_ptr<TcpDiscoveryClient> tcpClient_;
  std::unique_ptr<NearbyDevicesNotifier> nearby_;
  std::unique_ptr<DnsSdControl> dnsSd_;
  std::unique_ptr<DiscoveryController> controller_;
  std::unique_ptr<DiscoveryAccess> serverAccess_;
  DeviceInfo deviceInfo_;
  WritableNotifier<Device> ownDeviceState_;
  Subscription ownDeviceListener_;
  Subscription networkListener_;
};

}  // namespace pelmora
