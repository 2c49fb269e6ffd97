#pragma once

#include "core/models/device.h"

#include <qcoro/qcorotask.h>

namespace pelmora {

// What the server and its routes ask of discovery, which lives above this library:
// the nearby-devices list and the DNS-SD advert of the running server.
class DiscoveryAccess {
 public:
  virtual ~DiscoveryAccess() = default;

  // While false the discovery routes answer 404.
  virtual bool isDiscoverable() const = 0;
  // A peer whose identity was checked.
  virtual void addOrUpdateDevice(const Device& device) = 0;
  // Looks the announcer up in return, in the background; its failures stay inside.
  virtual void probeAnnouncer(const QString& address, int port, const std::optional<QString>& fingerprint) = 0;

  // Started without waiting after the server came up.
  virtual void startAdvertising(int port) = 0;
  virtual void startBrowse() = 0;
  virtual QCoro::Task<> stopAdvertising() = 0;
  virtual QCoro::Task<> stopBrowse() = 0;
};

}  // namespace pelmora
