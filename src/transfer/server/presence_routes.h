#pragma once

#include "core/models/device.h"
#include "transfer/server/api_router.h"
#include "transfer/server/rate_limiter.h"
#include "transfer/server/register_dto.h"

#include <functional>
#include <vector>

namespace pelmora {

class DiscoveryAccess;
class FavoritesService;
class InstanceWindow;
class NetworkLogService;
class ServerStateAccess;

// What a server start binds into every handler: a later change of the device name or
// port takes effect with the next start.
struct RouteBinding {
  QString alias;
  QString fingerprint;
  int port = 0;
};

struct ReceiveControllerDependencies {
  FavoritesService& favorites;
  NetworkLogService& networkLog;
  DiscoveryAccess& discovery;
  InstanceWindow& window;
  DeviceInfo deviceInfo;
  // The installation's own token; the show route opens only for it.
  QString singleInstanceToken;
  RateLimiter::Clock clock = &std::chrono::steady_clock::now;
};

// The handlers of the API routes and the limits they share. Lives as long as the
// server service, so rate-limit buckets survive restarts.
//
// Peers are checked, not believed: a request whose claimed fingerprint differs from the
// certificate its connection presented (or that presented none) is answered, but never
// changes the nearby devices or a paired device.
class ReceiveController {
 public:
  static constexpr int infoCapacity = 60;
  static constexpr int pairCapacity = 10;
  static constexpr int preUploadCapacity = 20;

  ReceiveController(ReceiveControllerDependencies dependencies, ServerStateAccess& stateAccess);

  QCoro::Task<HttpResponse> handleInfo(const HttpRequest& request, RouteBinding binding);
  QCoro::Task<HttpResponse> handleHello(const HttpRequest& request, RouteBinding binding);
  QCoro::Task<HttpResponse> handleNotify(const HttpRequest& request, RouteBinding binding);
  QCoro::Task<HttpResponse> handleShow(const HttpRequest& request, RouteBinding binding);

  bool isDiscoverable() const;
  // This device's description as the routes answer it.
  RegisterDto ownRegisterDto(const RouteBinding& binding) const;

  // Runs when the server stops; the receive side adds the closing of its session here.
  void addShutdownStep(std::function<QCoro::Task<>()> step);
  // Runs every step even when one fails, then throws the first failure.
  QCoro::Task<> shutdown();

  ServerStateAccess& stateAccess() { return stateAccess_; }
  RateLimiter& infoLimiter() { return infoLimiter_; }
  RateLimiter& pairLimiter() { return pairLimiter_; }
  RateLimiter& preUploadLimiter() { return preUploadLimiter_; }
  FavoritesService& favorites() { return dependencies_.favorites; }
  NetworkLogService& networkLog() { return dependencies_.networkLog; }

 private:
  ReceiveControllerDependencies dependencies_;
  ServerStateAccess& stateAccess_;
  RateLimiter infoLimiter_;
  RateLimiter pairLimiter_;
  RateLimiter preUploadLimiter_;
  std::vector<std::function<QCoro::Task<>()>> shutdownSteps_;
};

// The fingerprint of the certificate the request's connection presented, if any.
std::optional<QString> presentedFingerprint(const HttpRequest& request);

// Fills a new router with the routes of this library; other rooms add theirs.
void registerApiRoutes(ApiRouter& router, ReceiveController& controller, const RouteBinding& binding);

}  // namespace pelmora
