/*
 * Accepts TCP connections, runs a TLS handshake on each admitted socket and hands the encrypted
 * socket to an HttpConnection. The path is listener callback, acceptDescriptor, makeRoomFor, then
 * either onEncrypted or endHandshake. A socket being negotiated has an entry in handshakes_, and
 * onEncrypted replaces that entry with one in connections_; the caps are counted from these two
 * lists. When the overall total is reached, idle connections go before stalled ones. Nothing here
 * takes a lock, so the code relies on running in the object's own event loop thread.
 */
#include "transfer/server/https_server.h"

#include "core/logging/logger.h"
#include "core/timing/phase_timings.h"
#include "transfer/server/http_connection.h"

#include <QHash>
#include <QSslKey>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include <unistd.h>

namespace pelmora {

namespace {
const Logger log("Server");
}  // namespace

HttpsServer::HttpsServer(std::shared_ptr<const ApiRouter> router, QSslConfiguration configuration,
                         ServerLimits limits)
    : router_(std::move(router)), configuration_(std::move(configuration)), limits_(limits) {
  listener_.onDescriptor = [this](qintptr descriptor) { acceptDescriptor(descriptor); };
  // Qt pauses the listener when accept fails (no descriptor left); it resumes shortly
  // after, once closed connections have given some back.
  connect(&listener_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
    log.warning(QStringLiteral("Accepting a connection failed"), listener_.errorString());
    // The server may be closed before the retry fires, hence the listening check; passing this as
    // context drops the retry if the server is destroyed.
    QTimer::singleShot(limits_.acceptRetryDelay, this, [this] {
      if (listener_.isListening()) listener_.resumeAccepting();
    });
  });
}

HttpsServer::~HttpsServer() { close(); }

QSslConfiguration HttpsServer::serverConfiguration(const QSslKey& key, const QSslCertificate& certificate) {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setPrivateKey(key);
  configuration.setLocalCertificate(certificate);
  // No authority is loaded, so a client certificate is not vouched for by a chain; QueryPeer lets
  // the handshake go on anyway, and identity is settled later by comparing fingerprints.
  configuration.setCaCertificates({});
  configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
  configuration.setProtocol(QSsl::TlsV1_2OrLater);
  return configuration;
}

void HttpsServer::listen(const QHostAddress& address, quint16 port) {
  // Every queued connection is taken at once, but a burst of them (a host opening its
  // caps' worth again and again) would overflow a short queue: the kernel then drops
  // the next client's SYN, and that client waits a second to try again.
  listener_.setListenBacklogSize(limits_.maxConnections);
  if (!listener_.listen(address, port)) {
    throw std::runtime_error(listener_.errorString().toStdString());
  }
}

quint16 HttpsServer::port() const { return listener_.serverPort(); }

bool HttpsServer::isListening() const { return listener_.isListening(); }

void HttpsServer::close() {
  listener_.close();
  // Each list is emptied before its members are aborted, so a signal raised by an abort cannot
  // change the list being walked.
  for (const Handshake& handshake : std::exchange(handshakes_, {})) {
    handshake.socket->disconnect(this);
    handshake.socket->abort();
    handshake.socket->deleteLater();
  }
  for (const auto& connection : std::exchange(connections_, {})) {
    if (connection) connection->abort();
  }
}

int HttpsServer::connectionCount() const {
  return int(std::count_if(connections_.begin(), connections_.end(),
                           [](const QPointer<HttpConnection>& connection) { return connection && !connection->isClosed(); }));
}

void HttpsServer::pruneConnections() {
  std::erase_if(connections_, [](const QPointer<HttpConnection>& connection) {
    return connection.isNull() || connection->isClosed();
  });
}

int HttpsServer::handshakesFrom(const QHostAddress& address) const {
  return int(std::count_if(handshakes_.begin(), handshakes_.end(),
                           [&](const Handshake& handshake) { return handshake.address == address; }));
}

int HttpsServer::connectionsFrom(const QHostAddress& address) const {
  return int(std::count_if(connections_.begin(), connections_.end(), [&](const QPointer<HttpConnection>& connection) {
    return connection && !connection->isClosed() && connection->remoteAddress() == address;
  }));
}

// The list is in acceptance order, so the first idle match is the oldest accepted, not the one
// idle longest. A null address matches every peer.
bool HttpsServer::closeOldestIdle(const QHostAddress* address) {
  for (const auto& connection : connections_) {
    if (!connection || connection->isClosed() || !connection->isIdle()) continue;
    if (address && connection->remoteAddress() != *address) continue;
    connection->abort();
    return true;
  }
  return false;
}

// Ranks the other addresses by how much they hold and closes one stalled item from the highest
// that has any. The newcomer's own socket is in neither list yet, so it is not counted.
bool HttpsServer::closeStalledFor(const QHostAddress& address, bool handshakesOnly) {
  // What each address holds of the cap in question.
  QHash<QHostAddress, int> held;
  for (const Handshake& handshake : handshakes_) ++held[handshake.address];
  if (!handshakesOnly) {
    for (const auto& connection : connections_) {
      if (connection && !connection->isClosed()) ++held[connection->remoteAddress()];
    }
  }
  const bool newcomerPaired = isPaired(address);
  const int newcomerHolds = held.value(address);
  // A stranger takes from a stranger only what would still leave that one ahead of it,
  // so strangers do not take each other's places in turn.
  const auto mayTakeFrom = [&](const QHostAddress& other, int holds) {
    if (other == address || isPaired(other)) return false;
    // With nothing held, an unpaired newcomer may take from a stranger holding 2 but not 1, since
    // 1 > 0 + 1 is false; holding 2 itself, it needs one with at least 4.
    return newcomerPaired ? holds > 0 : holds > newcomerHolds + 1;
  };
  std::vector<std::pair<int, QHostAddress>> victims;
  for (auto it = held.cbegin(); it != held.cend(); ++it) {
    if (mayTakeFrom(it.key(), it.value())) victims.emplace_back(it.value(), it.key());
  }
  std::sort(victims.begin(), victims.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // The biggest holder may have nothing stalled, so the search goes on to the next one.
  for (const auto& [holds, victim] : victims) {
    if (closeLongestStalled(victim, handshakesOnly)) return true;
  }
  return false;
}

bool HttpsServer::closeLongestStalled(const QHostAddress& address, bool handshakesOnly) {
  QSslSocket* handshake = nullptr;
  std::optional<std::chrono::steady_clock::time_point> oldest;
  const auto first = std::find_if(handshakes_.begin(), handshakes_.end(),
                                  [&](const Handshake& candidate) { return candidate.address == address; });
  if (first != handshakes_.end()) {  // they are in the order they were accepted
    handshake = first->socket;
    oldest = first->accepted;
  }
  HttpConnection* slowest = nullptr;
  if (!handshakesOnly) {
    for (const auto& connection : connections_) {
      if (!connection || connection->isClosed() || connection->remoteAddress() != address) continue;
      const auto since = connection->waitingOnPeerSince();
      // A connection with no waiting time is passed over. Given a handshake accepted at second 10
      // and a connection waiting since second 4, the connection is closed; on a tie the handshake
      // is.
      if (since && (!oldest || *since < *oldest)) {
        oldest = since;
        slowest = connection;
      }
    }
  }
  if (slowest) {
    log.fine(QStringLiteral("Closed a stalled connection from %1 to make room").arg(address.toString()));
    slowest->abort();
    return true;
  }
  if (handshake) {
    log.fine(QStringLiteral("Closed a stalled handshake from %1 to make room").arg(address.toString()));
    endHandshake(handshake);
    return true;
  }
  return false;
}

bool HttpsServer::makeRoomFor(const QHostAddress& address) {
  pruneConnections();
  const int fromAddress = handshakesFrom(address);
  // At this cap nothing is closed to make room, whereas an address at its connection cap can give
  // up one of its own idle connections.
  if (fromAddress >= limits_.maxHandshakesPerAddress) return false;
  if (fromAddress + connectionsFrom(address) >= limits_.maxConnectionsPerAddress && !closeOldestIdle(&address)) {
    return false;
  }
  if (int(handshakes_.size()) >= limits_.maxHandshakes && !closeStalledFor(address, true)) return false;
  if (int(handshakes_.size()) + connectionCount() >= limits_.maxConnections && !closeOldestIdle(nullptr) &&
      !closeStalledFor(address, false)) {
    return false;
  }
  return true;
}

void HttpsServer::acceptDescriptor(qintptr descriptor) {
  auto* socket = new QSslSocket(this);
  // Until the socket has taken the descriptor nothing else owns it, so the failure path closes it
  // by hand; the leading :: picks the system call over the close() member.
  if (!socket->setSocketDescriptor(descriptor)) {
    ::close(int(descriptor));
    delete socket;
    return;
  }
  const QHostAddress address = socket->peerAddress();
  if (!makeRoomFor(address)) {
    log.fine(QStringLiteral("Refused a connection from %1: too many open").arg(address.toString()));
    socket->abort();
    socket->deleteLater();
    return;
  }
  auto* deadline = new QTimer(socket);
  deadline->setSingleShot(true);
  connect(deadline, &QTimer::timeout, this, [this, socket] { endHandshake(socket); });
  deadline->start(limits_.handshakeTimeout);
  // The entry must exist before encryption starts, because the handlers below find the socket
  // through it and ignore one that is not listed.
  handshakes_.push_back(Handshake{socket, address, deadline, std::chrono::steady_clock::now()});
  socket->setSslConfiguration(configuration_);
  connect(socket, &QSslSocket::encrypted, this, [this, socket] { onEncrypted(socket); });
  // With QueryPeer a self-signed client certificate is no reason to stop; Qt reports the
  // errors and goes on with the handshake.
  connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
    endHandshake(socket);
  });
  connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { endHandshake(socket); });
  socket->startServerEncryption();
}

// Timeout, error, disconnect and eviction all lead here, and the lookup lets only the first act.
// The entry and the signal links go before abort(), which can itself emit disconnected;
// deleteLater() is used because the socket may be in the middle of emitting.
void HttpsServer::endHandshake(QSslSocket* socket) {
  const auto found = std::find_if(handshakes_.begin(), handshakes_.end(),
                                  [socket](const Handshake& handshake) { return handshake.socket == socket; });
  if (found == handshakes_.end()) return;
  handshakes_.erase(found);
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void HttpsServer::onEncrypted(QSslSocket* socket) {
  const auto found = std::find_if(handshakes_.begin(), handshakes_.end(),
                                  [socket](const Handshake& handshake) { return handshake.socket == socket; });
  if (found == handshakes_.end()) return;
  delete found->deadline;
  // Counted for the benchmarks' breakdown: a session's uploads should need only a few.
  PhaseTimings::ofProcess().add("server: TLS handshake (overlaps)", std::chrono::steady_clock::now() - found->accepted);
  // The accepted time has been read, so the entry can go; then the server's own handlers are cut,
  // so later socket events no longer reach endHandshake.
  handshakes_.erase(found);
  socket->disconnect(this);
  connections_.emplace_back(new HttpConnection(socket, router_, limits_));
}

}  // namespace pelmora
