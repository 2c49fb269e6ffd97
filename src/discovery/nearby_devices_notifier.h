#pragma once

#include "core/container/device_raw_info.h"
#include "core/models/favorite_device.h"
#include "core/notifier.h"
#include "discovery/bounded_task_pool.h"
#include "discovery/discovery_timers.h"
#include "discovery/multicast_service.h"
#include "discovery/nearby_devices_state.h"
#include "discovery/shared_task.h"
#include "discovery/wall_clock.h"
#include "transfer/server/rate_limiter.h"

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

// Liveness of one fingerprint.
struct PeerPresence {
  std::optional<WallTime> lastSeenAt;         // last verified contact
  std::optional<WallTime> lastUdpAnnounceAt;  // last UDP announcement
  std::optional<WallTime> lastMdnsSeenAt;     // last DNS-SD verification, cleared when lost
  std::optional<WallTime> lastHeartbeatAt;    // last heartbeat started, or last verified contact
  int failedHeartbeats = 0;                   // since the last verified contact
};

enum class PresenceSource { udp, mdns };

// The sizes of the probing pools; desktops probe more at once than phones.
struct ProbeLimits {
  int heartbeatBatch = 8;
  int scanConcurrency = 85;

  static ProbeLimits forPlatform() { return isMobilePlatform() ? ProbeLimits{4, 64} : ProbeLimits{8, 85}; }
};

// Which devices are on the network right now. Every channel that learns of a peer ends
// here: a verified answer adds or updates the device; UDP and DNS-SD only stamp its
// liveness. Heartbeats every 15 s and refreshes on request probe the devices again and
// drop the ones that stopped answering; peers in a running transfer are left alone.
class NearbyDevicesNotifier : public Notifier<NearbyDevicesState>, public AnnouncementHandler {
 public:
  static constexpr std::chrono::seconds heartbeatPeriod{15};
  static constexpr std::chrono::seconds urgentRetryDelay{2};
  static constexpr std::chrono::seconds heartbeatInterval{30};
  static constexpr std::chrono::seconds heartbeatIntervalWhenAnnounced{180};
  static constexpr std::chrono::seconds announcementWindow{300};
  static constexpr std::chrono::seconds silenceLimit{600};
  static constexpr std::chrono::seconds refreshThrottle{20};
  static constexpr std::chrono::seconds presencePruneInterval{30};
  static constexpr std::chrono::seconds helloReuse{5};
  static constexpr int hostNumbersPerSubnet = 254;
  // Anyone on the link can announce any port from any source address, and each new
  // endpoint costs a connection. A host gets a few hellos at once and then one per
  // announcement throttle (10 s) whatever ports it names; all hosts together share a
  // bounded number of hellos in flight, and beyond it an announcement only marks presence.
  static constexpr int hellosPerAddressPerMinute = 6;
  static constexpr int maxHellosInFlight = 16;

  NearbyDevicesNotifier(DiscoveryHost& host, PeerProbe& probe, MulticastService& multicast,
                        WallClock clock = systemWallClock(), ProbeLimits limits = ProbeLimits::forPlatform(),
                        DiscoveryTimers timers = eventLoopTimers());
  ~NearbyDevicesNotifier() override;

  // --- the list ---
  // A verified device: records it and its liveness, brings its paired device up to date.
  void addOrUpdateDevice(const Device& device);
  bool removeDeviceByIp(const QString& ip, const std::optional<QString>& expectedFingerprint = std::nullopt) override;
  // Forgets every device and every liveness record; running sweeps go on.
  void clearDevices();
  void setScanning(bool scanning);
  // The first device whose fingerprint matches ignoring case; none for none or empty.
  std::optional<Device> deviceByFingerprint(const std::optional<QString>& fingerprint) const;
  bool isDiscoverable() const override { return state().discoverable; }

  // --- presence ---
  void markPresence(const QString& fingerprint, PresenceSource source);
  void markUdpPresence(const QString& fingerprint) override { markPresence(fingerprint, PresenceSource::udp); }
  void markMdnsPresence(const QString& fingerprint) { markPresence(fingerprint, PresenceSource::mdns); }
  void onMdnsServiceLost(const QString& fingerprint, const QString& ip, int port);
  void pruneStaleDevices();
  void prunePresence(WallTime now);
  void maybePrunePresence(WallTime now);
  void clearUrgentCheck(const QString& fingerprint);

  std::optional<WallTime> lastAnnouncement(const PeerPresence& presence) const;
  bool isRecentlyAnnounced(const PeerPresence& presence, WallTime now) const;
  std::optional<WallTime> lastEvidenceOfLife(const Device& device, WallTime now) const;
  bool isSilent(const Device& device, WallTime now) const;
  std::set<QString> busyFingerprints() const;
  const PeerPresence* presenceOf(const QString& fingerprint) const;
  const std::set<QString>& urgentChecks() const { return urgentChecks_; }

  // --- heartbeats and refresh ---
  void scheduleHeartbeat();
  bool isHeartbeatDue(const Device& device, WallTime now) const;
  bool isHeartbeatPassRunning() const { return bool(heartbeatPass_); }
  bool isUrgentTimerArmed() const { return urgentTimer_ != nullptr; }
  QCoro::Task<> refresh(bool force = false);
  QCoro::Task<std::pair<QString, std::optional<Device>>> checkDevice(QString address, int port, QString fingerprint);

  // --- probes for the other channels and the scans ---
  QCoro::Task<bool> applyMulticastSettings();
  void announce(bool force, bool burst = true);
  // The exit announcement, without the tests of ordinary ones; never fails.
  QCoro::Task<> announceExit();
  QCoro::Task<> verifyFavorites(std::vector<FavoriteDevice> favorites);
  QCoro::Task<bool> scanIpRange(std::vector<QString> pairedAddresses, int port, QString rangeText);
  QCoro::Task<> scanSubnet(std::vector<QString> pairedAddresses, QString localAddress, int port,
                           std::optional<int> poolSize = std::nullopt);
  QCoro::Task<std::optional<Device>> requestDeviceInfo(QString address, int port,
                                                       std::optional<QString> expectedFingerprint = std::nullopt);
  // One HELLO per endpoint at a time; a fresh answer is reused for a few seconds.
  QCoro::Task<std::optional<Device>> helloEndpoint(QString ip, int port,
                                                   std::optional<QString> expectedFingerprint) override;
  QCoro::Task<std::optional<Device>> sendHello(QString address, int port, std::optional<QString> expectedFingerprint);
  int hellosInFlight() const { return hellosInFlight_; }
  std::size_t rememberedHellos() const { return lastHelloAt_.size(); }
  // A peer asked our info route with "announce": probe it back unless already known.
  QCoro::Task<> probeAnnouncer(QString address, int port, std::optional<QString> fingerprint);
  // After a failed request to the device: true when it still answers, else it is dropped.
  QCoro::Task<bool> verifyDevice(Device device);
  std::optional<Device> checkCachedFingerprint(const std::optional<Device>& device,
                                               const std::optional<QString>& expected);

  const ProbeLimits& limits() const { return limits_; }

 private:
  struct HeartbeatResult {
    Device device;
    QString address;
    std::optional<Device> answer;
  };
  using AddressSource = std::function<std::optional<QString>()>;

  PeerPresence& presenceFor(const QString& fingerprint);
  void syncFavorite(const Device& device);
  void replaceDevices(OrderedMap<Device> devices);
  void stopUrgentTimerIfIdle();
  void startHeartbeatTimer();
  void armUrgentTimer();
  bool hasUrgentChecks() const;
  QCoro::Task<> runHeartbeatPass();
  std::shared_ptr<BoundedTaskPool<HeartbeatResult>> checkDevicesConcurrently(const std::vector<Device>& devices);
  void onHeartbeatResult(const Device& device, const QString& address, const std::optional<Device>& answer);
  QCoro::Task<> runRefresh();
  std::shared_ptr<BoundedTaskPool<std::pair<QString, std::optional<Device>>>> probeKnownDevices(
      const std::vector<Device>& devices);
  std::shared_ptr<BoundedTaskPool<std::optional<Device>>> probeFavoriteEndpoints(
      const std::vector<FavoriteDevice>& favorites);
  std::shared_ptr<BoundedTaskPool<std::optional<Device>>> probeAddresses(AddressSource addresses, int port,
                                                                         int poolSize);
  std::shared_ptr<BoundedTaskPool<std::optional<Device>>> sweepSubnet(const QString& localAddress, int port,
                                                                      const std::vector<QString>& pairedAddresses,
                                                                      std::optional<int> poolSize);
  QCoro::Task<int> addAnswers(std::shared_ptr<BoundedTaskPool<std::optional<Device>>> pool);

  DiscoveryHost& host_;
  PeerProbe& probe_;
  MulticastService& multicast_;
  WallClock clock_;
  ProbeLimits limits_;

  std::map<QString, SharedTask<std::optional<Device>>> pendingHellos_;
  std::map<QString, WallTime> lastHelloAt_;
  std::optional<WallTime> lastHelloPruneAt_;
  RateLimiter helloLimiter_{hellosPerAddressPerMinute};
  int hellosInFlight_ = 0;
  std::map<QString, WallTime> lastSeenByIp_;
  std::map<QString, PeerPresence> presenceByFingerprint_;
  std::set<QString> urgentChecks_;
  std::map<QString, std::shared_ptr<BoundedTaskPool<std::optional<Device>>>> subnetScans_;
  SharedTask<> refresh_;
  SharedTask<> heartbeatPass_;
  std::optional<WallTime> lastRefreshAt_;
  std::optional<WallTime> lastPresencePruneAt_;
  DiscoveryTimers timers_;
  std::unique_ptr<DiscoveryTimer> heartbeatTimer_;
  std::unique_ptr<DiscoveryTimer> urgentTimer_;
  // Coroutines still suspended when the notifier goes see it gone and stop.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelmora
