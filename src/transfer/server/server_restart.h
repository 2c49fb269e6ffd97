#pragma once

#include "core/shared_task.h"
#include "transfer/server/server_service.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace pelmora {

class SettingsService;

// How discovery starts over once the server runs again.
enum class Rediscovery {
  // The nearby list from scratch, the multicast listener on the stored settings, and
  // one smart scan as after a reconfiguration: the port may have changed.
  afresh,
  // The nearby list from scratch and one smart scan as after a reconfiguration; the
  // multicast listener stays (only the name changed).
  keepListeners,
  // One quick scan.
  quickScan,
};

// A restart after a change of name, port or discovery settings.
struct ServerRestartRequest {
  // The stored name and port where none is given.
  std::optional<QString> name;
  std::optional<int> port;
  // Where the server comes back when the port cannot be bound; none gives up.
  std::optional<int> fallbackPort;
  Rediscovery rediscovery = Rediscovery::afresh;
};

// A port the restart could not bind: the server came back on the fallback port.
struct RefusedPort {
  int port = 0;
  QString reason;
};

struct ServerRestartOutcome {
  std::optional<ServerState> running;
  std::optional<RefusedPort> refused;
};

// Discovery's part of a restart; discovery lives above this library.
struct ServerRestartDependencies {
  SettingsService& settings;
  ServerService& server;
  std::function<void()> clearNearbyDevices;
  std::function<QCoro::Task<>()> applyMulticastSettings;
  // Discovery as a whole stops and starts (DNS-SD is switched with it).
  std::function<QCoro::Task<>()> restartDiscovery;
  // Started, not awaited.
  std::function<void()> smartScanReconfigured;
  std::function<void()> quickScan;
};

// The restart that follows a change of the device name, the port or discovery: the
// server restarts with the new name and port, falls back to the old port when the new
// one is refused, the settings take what the running server reports (it may have
// replaced an empty name or an invalid port), and discovery starts over. One runs at a
// time; each starts from what the one before it left, whatever became of that one, so
// two quick confirms never race for the port.
class ServerRestart {
 public:
  explicit ServerRestart(ServerRestartDependencies dependencies);

  // Throws what stopped it (the start's error when neither port could be bound, a
  // store write that failed); the steps after a failure are skipped.
  QCoro::Task<ServerRestartOutcome> restart(ServerRestartRequest request);
  // Discovery starts over on the stored settings while the server runs on: the
  // discovery settings changed, the port did not. `dnsSdChanged` restarts discovery as
  // a whole. Throws what stopped it.
  QCoro::Task<> rediscover(bool dnsSdChanged);

 private:
  QCoro::Task<> afterPrevious(std::function<QCoro::Task<>()> step);
  QCoro::Task<ServerRestartOutcome> restartNow(ServerRestartRequest request);
  QCoro::Task<ServerRestartOutcome> startServer(const ServerRestartRequest& request);
  QCoro::Task<> rediscoverNow(Rediscovery rediscovery, bool dnsSdChanged);

  ServerRestartDependencies dependencies_;
  SharedTask<> chain_;
};

}  // namespace pelmora
