#pragma once

#include "core/models/device.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace pelmora {

// Asking a peer's server who it is: the TCP discovery client. Both answer none on any
// failure and never throw.
class PeerProbe {
 public:
  virtual ~PeerProbe() = default;
  virtual QCoro::Task<std::optional<Device>> fetchInfo(bool announce, QString address, int port,
                                                       std::optional<QString> expectedFingerprint) = 0;
  virtual QCoro::Task<std::optional<Device>> postHello(std::optional<QString> expectedFingerprint, QString address,
                                                       int port) = 0;
};

}  // namespace pelmora
