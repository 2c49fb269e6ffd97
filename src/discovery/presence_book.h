#pragma once

#include "core/models/device.h"
#include "discovery/wall_clock.h"

#include <QString>

#include <chrono>
#include <map>
#include <optional>
#include <set>

namespace pelmora {

// Liveness of one fingerprint.
struct PeerPresence {
  std::optional<WallTime> lastSeenAt;         // last verified contact
  std::optional<WallTime> lastUdpAnnounceAt;  // last UDP announcement
  std::optional<WallTime> lastMdnsSeenAt;     // last DNS-SD verification, cleared when lost
  std::optional<WallTime> lastHeartbeatAt;    // last heartbeat started, or last verified contact
  int failedHeartbeats = 0;                   // since the last verified contact
};

enum class PresenceSource { udp, mdns };

// What the channels have seen of each peer and when: verified contacts by address and
// fingerprint, announcements by fingerprint. It decides who is silent; the nearby-devices
// list decides what to do about it.
class PresenceBook {
 public:
  static constexpr std::chrono::seconds announcementWindow{300};
  static constexpr std::chrono::seconds silenceLimit{600};
  static constexpr std::chrono::seconds pruneInterval{30};

  // A verified answer: the device is alive at its address and its heartbeat count restarts.
  void recordContact(const Device& device, WallTime now);
  // An announcement; empty fingerprints are ignored. Prunes now and then, keeping `present`.
  void recordAnnouncement(const QString& fingerprint, PresenceSource source, WallTime now,
                          const std::set<QString>& present);
  // DNS-SD no longer lists the service: its stamp no longer counts.
  void forgetMdnsSighting(const QString& fingerprint);
  void forgetAddress(const QString& ip) { lastSeenByIp_.erase(ip); }
  void forget(const QString& ip, const QString& fingerprint);
  void clear();
  // Drops announcement-only entries whose last announcement has aged out of the window.
  void prune(WallTime now, const std::set<QString>& present);

  const PeerPresence* find(const QString& fingerprint) const;
  PeerPresence& entry(const QString& fingerprint) { return byFingerprint_[fingerprint]; }

  static std::optional<WallTime> lastAnnouncement(const PeerPresence& presence);
  static bool isRecentlyAnnounced(const PeerPresence& presence, WallTime now);
  std::optional<WallTime> lastEvidenceOfLife(const Device& device, WallTime now) const;
  bool isSilent(const Device& device, WallTime now) const;

 private:
  std::map<QString, WallTime> lastSeenByIp_;
  std::map<QString, PeerPresence> byFingerprint_;
  std::optional<WallTime> lastPruneAt_;
};

}  // namespace pelmora
