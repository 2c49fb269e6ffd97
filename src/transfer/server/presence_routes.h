#pragma once

#include "core/models/device.h"
#include "transfer/server/api_router.h"
#include "transfer/server/rate_limiter.h"
#include "transfer/wire/register_dto.h"


namespace pelmora {

class DiscoveryAccess;
class FavoritesService;
class WindowControl;
class NetworkLogService;

// What a server start binds into every handler: a later change of the device name or
// port takes effect with the next start.
struct RouteBinding {
  QString alias;
  QString fingerprint;
  int port = 0;
};

struct PresenceRoutesDependencies {
  FavoritesService& favorites;
  NetworkLogService& networkLog;
  DiscoveryAccess& discovery;
  WindowControl& window;
  DeviceInfo deviceInfo;
  // The installation's own token; the show route opens only for it.
  QString singleInstanceToken;
  RateLimiter::Clock clock = &std::chrono::steady_clock::now;
};

// The routes by which peers find and greet this device (info, hello), send it a notice
// (notify), and a second start of the program raises its window (show). Lives as long as
// the server service, so the info limiter's buckets survive restarts.
//
// Peers are checked, not believed: a request whose claimed fingerprint differs from the
// certificate its connection presented (or that presented none) is answered, but never
// changes the nearby devices or a paired device.
class PresenceRoutes {
 public:
  static constexpr int infoCapacity = 60;

  explicit PresenceRoutes(PresenceRoutesDependencies dependencies);

  QCoro::Task<HttpResponse> handleInfo(const HttpRequest& request, RouteBinding binding);
  QCoro::Task<HttpResponse> handleHello(const HttpRequest& request, RouteBinding binding);
  QCoro::Task<HttpResponse> handleNotify(const HttpRequest& request, RouteBinding binding);
  QCoro::Task<HttpResponse> handleShow(const HttpRequest& request, RouteBinding binding);

  bool isDiscoverable() const;
  // This device's description as the routes answer it.
  RegisterDto ownRegisterDto(const RouteBinding& binding) const;

  RateLimiter& infoLimiter() { return infoLimiter_; }

 private:
  PresenceRoutesDependencies dependencies_;
  RateLimiter infoLimiter_;
};

// The fingerprint of the certificate the request's connection presented, if any.
std::optional<QString> presentedFingerprint(const HttpRequest& request);

// Adds info, hello, notify and show to a new router; the other routes come from the
// receive and pairing rooms.
void registerApiRoutes(ApiRouter& router, PresenceRoutes& routes, const RouteBinding& binding);

}  // namespace pelmora
