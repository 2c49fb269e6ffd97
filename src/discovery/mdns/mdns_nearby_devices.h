#pragma once

#include "core/models/device.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace pelmora {

// What DNS-SD needs of the nearby-devices list: a service found by browsing counts
// only after a HELLO with the expected fingerprint answered, and its presence and loss
// are reported there. `NearbyDevicesNotifier` serves these.
struct MdnsNearbyDevices {
  // The nearby device with this fingerprint, ignoring case; none for none or empty.
  std::function<std::optional<Device>(const std::optional<QString>& fingerprint)> deviceByFingerprint;
  // The verified device behind ip:port, or none; never fails.
  std::function<QCoro::Task<std::optional<Device>>(QString ip, int port, std::optional<QString> fingerprint)>
      helloEndpoint;
  std::function<void(const QString& fingerprint)> markMdnsPresence;
  std::function<void(const QString& fingerprint, const QString& ip, int port)> onMdnsServiceLost;
};

// The four operations of a nearby-devices list (`NearbyDevicesNotifier`), which must
// outlive what is returned.
template <class Nearby>
MdnsNearbyDevices mdnsNearbyDevicesOf(Nearby& nearby) {
  return MdnsNearbyDevices{
      [&nearby](const std::optional<QString>& fingerprint) { return nearby.deviceByFingerprint(fingerprint); },
      [&nearby](QString ip, int port, std::optional<QString> fingerprint) {
        return nearby.helloEndpoint(std::move(ip), port, std::move(fingerprint));
      },
      [&nearby](const QString& fingerprint) { nearby.markMdnsPresence(fingerprint); },
      [&nearby](const QString& fingerprint, const QString& ip, int port) {
        nearby.onMdnsServiceLost(fingerprint, ip, port);
      },
  };
}

}  // namespace pelmora
