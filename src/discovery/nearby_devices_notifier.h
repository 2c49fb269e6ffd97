#pragma once

#include "core/container/device_raw_info.h"
#include "core/lifetime_guard.h"
#include "core/models/favorite_device.h"
#include "core/notifier.h"
#include "core/shared_task.h"
#include "discovery/bounded_task_pool.h"
#include "discovery/device_scans.h"
#include "discovery/discovery_timers.h"
#include "discovery/heartbeat_scheduler.h"
#include "discovery/hello_gate.h"
#include "discovery/multicast_service.h"
#include "discovery/nearby_devices_state.h"
#include "discovery/presence_book.h"
#include "discovery/wall_clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace pelmora {

class DiscoveryHost;
class PeerProbe;

// Peers write their certificate fingerprints in either case.
inline bool sameFingerprint(const QString& a, const QString& b) { return a.toLower() == b.toLower(); }

// The sizes of the probing pools; desktops probe more at once than phones.
struct ProbeLimits {
  int heartbeatBatch = 8;
  int scanConcurrency = 85;

  static ProbeLimits forPlatform() { return isMobilePlatform() ? ProbeLimits{4, 64} : ProbeLimits{8, 85}; }
};

struct NearbyDevicesDependencies {
  DiscoveryHost& host;
  PeerProbe& probe;
  MulticastService& multicast;
  WallClock clock = systemWallClock();
  ProbeLimits limits = ProbeLimits::forPlatform();
  DiscoveryTimers timers = eventLoopTimers();
};

// Which devices are on the network right now. Every channel that learns of a peer ends
// here: a verified answer adds or updates the device; UDP and DNS-SD only stamp its
// liveness in the presence book. Heartbeats and refreshes on request probe the devices
// again and drop the ones that stopped answering; peers in a running transfer are left
// alone. The scans look for devices nobody announced.
class NearbyDevicesNotifier : public Notifier<NearbyDevicesState>, public AnnouncementHandler {
 public:
  static constexpr std::chrono::seconds refreshThrottle{20};

  explicit NearbyDevicesNotifier(NearbyDevicesDependencies dependencies);
  ~NearbyDevicesNotifier() override;

  // --- the list ---
  // A verified device: records it and its liveness, brings its paired device up to date.
  void addOrUpdateDevice(const Device& device);
  bool removeDeviceByIp(const QString& ip, const std::optional<QString>& expectedFingerprint = std::nullopt) override;
  // Forgets every device and every liveness record; running sweeps go on.
  void clearDevices();
  void setScanning(bool scanning);
  // The switch that lets this device answer peers and look for them.
  void setDiscoverable(bool discoverable);
  bool isDiscoverable() const override { return state().discoverable; }
  // The first device whose fingerprint matches ignoring case; none for none or empty.
  std::optional<Device> deviceByFingerprint(const std::optional<QString>& fingerprint) const;

  // --- presence ---
  void markUdpPresence(const QString& fingerprint) override { markPresence(fingerprint, PresenceSource::udp); }
  void markMdnsPresence(const QString& fingerprint) { markPresence(fingerprint, PresenceSource::mdns); }
  // The device's DNS-SD service went away: check it soon instead of waiting for its heartbeat.
  void onMdnsServiceLost(const QString& fingerprint, const QString& ip, int port);
  // Drops the devices nothing has heard of for too long, except busy ones.
  void pruneStaleDevices();
  const PresenceBook& presence() const { return book_; }

  // --- heartbeats, refresh and scans ---
  HeartbeatScheduler& heartbeats() { return heartbeats_; }
  DeviceScans& scans() { return scans_; }
  QCoro::Task<> refresh(bool force = false);

  // --- probes ---
  QCoro::Task<bool> applyMulticastSettings();
  void announce(bool force, bool burst = true);
  // The exit announcement, without the tests of ordinary ones; never fails.
  QCoro::Task<> announceExit();
  QCoro::Task<std::optional<Device>> requestDeviceInfo(QString address, int port,
                                                       std::optional<QString> expectedFingerprint = std::nullopt);
  // One HELLO per endpoint at a time; a fresh answer is reused for a few seconds.
  QCoro::Task<std::optional<Device>> helloEndpoint(QString ip, int port,
                                                   std::optional<QString> expectedFingerprint) override;
  const HelloGate& hellos() const { return hellos_; }
  // A peer asked our info route with "announce": probe it back unless already known.
  QCoro::Task<> probeAnnouncer(QString address, int port, std::optional<QString> fingerprint);
  // After a failed request to the device: true when it still answers, else it is dropped.
  QCoro::Task<bool> verifyDevice(Device device);

  const ProbeLimits& limits() const { return limits_; }

 private:
  friend class HeartbeatScheduler;
  friend class DeviceScans;
  friend class HelloGate;

  // Brings the paired device of that fingerprint up to date; a failing write only warns.
  static QCoro::Task<> updateFavorite(DiscoveryHost& host, Device device, LifetimeGuard::Watch alive);

  void markPresence(const QString& fingerprint, PresenceSource source);
  std::set<QString> presentFingerprints() const;
  void syncFavorite(const Device& device);
  void replaceDevices(OrderedMap<Device> devices);
  void setSubnetScanRunning(const QString& localAddress, bool running);
  QCoro::Task<> runRefresh();
  std::shared_ptr<BoundedTaskPool<std::pair<QString, std::optional<Device>>>> probeKnownDevices(
      const std::vector<Device>& devices);
  QCoro::Task<std::pair<QString, std::optional<Device>>> checkDevice(QString address, int port, QString fingerprint);

  DiscoveryHost& host_;
  PeerProbe& probe_;
  MulticastService& multicast_;
  WallClock clock_;
  ProbeLimits limits_;
  PresenceBook book_;

  SharedTask<> refresh_;
  std::optional<WallTime> lastRefreshAt_;
  // Coroutines still suspended when the notifier goes see it gone and stop.
  LifetimeGuard lifetime_;
  // The parts go first, while the list they work on still stands.
  HeartbeatScheduler heartbeats_;
  DeviceScans scans_;
  HelloGate hellos_;
};

}  // namespace pelmora
