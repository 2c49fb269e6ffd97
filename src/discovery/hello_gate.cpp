/*
 * Asks an endpoint who it is, with as few requests as possible. hello first joins a request under
 * way to the same endpoint, then falls back on the listed device if it was asked recently, and
 * only then spends a slot and a rate-limit token on send. send puts an answering device into the
 * nearby list, which is where joined and later callers find it.
 */
#include "discovery/hello_gate.h"

#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "discovery/discovery_host.h"
#include "discovery/nearby_devices_notifier.h"
#include "discovery/peer_probe.h"
#include "core/network_log/peer_text.h"

namespace pelmora {

namespace {

const Logger log("NearbyDevices");

QString endpointKey(const QString& address, int port) { return address + QLatin1Char(':') + QString::number(port); }

}  // namespace

std::optional<Device> HelloGate::checkCachedFingerprint(const std::optional<Device>& device,
                                                        const std::optional<QString>& expected) {
  // Without an expected fingerprint the listed device is accepted as it is.
  if (!device || !expected) return device;
  if (sameFingerprint(device->fingerprint, *expected)) return device;
  devices_.host_.networkLog().log(NetworkLogChannel::tcp,
                                  QStringLiteral("Ignored cached device fingerprint mismatch from %1: expected %2, got %3")
                                      .arg(device->ip, peerText(*expected), peerText(device->fingerprint)));
  return std::nullopt;
}

QCoro::Task<std::optional<Device>> HelloGate::hello(QString ip, int port, std::optional<QString> expectedFingerprint) {
  const auto alive = lifetime_.watch();
  if (!devices_.state().discoverable) co_return std::nullopt;
  const QString key = endpointKey(ip, port);
  const auto deviceAt = [this, &ip]() -> std::optional<Device> {
    if (const Device* device = devices_.state().devices.find(ip)) return *device;
    return std::nullopt;
  };

  if (const auto pending = pending_.find(key); pending != pending_.end()) {
    // A copy, because the caller that started the hello erases the map entry when it ends.
    const auto hello = pending->second;
    try {
      co_await hello;
    } catch (...) {
    }
    if (!alive) co_return std::nullopt;
    // The answer is read from the list, so after a failed hello a device listed earlier can still
    // be returned.
    co_return checkCachedFingerprint(deviceAt(), expectedFingerprint);
  }
  if (const auto known = deviceAt(); known && known->port == port) {
    const auto asked = lastHelloAt_.find(key);
    // Asked 3 s ago, the listed device is reused; at exactly 5 s a new hello goes out.
    if (asked != lastHelloAt_.end() && devices_.clock_() - asked->second < reuse) {
      co_return checkCachedFingerprint(known, expectedFingerprint);
    }
  }

  // The slots are tested first, so a full gate uses up none of the address's tokens.
  if (inFlight_ >= maxInFlight || !limiter_.tryAcquire(ip)) {
    log.fine(QStringLiteral("Skipped /HELLO to %1: too many").arg(key));
    co_return std::nullopt;
  }
  const WallTime now = devices_.clock_();
  // Entries only count for `reuse`; older ones are dropped as new ones come.
  if (!lastPruneAt_ || now - *lastPruneAt_ >= reuse) {
    std::erase_if(lastHelloAt_, [&](const auto& entry) { return now - entry.second >= reuse; });
    lastPruneAt_ = now;
  }
  ++inFlight_;
  const SharedTask<std::optional<Device>> hello(send(ip, port, expectedFingerprint));
  lastHelloAt_[key] = now;
  // send runs up to its first real wait before it returns, so it may be done already and leave
  // nothing to join.
  if (!hello.isDone()) pending_[key] = hello;
  std::optional<Device> result;
  // An exception that escaped here would skip the decrement and keep the slot taken for good.
  try {
    result = co_await hello;
  } catch (...) {
  }
  if (!alive) co_return std::nullopt;
  --inFlight_;
  if (const auto pending = pending_.find(key); pending != pending_.end() && pending->second == hello) {
    pending_.erase(pending);
  }
  co_return result;
}

QCoro::Task<std::optional<Device>> HelloGate::send(QString address, int port,
                                                   std::optional<QString> expectedFingerprint) {
  const auto alive = lifetime_.watch();
  if (!devices_.state().discoverable) co_return std::nullopt;
  log.fine(QStringLiteral("Sending /HELLO to ") + address);
  auto device = co_await devices_.probe_.postHello(expectedFingerprint, address, port);
  if (!alive) co_return std::nullopt;
  // If discovery was turned off during the wait, the caller still gets the device, but neither the
  // list nor the paired devices change.
  if (device && devices_.state().discoverable) {
    devices_.addOrUpdateDevice(*device);
    co_await NearbyDevicesNotifier::updateFavorite(devices_.host_, *device, alive);
  }
  co_return device;
}

}  // namespace pelmora
