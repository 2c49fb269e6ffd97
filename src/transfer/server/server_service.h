#pragma once

#include "core/notifier.h"
#include "transfer/security/stored_security_context.h"
#include "transfer/server/https_server.h"
#include "transfer/server/presence_routes.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace pelmora {

class SettingsService;

// The running server. Compared by the server's identity, like every live object.
struct ServerState {
  std::shared_ptr<HttpsServer> httpServer;
  QString alias;
  int port = 0;

  friend bool operator==(const ServerState&, const ServerState&) = default;
};

class ServerService;

// The receive side's window on the server state.
class ServerStateAccess {
 public:
  explicit ServerStateAccess(ServerService& service) : service_(service) {}

  std::optional<ServerState> state() const;
  // Throws std::logic_error while no server runs.
  ServerState requireState() const;
  // Applies the change to the current state, stores and returns the result.
  std::optional<ServerState> update(const std::function<std::optional<ServerState>(std::optional<ServerState>)>& change);

 private:
  ServerService& service_;
};

// The readiness self-check found no server answering as this device.
class HttpsNotReadyError : public std::runtime_error {
 public:
  HttpsNotReadyError(const QString& message, QString url)
      : std::runtime_error(message.toStdString()), url_(std::move(url)) {}
  const QString& url() const { return url_; }

 private:
  QString url_;
};

struct ServerServiceDependencies {
  SettingsService& settings;
  StoredSecurityContext identity;
  DiscoveryAccess& discovery;
  PresenceRoutesDependencies presence;
};

// Owns the one HTTPS server: starts it from the settings with the device identity,
// proves it answers as this device, announces it over DNS-SD, stops and restarts it.
// State absent while no server runs.
class ServerService : public Notifier<std::optional<ServerState>> {
 public:
  static constexpr int defaultPort = 41284;
  static constexpr int readinessAttempts = 20;
  static constexpr std::chrono::milliseconds readinessConnectTimeout{500};
  static constexpr std::chrono::milliseconds readinessPause{50};

  explicit ServerService(ServerServiceDependencies dependencies);

  // Absent (and nothing else happens) when a server already runs. Throws when binding,
  // the TLS set-up or the readiness check fails; the state then stays absent.
  QCoro::Task<std::optional<ServerState>> startServer(QString alias, int port);
  QCoro::Task<std::optional<ServerState>> startServerFromSettings();
  // Every step runs even when one fails: the server is closed and the state cleared,
  // then the first failure is thrown.
  QCoro::Task<> stopServer();
  QCoro::Task<std::optional<ServerState>> restartServer();
  QCoro::Task<std::optional<ServerState>> restartServerWith(QString alias, int port);

  // Routes of other rooms (pairing, sessions, uploads), added at every start.
  void setAdditionalRoutes(std::function<void(ApiRouter&, const RouteBinding&)> add);
  // Which addresses paired devices were last seen at, handed to every server started.
  void setPairedAddressTest(std::function<bool(const QHostAddress&)> isPaired) {
    isPairedAddress_ = std::move(isPaired);
  }
  // Runs on every stop after DNS-SD has stopped: the receive side closes its session here.
  void addStopStep(std::function<QCoro::Task<>()> step);

  PresenceRoutes& presenceRoutes() { return presenceRoutes_; }
  ServerStateAccess& stateAccess() { return stateAccess_; }
  const StoredSecurityContext& identity() const { return identity_; }

  // Ports outside 1..65535 become the default port.
  static int normalizedPort(int port);

  // GETs this device's own info route on 127.0.0.1 with its own fingerprint until the
  // 412 "Self-discovered" answer proves that this very server listens.
  static QCoro::Task<> waitForHttpsReady(StoredSecurityContext identity, int port);

 private:
  // The receive side updates the running server's state through its access window.
  friend class ServerStateAccess;

  SettingsService& settings_;
  StoredSecurityContext identity_;
  DiscoveryAccess& discovery_;
  ServerStateAccess stateAccess_;
  PresenceRoutes presenceRoutes_;
  std::function<void(ApiRouter&, const RouteBinding&)> additionalRoutes_;
  std::function<bool(const QHostAddress&)> isPairedAddress_;
  std::vector<std::function<QCoro::Task<>()>> stopSteps_;
};

}  // namespace pelmora
