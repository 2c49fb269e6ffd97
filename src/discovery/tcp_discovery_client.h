#pragma once

#include "core/models/device.h"
#include "core/models/favorite_device.h"
#include "discovery/discovery_host.h"
#include "discovery/network_state.h"
#include "discovery/peer_probe.h"
#include "transfer/wire/register_dto.h"

namespace pelmora {

class PeerHttpClient;

// Asks a peer's server who it is: GET of its info route, or POST of this device's own
// RegisterDto to its hello route. An answer becomes a Device only when its fingerprint
// is the one the caller expected and the one the TLS handshake showed.
struct TcpDiscoveryClientDependencies {
  DiscoveryHost& host;
  // The quick peer client (2 s time-outs) over the shared fingerprint registry.
  PeerHttpClient& httpClient;
  DeviceInfo deviceInfo;
};

class TcpDiscoveryClient : public PeerProbe {
 public:
  explicit TcpDiscoveryClient(TcpDiscoveryClientDependencies dependencies);

  // Fails silently: any failure answers none without a log line.
  QCoro::Task<std::optional<Device>> fetchInfo(bool announce, QString address, int port,
                                               std::optional<QString> expectedFingerprint) override;
  // Every failure is written to the network log.
  QCoro::Task<std::optional<Device>> postHello(std::optional<QString> expectedFingerprint, QString address,
                                               int port) override;

  RegisterDto buildRegisterDto() const;
  // False, after a log line, when the handshake with the endpoint showed another certificate.
  bool checkObservedFingerprint(const QString& address, int port, const QString& fingerprint);

 private:
  // The Device an answer describes, or none after the fingerprint tests; throws when the
  // answer is no RegisterDto of this protocol.
  std::optional<Device> deviceFromAnswer(const QByteArray& body, const QString& address, int port,
                                         const std::optional<QString>& expectedFingerprint);

  DiscoveryHost& host_;
  PeerHttpClient& httpClient_;
  DeviceInfo deviceInfo_;
};

// The Device of a paired device at an address; its edited name where it has one.
Device deviceFromFavorite(const FavoriteDevice& favorite, const QString& address);

// This device as a Device: the first local address ("-" without one), the running
// server's port and alias (-1 and "-" while it is stopped).
Device ownDevice(const NetworkState& network, const std::optional<RunningServer>& server, const QString& fingerprint,
                 const DeviceInfo& deviceInfo);

}  // namespace pelmora
