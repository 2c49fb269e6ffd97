/*
 * Keeps two maps under one lower-cased host:port key: the fingerprint last seen at each endpoint,
 * and the fingerprints pinned there with their expiry times. Expired pins go when their endpoint
 * is asked about or when a new pin is added anywhere, so no timer is needed. An endpoint whose
 * last pin has run out loses its map entry and accepts any fingerprint again.
 */
#include "transfer/client/tls_fingerprint_registry.h"

namespace pelmora {

QString hostPortKey(const QString& host, int port) {
  return host.toLower() + QLatin1Char(':') + QString::number(port);
}

TlsFingerprintRegistry::TlsFingerprintRegistry(Clock clock) : clock_(std::move(clock)) {}

void TlsFingerprintRegistry::recordObserved(const QString& fingerprint, const QString& host, int port) {
  // Scans of whole address ranges must not grow the map without end.
  if (observed_.size() >= maxObserved) observed_.clear();
  observed_[hostPortKey(host, port)] = fingerprint.toLower();
}

std::optional<QString> TlsFingerprintRegistry::observedFingerprint(const QString& host, int port) const {
  const auto found = observed_.find(hostPortKey(host, port));
  if (found == observed_.end()) return std::nullopt;
  return found->second;
}

void TlsFingerprintRegistry::dropExpired(Pins& pins, std::chrono::steady_clock::time_point now) const {
  // A pin that expires exactly now still counts.
  std::erase_if(pins, [now](const auto& pin) { return pin.second < now; });
}

bool TlsFingerprintRegistry::isAccepted(const QString& fingerprint, const QString& host, int port) {
  const auto found = expected_.find(hostPortKey(host, port));
  if (found == expected_.end()) return true;
  dropExpired(found->second, clock_());
  if (found->second.empty()) {
    expected_.erase(found);
    return true;
  }
  return found->second.contains(fingerprint.toLower());
}

void TlsFingerprintRegistry::expect(const QString& fingerprint, const QString& host, int port) {
  purgeExpired();
  // Pinning the same fingerprint again overwrites its expiry: pinned at 0 s and again at 100 s, it
  // lasts until 220 s.
  expected_[hostPortKey(host, port)][fingerprint.toLower()] = clock_() + pinLifetime;
}

std::set<QString> TlsFingerprintRegistry::pinsFor(const QString& host, int port) {
  std::set<QString> pins;
  const auto found = expected_.find(hostPortKey(host, port));
  if (found == expected_.end()) return pins;
  dropExpired(found->second, clock_());
  if (found->second.empty()) {
    expected_.erase(found);
    return pins;
  }
  for (const auto& pin : found->second) pins.insert(pin.first);
  return pins;
}

// hasPinsFor only looks for the key, so an endpoint with expired pins still counts there until
// this or a lookup has run.
void TlsFingerprintRegistry::purgeExpired() {
  const auto now = clock_();
  for (auto it = expected_.begin(); it != expected_.end();) {
    dropExpired(it->second, now);
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
    it = it->second.empty() ? expected_.erase(it) : std::next(it);
  }
}

}  // namespace pelmora
