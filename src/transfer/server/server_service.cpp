/*
 * Brings the HTTPS server up and down and publishes its state. A start builds a router from the
 * presence routes and the additional ones, listens, asks itself over HTTPS whether it answers, and
 * then sets the state and begins DNS-SD. A stop ends DNS-SD, runs the registered steps, closes the
 * server and clears the state. Restarts are a stop followed by a start, and routes set while a
 * server runs join at the next start.
 */
#include "transfer/server/server_service.h"

#include "core/logging/logger.h"
#include "core/models/port.h"
#include "core/persistence/default_device_alias.h"
#include "core/settings/settings_service.h"
#include "transfer/security/security_context.h"
#include "transfer/client/peer_http_client.h"
#include "transfer/server/api_route.h"
#include "transfer/server/discovery_access.h"
#include "transfer/wire/wire_status.h"

#include <QSslKey>

#include <qcoro/qcorotimer.h>

#include <exception>

namespace pelmora {

namespace {
const Logger log("Server");
}

std::optional<ServerState> ServerStateAccess::state() const { return service_.state(); }

ServerState ServerStateAccess::requireState() const {
  if (!service_.state()) throw std::logic_error("No server is running");
  return *service_.state();
}

std::optional<ServerState> ServerStateAccess::update(
    const std::function<std::optional<ServerState>(std::optional<ServerState>)>& change) {
  // The change works on a copy, and its result replaces the stored state whole; returning nothing
  // clears the state without calling close on the server.
  service_.setState(change(service_.state()));
  return service_.state();
}

ServerService::ServerService(ServerServiceDependencies dependencies)
    : settings_(dependencies.settings),
      identity_(std::move(dependencies.identity)),
      discovery_(dependencies.discovery),
      stateAccess_(*this),
      presenceRoutes_(std::move(dependencies.presence)) {}

void ServerService::setAdditionalRoutes(std::function<void(ApiRouter&, const RouteBinding&)> add) {
  additionalRoutes_ = std::move(add);
}

void ServerService::addStopStep(std::function<QCoro::Task<>()> step) { stopSteps_.push_back(std::move(step)); }

int ServerService::normalizedPort(int port) { return isValidPort(port) ? port : defaultPort; }

QCoro::Task<std::optional<ServerState>> ServerService::startServer(QString alias, int port) {
  if (state()) {
    log.info(QStringLiteral("Server already running."));
    co_return std::nullopt;
  }
  // Settled before the binding is made, so routes, listener and published state agree: " Pad "
  // with port 70000 becomes "Pad" on 41284.
  alias = alias.trimmed();
  if (alias.isEmpty()) alias = defaultDeviceAlias();
  port = normalizedPort(port);

  const RouteBinding binding{alias, identity_.certificateHash, port};
  auto router = std::make_shared<ApiRouter>();
  registerApiRoutes(*router, presenceRoutes_, binding);
  if (additionalRoutes_) additionalRoutes_(*router, binding);

  log.info(QStringLiteral("Starting server..."));
  const QSslKey key = sslKeyOf(identity_);
  const QSslCertificate certificate = sslCertificateOf(identity_);
  // Checked before the server object exists, so nothing has to be closed when this throws.
  if (key.isNull() || certificate.isNull()) throw std::runtime_error("The stored TLS key or certificate is not usable");
  auto server = std::make_shared<HttpsServer>(router, HttpsServer::serverConfiguration(key, certificate));
  server->setPairedAddressTest(isPairedAddress_);
  server->listen(QHostAddress::AnyIPv4, quint16(port));
  try {
    co_await waitForHttpsReady(identity_, port);
  } catch (...) {
    // The state is not set yet, and stopServer finds the server only through the state, so a
    // failed check must close it here.
    server->close();
    throw;
  }

  ServerState next{server, alias, port};
  // Set after the check, so whoever watches the state sees a server that has already answered.
  setState(next);
  log.info(QStringLiteral("Server started. (Port: %1, HTTPS only)").arg(port));
  // The setting decides only whether DNS-SD starts; stopServer stops both parts whatever it says
  // by then.
  if (settings_.state().mdnsScan) {
    discovery_.startAdvertising(port);
    discovery_.startBrowse();
  }
  co_return next;
}

QCoro::Task<std::optional<ServerState>> ServerService::startServerFromSettings() {
  const SettingsState settings = settings_.state();
  co_return co_await startServer(settings.deviceName, settings.port);
}

QCoro::Task<> ServerService::stopServer() {
  log.info(QStringLiteral("Stopping server..."));
  std::exception_ptr firstFailure;
  // Reads the exception being handled, so it works only when called from inside a catch block.
  const auto keepFirst = [&firstFailure] {
    if (!firstFailure) firstFailure = std::current_exception();
  };
  try {
    co_await discovery_.stopAdvertising();
  } catch (...) {
    keepFirst();
  }
  try {
    co_await discovery_.stopBrowse();
  } catch (...) {
    keepFirst();
  }
  // The server is still open and its state still set while these run, one at a time in the order
  // they were added. No step may be added during the loop, since growing the vector would
  // invalidate its iterators.
  for (const auto& step : stopSteps_) {
    try {
      co_await step();
    } catch (...) {
      keepFirst();
    }
  }
  // With no server running everything above has still run, so a restart also works from the
  // stopped state.
  if (state()) state()->httpServer->close();
  setState(std::nullopt);
  log.info(QStringLiteral("Server stopped."));
  if (firstFailure) std::rethrow_exception(firstFailure);
}

QCoro::Task<std::optional<ServerState>> ServerService::restartServer() {
  // When part of the stop fails, the server is closed all the same but the error leaves here, so
  // no new server is started.
  co_await stopServer();
  co_return co_await startServerFromSettings();
}

QCoro::Task<std::optional<ServerState>> ServerService::restartServerWith(QString alias, int port) {
  co_await stopServer();
  co_return co_await startServer(std::move(alias), port);
}

// Takes the identity by value, so the coroutine owns it across its awaits. When connections are
// refused at once, 20 attempts with 19 pauses of 50 ms give the server about a second to come up.
QCoro::Task<> ServerService::waitForHttpsReady(StoredSecurityContext identity, int port) {
  const QString url = urlFor(ApiRoute::info, QStringLiteral("127.0.0.1"), port) + QStringLiteral("?deviceId=") +
                      identity.certificateHash;
  QString lastFailure;
  for (int attempt = 1; attempt <= readinessAttempts; ++attempt) {
    {
      // A fresh client and registry each time: no pin, and no connection kept from a
      // failed attempt.
      TlsFingerprintRegistry registry;
      const auto client = createPeerHttpClient(readinessConnectTimeout, identity, registry);
      try {
        const PeerResponse response = co_await client->get(url);
        // Even a successful answer counts as not ready: a server with this fingerprint would have
        // reported that it discovered itself.
        lastFailure = QStringLiteral("Unexpected HTTPS readiness response: %1").arg(response.status);
      } catch (const HttpRequestError& error) {
        if (error.hasAnswer() && error.status() == wireStatus::selfDiscovered) co_return;
        lastFailure = error.hasAnswer() ? QStringLiteral("Unexpected HTTPS readiness response: %1").arg(error.status())
                                        : QString::fromUtf8(error.what());
      } catch (const std::exception& error) {
        lastFailure = QString::fromUtf8(error.what());
      }
    }
    // Outside the inner scope, so the failed attempt's client is gone before the wait; the last
    // attempt is followed by the error instead of a pause.
    if (attempt < readinessAttempts) co_await QCoro::sleepFor(readinessPause);
  }
  throw HttpsNotReadyError(QStringLiteral("HTTPS server did not become ready: ") + lastFailure, url);
}

}  // namespace pelmora
