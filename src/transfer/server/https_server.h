#pragma once

#include "transfer/server/api_router.h"
#include "transfer/server/server_limits.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace pelmora {

class HttpConnection;

// The listening socket, the TLS handshakes and the connections. It asks every client for
// a certificate without requiring one, so handlers can compare the presented identity
// with the one a request claims.
//
// Every connection the kernel queues is taken at once and either given a handshake slot
// or closed: a host that opens connections and stays silent holds a few slots for a few
// seconds and never the listener itself.
//
// One machine can hold many addresses, so the per-address caps alone do not stop it from
// filling the global ones. At a global cap a newcomer takes the place of the longest
// stalled handshake or connection of the address that holds the most, when that address
// holds more than the newcomer's own; the address of a paired device is never made room
// from by a stranger and may make room from any stranger.
class HttpsServer : public QObject {
  Q_OBJECT

 public:
  HttpsServer(std::shared_ptr<const ApiRouter> router, QSslConfiguration configuration, ServerLimits limits = {});
  ~HttpsServer() override;

  // Throws std::runtime_error with the socket's error text when binding fails.
  void listen(const QHostAddress& address, quint16 port);
  quint16 port() const;
  bool isListening() const;

  // Stops listening and drops every open connection at once.
  void close();

  // Handshakes and connections open now, for the caps and for tests.
  int handshakeCount() const { return int(handshakes_.size()); }
  int connectionCount() const;

  // Whether an address is one a paired device was last seen at. Known only by address:
  // the certificate comes later, with the handshake the slot is for.
  void setPairedAddressTest(std::function<bool(const QHostAddress&)> isPaired) { isPaired_ = std::move(isPaired); }

  static QSslConfiguration serverConfiguration(const QSslKey& key, const QSslCertificate& certificate);

 private:
  // QTcpServer hands each accepted descriptor to a virtual; QSslServer's own handshake
  // bookkeeping stops accepting for good once 30 clients stay silent.
  class Listener : public QTcpServer {
   public:
    std::function<void(qintptr)> onDescriptor;

   protected:
    void incomingConnection(qintptr descriptor) override { onDescriptor(descriptor); }
  };

  struct Handshake {
    QSslSocket* socket;
    QHostAddress address;
    QTimer* deadline;  // a child of the socket
    std::chrono::steady_clock::time_point accepted;
  };

  void acceptDescriptor(qintptr descriptor);
  bool makeRoomFor(const QHostAddress& address);
  bool closeOldestIdle(const QHostAddress* address);
  // Closes what a newcomer from `address` may take the place of, at a full global cap of
  // handshakes (`handshakesOnly`) or of connections; false when nothing may go.
  bool closeStalledFor(const QHostAddress& address, bool handshakesOnly);
  // The handshake or connection of `address` that has waited longest for its peer.
  bool closeLongestStalled(const QHostAddress& address, bool handshakesOnly);
  bool isPaired(const QHostAddress& address) const { return isPaired_ && isPaired_(address); }
  int handshakesFrom(const QHostAddress& address) const;
  int connectionsFrom(const QHostAddress& address) const;
  void endHandshake(QSslSocket* socket);
  void onEncrypted(QSslSocket* socket);
  void pruneConnections();

  Listener listener_;
  std::shared_ptr<const ApiRouter> router_;
  QSslConfiguration configuration_;
  ServerLimits limits_;
  std::vector<Handshake> handshakes_;
  std::vector<QPointer<HttpConnection>> connections_;  // in the order they were accepted
  std::function<bool(const QHostAddress&)> isPaired_;
};

}  // namespace pelmora
