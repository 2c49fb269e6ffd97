/*
 * Runs server restarts and discovery refreshes one after another. Both public calls wrap their
 * work in a step and give it to afterPrevious, which hangs it on the shared chain_ task and waits
 * for it. A restart step starts the server, stores the name and port it came up with, then starts
 * discovery over; a refresh step does only the last part. Steps must call the private functions
 * directly: one that queued another step and awaited it would wait for itself.
 */
#include "transfer/server/server_restart.h"

#include "core/logging/logger.h"
#include "core/settings/settings_service.h"

namespace pelmora {

namespace {

const Logger log("Server");

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

// Holds `step` by value in its own frame, so the captures of the lambda coroutine stay alive
// across every await inside it.
QCoro::Task<> afterTask(SharedTask<> previous, std::function<QCoro::Task<>()> step) {
  try {
    co_await previous;
  } catch (...) {
    // Its own caller heard of it.
  }
  co_await step();
}

}  // namespace

ServerRestart::ServerRestart(ServerRestartDependencies dependencies) : dependencies_(std::move(dependencies)) {}

QCoro::Task<> ServerRestart::afterPrevious(std::function<QCoro::Task<>()> step) {
  // The new task takes the old chain_ as its predecessor and replaces it before this coroutine
  // waits, so a call that arrives meanwhile lines up behind this one.
  chain_ = SharedTask<>(afterTask(chain_, std::move(step)));
  const SharedTask<> mine = chain_;
  co_await mine;
}

QCoro::Task<ServerRestartOutcome> ServerRestart::restart(ServerRestartRequest request) {
  // The chain carries no value, so the result travels in an object shared by the step and this
  // coroutine.
  auto outcome = std::make_shared<ServerRestartOutcome>();
  std::function<QCoro::Task<>()> step = [this, request = std::move(request), outcome]() -> QCoro::Task<> {
    *outcome = co_await restartNow(request);
  };
  co_await afterPrevious(std::move(step));
  co_return *outcome;
}

QCoro::Task<> ServerRestart::rediscover(bool dnsSdChanged) {
  std::function<QCoro::Task<>()> step = [this, dnsSdChanged]() -> QCoro::Task<> {
    co_await rediscoverNow(Rediscovery::afresh, dnsSdChanged);
  };
  co_await afterPrevious(std::move(step));
}

QCoro::Task<ServerRestartOutcome> ServerRestart::restartNow(ServerRestartRequest request) {
  ServerRestartOutcome outcome = co_await startServer(request);
  // `running` is empty when the start found a server already up; the settings then stay as they
  // are. They are written before rediscovery, which works from the stored values.
  if (outcome.running) {
    SettingsService& settings = dependencies_.settings;
    settings.setDeviceName(outcome.running->alias);
    settings.setPort(outcome.running->port);
  }
  co_await rediscoverNow(request.rediscovery, false);
  co_return outcome;
}

QCoro::Task<ServerRestartOutcome> ServerRestart::startServer(const ServerRestartRequest& request) {
  const SettingsState stored = dependencies_.settings.state();
  const QString alias = request.name.value_or(stored.deviceName);
  const int port = request.port.value_or(stored.port);
  ServerService& server = dependencies_.server;
  // A catch handler cannot contain co_await, so the error is kept here and the fallback start
  // happens after the handler.
  std::exception_ptr failure;
  QString reason;
  try {
    std::optional<ServerState> running = co_await server.restartServerWith(alias, port);
    co_return ServerRestartOutcome{.running = std::move(running), .refused = std::nullopt};
  } catch (const std::exception& error) {
    reason = errorText(error);
    failure = std::current_exception();
  }
  // A fallback equal to the failed port would only repeat the attempt: with 5000 refused and 5000
  // as fallback, the first error goes straight to the caller.
  if (!request.fallbackPort || *request.fallbackPort == port) std::rethrow_exception(failure);
  log.warning(QStringLiteral("Starting the server on port %1 failed").arg(port), reason);
  // The device stays reachable where it was.
  std::optional<ServerState> restored;
  try {
    restored = co_await server.restartServerWith(alias, *request.fallbackPort);
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Starting the server on port %1 failed").arg(*request.fallbackPort), errorText(error));
    // The caller gets the error of the port it asked for; the fallback's own error is only logged.
    std::rethrow_exception(failure);
  }
  co_return ServerRestartOutcome{.running = std::move(restored), .refused = RefusedPort{.port = port, .reason = reason}};
}

QCoro::Task<> ServerRestart::rediscoverNow(Rediscovery rediscovery, bool dnsSdChanged) {
  // A quick scan leaves the nearby list and the listeners untouched.
  if (rediscovery == Rediscovery::quickScan) {
    dependencies_.quickScan();
    co_return;
  }
  dependencies_.clearNearbyDevices();
  if (rediscovery == Rediscovery::afresh) co_await dependencies_.applyMulticastSettings();
  if (dnsSdChanged) co_await dependencies_.restartDiscovery();
  dependencies_.smartScanReconfigured();
}

}  // namespace pelmora
