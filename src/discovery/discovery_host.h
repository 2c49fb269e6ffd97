#pragma once

#include "core/models/favorite_device.h"
#include "core/settings/settings_state.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <set>
#include <vector>

namespace pelmora {

class NetworkLogService;

// This device's HTTPS server while it runs.
struct RunningServer {
  QString alias;
  int port = 0;

  friend bool operator==(const RunningServer&, const RunningServer&) = default;
};

// What discovery reads of the rest of the program, always at the moment of use: the
// settings, the server, the identity, the paired devices, the transfers that make a
// peer busy, and the network log. The running program answers from its container;
// a test answers with the values it sets up.
class DiscoveryHost {
 public:
  virtual ~DiscoveryHost() = default;

  virtual SettingsState settings() const = 0;
  virtual std::optional<RunningServer> runningServer() const = 0;
  // This device's certificate fingerprint.
  virtual QString ownFingerprint() const = 0;
  virtual std::vector<FavoriteDevice> favorites() const = 0;
  // Brings a paired device of that fingerprint up to date; nothing when none is paired.
  virtual QCoro::Task<> updateFavoriteDevice(QString fingerprint, QString alias, QString ip, int port) = 0;
  // Fingerprints of peers with a receive or send session that is waiting or sending.
  virtual std::set<QString> busyFingerprints() const = 0;
  virtual NetworkLogService& networkLog() = 0;
};

}  // namespace pelmora
