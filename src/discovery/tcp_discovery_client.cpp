/*
 * Sends a GET or a POST to a peer and turns the JSON answer into a Device. Both requests take the
 * same path: the expected fingerprint, if there is one, is pinned in the registry, the request is
 * awaited, and the body goes through deviceFromAnswer. That step tests the protocol version first,
 * then the fingerprint the caller expected, then the one seen in the TLS handshake. The two
 * functions at the end build a Device from local data and contact nobody.
 */
#include "discovery/tcp_discovery_client.h"

#include "core/network_log/network_log_service.h"
#include "discovery/error_text.h"
#include "core/network_log/peer_text.h"
#include "transfer/client/http_request_error.h"
#include "transfer/client/peer_http_client.h"
#include "transfer/server/api_route.h"

#include <stdexcept>

namespace pelmora {

// The host and the HTTP client are kept as references, so both must outlive this object and any
// request still suspended in it.
TcpDiscoveryClient::TcpDiscoveryClient(TcpDiscoveryClientDependencies dependencies)
    : host_(dependencies.host),
      httpClient_(dependencies.httpClient),
      deviceInfo_(std::move(dependencies.deviceInfo)) {}

RegisterDto TcpDiscoveryClient::buildRegisterDto() const {
  // A running server's alias and port win over the settings, so the peer is told about the
  // endpoint that is really running. The settings fill in while no server runs.
  const auto server = host_.runningServer();
  const SettingsState settings = host_.settings();
  return RegisterDto{server ? server->alias : settings.deviceName,
                     deviceInfo_.deviceModel,
                     deviceInfo_.deviceType,
                     host_.ownFingerprint(),
                     qint64(server ? server->port : settings.port),
                     protocolVersion};
}

bool TcpDiscoveryClient::checkObservedFingerprint(const QString& address, int port, const QString& fingerprint) {
  const auto observed = httpClient_.registry().observedFingerprint(address, port);
  // An endpoint without a recorded fingerprint passes; a recorded one that differs fails. Just the
  // argument is lowered here, so the comparison relies on the registry giving lower-case text.
  if (!observed || *observed == fingerprint.toLower()) return true;
  // The three-argument arg() fills all marks in one pass, so a "%1" inside a peer's text is not
  // expanded again.
  host_.networkLog().log(NetworkLogChannel::tcp,
                         QStringLiteral("Certificate fingerprint mismatch from %1: expected DTO %2, observed TLS %3")
                             .arg(address, peerText(fingerprint), *observed));
  return false;
}

std::optional<Device> TcpDiscoveryClient::deviceFromAnswer(const QByteArray& body, const QString& address, int port,
                                                           const std::optional<QString>& expectedFingerprint) {
  const RegisterDto answer = fromJson<RegisterDto>(body);
  // An unsupported version is thrown, not returned, so postHello can log it as a failed request. A
  // fingerprint mismatch below writes its own log line and returns none.
  if (!isSupportedProtocolVersion(answer.version)) {
    throw std::runtime_error("Unsupported protocol version " + peerText(answer.version).toStdString());
  }
  // Both sides are lowered, so letter case does not matter. Without an expected fingerprint this
  // test is skipped and the TLS comparison below stands alone.
  if (expectedFingerprint && expectedFingerprint->toLower() != answer.fingerprint.toLower()) {
    host_.networkLog().log(NetworkLogChannel::tcp,
                           QStringLiteral("Device fingerprint mismatch from %1: expected %2, got %3")
                               .arg(address, peerText(*expectedFingerprint), peerText(answer.fingerprint)));
    return std::nullopt;
  }
  if (!checkObservedFingerprint(address, port, answer.fingerprint)) return std::nullopt;
  return deviceFromRegisterDto(answer, address, port);
}

// The texts are taken by value because the coroutine frame then owns its copies; a reference could
// dangle once co_await suspends.
QCoro::Task<std::optional<Device>> TcpDiscoveryClient::fetchInfo(bool announce, QString address, int port,
                                                                 std::optional<QString> expectedFingerprint) {
  // Pinned before the request: a handshake with another certificate fails.
  if (expectedFingerprint) httpClient_.registry().expect(*expectedFingerprint, address, port);
  QString url = urlFor(ApiRoute::info, address, port) + QStringLiteral("?deviceId=") + host_.ownFingerprint();
  if (announce) {
    url += QStringLiteral("&announce=true");
    // The port is added just while a server runs, since otherwise there is none to announce.
    if (const auto server = host_.runningServer()) url += QStringLiteral("&port=") + QString::number(server->port);
  }
  std::optional<Device> device;
  try {
    const PeerResponse response = co_await httpClient_.get(url);
    // A fingerprint mismatch is still logged inside deviceFromAnswer; the catch below silences
    // exceptions.
    device = deviceFromAnswer(response.body, address, port, expectedFingerprint);
  } catch (...) {
    // Refused, silent, not us, or no answer of this protocol: nobody there to list.
  }
  co_return device;
}

QCoro::Task<std::optional<Device>> TcpDiscoveryClient::postHello(std::optional<QString> expectedFingerprint,
                                                                 QString address, int port) {
  if (expectedFingerprint) httpClient_.registry().expect(*expectedFingerprint, address, port);
  const QString endpoint = address + QLatin1Char(':') + QString::number(port);
  std::optional<Device> device;
  try {
    host_.networkLog().log(NetworkLogChannel::tcp, QStringLiteral("Sending /HELLO to ") + endpoint);
    // The body is built inside the try, so a failure to build it is logged like a failed request.
    const QByteArray body = toJson(buildRegisterDto()).toUtf8();
    const PeerResponse response = co_await httpClient_.postJson(urlFor(ApiRoute::hello, address, port), body);
    device = deviceFromAnswer(response.body, address, port, expectedFingerprint);
  } catch (const std::exception& error) {
    host_.networkLog().log(NetworkLogChannel::tcp,
                           QStringLiteral("Failed /HELLO to %1: %2").arg(endpoint, peerText(formatHttpError(error))));
  } catch (...) {
    // A thrown value that is not a std::exception ends here, so the awaiting code gets none
    // instead of an exception.
    host_.networkLog().log(NetworkLogChannel::tcp,
                           QStringLiteral("Failed /HELLO to %1: %2").arg(endpoint, peerText(currentErrorText())));
  }
  co_return device;
}

Device deviceFromFavorite(const FavoriteDevice& favorite, const QString& address) {
  return Device{address,
                favorite.port,
                favorite.fingerprint,
                favorite.editedAlias.value_or(favorite.alias),
                favorite.deviceModel,
                favorite.deviceType};
}

Device ownDevice(const NetworkState& network, const std::optional<RunningServer>& server, const QString& fingerprint,
                 const DeviceInfo& deviceInfo) {
  // front() on an empty list is undefined, so the empty test has to come first.
  return Device{network.localIps.empty() ? QStringLiteral("-") : network.localIps.front(),
                server ? server->port : -1,
                fingerprint,
                server ? server->alias : QStringLiteral("-"),
                deviceInfo.deviceModel,
                deviceInfo.deviceType};
}

}  // namespace pelmora
