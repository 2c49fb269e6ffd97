/*
 * Answers the four HTTP routes through which peers look up, greet and notify this device and
 * another local process asks for its window. registerApiRoutes ties each path to a handler and a
 * binding that says which identity and port the answer carries. Each handler refuses in a fixed
 * order and then answers in JSON. A fingerprint or pairing id named by a peer is only a claim:
 * before it leads to a probe, a device entry or an OK, it is compared with the certificate from
 * the TLS handshake.
 */
#include "transfer/server/presence_routes.h"

#include "core/favorites/favorites_service.h"
#include "core/logging/log_record.h"
#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "core/window_control.h"
#include "transfer/security/security_context.h"
#include "transfer/server/api_route.h"
#include "transfer/server/discovery_access.h"
#include "transfer/server/json_response.h"
#include "transfer/server/request_body.h"
#include "transfer/wire/notify_dto.h"
#include "transfer/wire/wire_status.h"

#include <openssl/crypto.h>


namespace pelmora {

namespace {

const Logger log("Server");

// An unset expected secret matches nothing, not even an empty token. The sizes must be equal
// before the comparison, which reads the same number of bytes from both buffers.
bool sameSecret(const QString& given, const QString& expected) {
  const QByteArray a = given.toUtf8();
  const QByteArray b = expected.toUtf8();
  // The length is no secret; the content is compared in constant time.
  return !b.isEmpty() && a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// Nobody awaits this task, so an exception has no one to reach and is caught here. The window is
// held by reference and must outlive the call.
QCoro::Task<> showWindowDetached(WindowControl& window) {
  try {
    co_await window.showAndFocusWindow();
  } catch (...) {
    // The caller has its answer already; a window that would not come up changes nothing.
  }
}

HttpResponse tooLarge() { return jsonResponse(413, QStringLiteral("Request body too large")); }
HttpResponse malformed() { return jsonResponse(400, QStringLiteral("Request body malformed")); }
HttpResponse notAvailable() { return jsonResponse(404, QStringLiteral("Not available")); }
HttpResponse selfDiscovered() { return jsonResponse(wireStatus::selfDiscovered, QStringLiteral("Self-discovered")); }

}  // namespace

// No certificate gives an empty optional, which equals no string, so handlers can compare the
// result directly with a claimed fingerprint.
std::optional<QString> presentedFingerprint(const HttpRequest& request) {
  if (request.peerCertificate.isNull()) return std::nullopt;
  return fingerprintOf(request.peerCertificate);
}

PresenceRoutes::PresenceRoutes(PresenceRoutesDependencies dependencies)
    : dependencies_(std::move(dependencies)), infoLimiter_(infoCapacity, dependencies_.clock) {}

bool PresenceRoutes::isDiscoverable() const { return dependencies_.discovery.isDiscoverable(); }

RegisterDto PresenceRoutes::ownRegisterDto(const RouteBinding& binding) const {
  return RegisterDto{binding.alias,          dependencies_.deviceInfo.deviceModel, dependencies_.deviceInfo.deviceType,
                     binding.fingerprint,    binding.port,                         protocolVersion};
}

QCoro::Task<HttpResponse> PresenceRoutes::handleInfo(const HttpRequest& request, RouteBinding binding) {
  const QString remote = request.remoteAddressText();
  // The limiter counts by address text and comes before the other checks, so requests that end in
  // a refusal below use up the allowance too.
  if (!infoLimiter_.tryAcquire(remote)) co_return jsonResponse(wireStatus::tooManyRequests, QStringLiteral("Too many requests"));
  const std::optional<QString> deviceId = request.queryValue(QStringLiteral("deviceId"));
  // Checked before discoverability, so a device that meets itself is told so even while hidden.
  if (deviceId && *deviceId == binding.fingerprint) co_return selfDiscovered();
  if (!isDiscoverable()) co_return notAvailable();

  if (request.query.hasQueryItem(QStringLiteral("announce"))) {
    // Without a port parameter the asker is assumed to listen on the same port as this binding.
    // One that is given but unreadable, such as port=abc, clears the value: the log says "invalid"
    // and no probe is sent.
    std::optional<int> port = binding.port;
    if (const auto portText = request.queryValue(QStringLiteral("port"))) {
      bool ok = false;
      const int parsed = portText->toInt(&ok);
      port = ok ? std::optional<int>(parsed) : std::nullopt;
    }
    dependencies_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Received /INFO from %1:%2")
                                     .arg(remote, port ? QString::number(*port) : QStringLiteral("invalid")));
    // Only an asker whose certificate is the one it claims is looked up in return, and
    // the look-up expects that certificate.
    const std::optional<QString> presented = presentedFingerprint(request);
    // An asker that names no deviceId passes on its certificate alone, and the probe then expects
    // that certificate's fingerprint.
    const bool verified = presented && (!deviceId || deviceId->toLower() == *presented);
    if (port && isValidPort(*port) && verified) {
      dependencies_.discovery.probeAnnouncer(remote, *port, deviceId ? deviceId : presented);
    }
  }
  co_return jsonResponse(200, std::nullopt, std::nullopt, toMap(ownRegisterDto(binding)));
}

QCoro::Task<HttpResponse> PresenceRoutes::handleHello(const HttpRequest& request, RouteBinding binding) {
  const std::optional<QString> body = co_await readRequestBodyLimited(request);
  if (!body) co_return tooLarge();
  RegisterDto peer;
  try {
    peer = fromJson<RegisterDto>(*body);
  } catch (const CodecError&) {
    co_return malformed();
  }
  if (peer.fingerprint == binding.fingerprint) co_return selfDiscovered();
  if (!isSupportedProtocolVersion(peer.version)) co_return jsonResponse(405, QStringLiteral("Not allowed"));
  if (!isDiscoverable()) co_return notAvailable();
  if (!peer.port || !isValidPort(*peer.port)) co_return jsonResponse(400, QStringLiteral("Sender port is invalid"));

  const QString remote = request.remoteAddressText();
  const Device device = deviceFromRegisterDto(peer, remote, int(*peer.port));
  // The alias is the peer's own text, so control characters are escaped before it reaches the log.
  dependencies_.networkLog.log(NetworkLogChannel::tcp, QStringLiteral("Received /HELLO from %1, %2:%3")
                                   .arg(escapeControlCharacters(device.alias), remote, QString::number(device.port)));
  // Without this match a peer could move a favorite to its own address just by naming that
  // device's fingerprint. The answer is 200 either way; only the stored device data depends on the
  // check.
  if (presentedFingerprint(request) == peer.fingerprint.toLower()) {
    dependencies_.discovery.addOrUpdateDevice(device);
    dependencies_.favorites.updateFavoriteDevice(device.fingerprint, device.alias, device.ip, device.port);
  } else {
    dependencies_.networkLog.log(
        QStringLiteral("[TCP] Unverified /HELLO from %1: its certificate is not the fingerprint it claims").arg(remote));
  }
  co_return jsonResponse(200, std::nullopt, std::nullopt, toMap(ownRegisterDto(binding)));
}

QCoro::Task<HttpResponse> PresenceRoutes::handleNotify(const HttpRequest& request, RouteBinding) {
  const std::optional<QString> body = co_await readRequestBodyLimited(request);
  if (!body) co_return tooLarge();
  NotifyDto notice;
  try {
    notice = fromJson<NotifyDto>(*body);
  } catch (const CodecError&) {
    co_return malformed();
  }
  dependencies_.networkLog.log(
      QStringLiteral("[TCP] Received /NOTIFY:%1 from %2").arg(notice.code).arg(request.remoteAddressText()));

  const auto& favorites = dependencies_.favorites.state();
  const auto paired = std::find_if(favorites.begin(), favorites.end(),
                                   [&](const FavoriteDevice& device) { return device.id == notice.pairId; });
  // A pairing id alone proves nothing: the sender must also show that device's certificate.
  const bool fromPairedDevice = paired != favorites.end() && paired->pairId &&
                                presentedFingerprint(request) == paired->fingerprint.toLower();
  // This also covers a favorite whose id matches but which has no pairId of its own.
  if (!fromPairedDevice) co_return jsonResponse(wireStatus::unpaired, QStringLiteral("Unpaired devices"));
  co_return jsonResponse(200, QStringLiteral("OK"));
}

QCoro::Task<HttpResponse> PresenceRoutes::handleShow(const HttpRequest& request, RouteBinding) {
  const std::optional<QString> token = request.queryValue(QStringLiteral("token"));
  // Only another process on this machine may raise the window.
  const bool fromThisMachine = request.remoteAddress.isLoopback();
  // Each failed condition ends in the same bare forbidden answer, so the caller cannot tell a
  // wrong token from a missing one.
  if (token && fromThisMachine && sameSecret(*token, dependencies_.singleInstanceToken) &&
      dependencies_.window.isDesktopPlatform()) {
    log.info(QStringLiteral("Another instance asked to show the window"));
    // Not awaited, so the answer does not wait for the window to appear.
    showWindowDetached(dependencies_.window);
    co_return jsonResponse(200);
  }
  co_return jsonResponse(wireStatus::forbidden);
}

// The handlers keep routes by reference, so it must outlive the router's use of them; the binding
// is copied into each.
void registerApiRoutes(ApiRouter& router, PresenceRoutes& routes, const RouteBinding& binding) {
  router.add("GET", apiRoutePath(ApiRoute::info),
             [&routes, binding](const HttpRequest& request) { return routes.handleInfo(request, binding); });
  router.add("POST", apiRoutePath(ApiRoute::hello),
             [&routes, binding](const HttpRequest& request) { return routes.handleHello(request, binding); });
  router.add("POST", apiRoutePath(ApiRoute::notify),
             [&routes, binding](const HttpRequest& request) { return routes.handleNotify(request, binding); });
  router.add("POST", apiRoutePath(ApiRoute::show),
             [&routes, binding](const HttpRequest& request) { return routes.handleShow(request, binding); });
}

}  // namespace pelmora
