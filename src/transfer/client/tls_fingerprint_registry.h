#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace pelmora {

// "<host lower-cased>:<port>", the key of an endpoint.
QString hostPortKey(const QString& host, int port);

// The fingerprints seen per endpoint in the latest handshake, and the ones callers
// expect there for a short while. All fingerprints are kept lower-cased.
class TlsFingerprintRegistry {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::size_t maxObserved = 256;
  static constexpr std::chrono::seconds pinLifetime{120};

  explicit TlsFingerprintRegistry(Clock clock = &std::chrono::steady_clock::now);
  // The container makes the registry; a test moves its time on through this.
  void setClock(Clock clock) { clock_ = std::move(clock); }

  void recordObserved(const QString& fingerprint, const QString& host, int port);
  std::optional<QString> observedFingerprint(const QString& host, int port) const;

  // With no live pin for the endpoint anything is accepted; else only a pinned one.
  bool isAccepted(const QString& fingerprint, const QString& host, int port);

  // Pins the fingerprint for the endpoint for pinLifetime; other pins stay.
  void expect(const QString& fingerprint, const QString& host, int port);

  // The live pins of an endpoint, taken when a request starts: its connection must show
  // one of these.
  std::set<QString> pinsFor(const QString& host, int port);

  void purgeExpired();

  std::size_t observedCount() const { return observed_.size(); }
  bool hasPinsFor(const QString& host, int port) const { return expected_.contains(hostPortKey(host, port)); }

 private:
  using Pins = std::map<QString, std::chrono::steady_clock::time_point>;
  void dropExpired(Pins& pins, std::chrono::steady_clock::time_point now) const;

  Clock clock_;
  std::map<QString, QString> observed_;
  std::map<QString, Pins> expected_;
};

}  // namespace pelmora
