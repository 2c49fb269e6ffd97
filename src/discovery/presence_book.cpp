/*
 * Keeps the times at which peers were last heard and judges from them whether a device has gone
 * silent. Direct contacts are stamped under both the IP address and the fingerprint, announcements
 * under the fingerprint alone. The current time comes in with each call that needs it, and the
 * verdict weighs contacts and announcements together.
 */
#include "discovery/presence_book.h"

#include <algorithm>

namespace pelmora {

namespace {

std::optional<WallTime> later(const std::optional<WallTime>& a, const std::optional<WallTime>& b) {
  if (a && b) return std::max(*a, *b);
  return a ? a : b;
}

}  // namespace

void PresenceBook::recordContact(const Device& device, WallTime now) {
  lastSeenByIp_[device.ip] = now;
  PeerPresence& presence = entry(device.fingerprint);
  presence.lastSeenAt = now;
  presence.lastHeartbeatAt = now;
  presence.failedHeartbeats = 0;
}

void PresenceBook::recordAnnouncement(const QString& fingerprint, PresenceSource source, WallTime now,
                                      const std::set<QString>& present) {
  if (fingerprint.isEmpty()) return;
  // The first announcement prunes at once, later ones after pruneInterval. Pruning comes before
  // the entry is fetched, so it cannot erase the record about to be stamped.
  if (!lastPruneAt_ || now - *lastPruneAt_ >= pruneInterval) {
    lastPruneAt_ = now;
    prune(now, present);
  }
  PeerPresence& presence = entry(fingerprint);
  if (source == PresenceSource::mdns) {
    presence.lastMdnsSeenAt = now;
  } else {
    presence.lastUdpAnnounceAt = now;
  }
}

void PresenceBook::forgetMdnsSighting(const QString& fingerprint) {
  if (auto found = byFingerprint_.find(fingerprint); found != byFingerprint_.end()) {
    // Only this stamp goes; UDP and contact times stay and can still show the device alive.
    found->second.lastMdnsSeenAt.reset();
  }
}

void PresenceBook::forget(const QString& ip, const QString& fingerprint) {
  lastSeenByIp_.erase(ip);
  byFingerprint_.erase(fingerprint);
}

void PresenceBook::clear() {
  lastSeenByIp_.clear();
  byFingerprint_.clear();
}

void PresenceBook::prune(WallTime now, const std::set<QString>& present) {
  std::erase_if(byFingerprint_, [&](const auto& entry) {
    // Present devices keep their record however old it is. The others last by announcements alone,
    // so a recent TCP contact does not save them.
    if (present.contains(entry.first)) return false;
    const auto last = lastAnnouncement(entry.second);
    return !last || now - *last > announcementWindow;
  });
}

const PeerPresence* PresenceBook::find(const QString& fingerprint) const {
  const auto found = byFingerprint_.find(fingerprint);
  return found == byFingerprint_.end() ? nullptr : &found->second;
}

std::optional<WallTime> PresenceBook::lastAnnouncement(const PeerPresence& presence) {
  return later(presence.lastUdpAnnounceAt, presence.lastMdnsSeenAt);
}

bool PresenceBook::isRecentlyAnnounced(const PeerPresence& presence, WallTime now) {
  const auto last = lastAnnouncement(presence);
  return last && now - *last <= announcementWindow;
}

std::optional<WallTime> PresenceBook::lastEvidenceOfLife(const Device& device, WallTime now) const {
  const PeerPresence* presence = find(device.fingerprint);
  std::optional<WallTime> tcp;
  // The time stored for the address takes precedence; the fingerprint's own contact time serves
  // only when the address has none.
  if (const auto seen = lastSeenByIp_.find(device.ip); seen != lastSeenByIp_.end()) {
    tcp = seen->second;
  } else if (presence) {
    tcp = presence->lastSeenAt;
  }
  std::optional<WallTime> announced;
  // An announcement outside the window counts as none. With contact at 100 s and a recent
  // announcement at 130 s, the result is 130 s.
  if (presence && isRecentlyAnnounced(*presence, now)) announced = lastAnnouncement(*presence);
  return later(tcp, announced);
}

bool PresenceBook::isSilent(const Device& device, WallTime now) const {
  const auto evidence = lastEvidenceOfLife(device, now);
  // A device without evidence is silent; one whose evidence is exactly silenceLimit old is not
  // yet.
  return !evidence || now - *evidence > silenceLimit;
}

}  // namespace pelmora
