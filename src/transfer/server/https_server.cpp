#include "transfer/server/https_server.h"

#include "transfer/server/http_connection.h"

#include <QSslKey>

#include <stdexcept>

namespace pelmora {

namespace {
// A client that connects and never finishes its handshake is dropped after this.
constexpr int handshakeTimeoutMs = 10'000;
}  // namespace

HttpsServer::HttpsServer(std::shared_ptr<const ApiRouter> router, QSslConfiguration configuration)
    : router_(std::move(router)) {
  server_.setSslConfiguration(configuration);
  server_.setHandshakeTimeout(handshakeTimeoutMs);
  connect(&server_, &QSslServer::pendingConnectionAvailable, this, &HttpsServer::acceptPending);
}

HttpsServer::~HttpsServer() { close(); }

QSslConfiguration HttpsServer::serverConfiguration(const QSslKey& key, const QSslCertificate& certificate) {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setPrivateKey(key);
  configuration.setLocalCertificate(certificate);
  configuration.setCaCertificates({});
  configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
  configuration.setProtocol(QSsl::TlsV1_2OrLater);
  return configuration;
}

void HttpsServer::listen(const QHostAddress& address, quint16 port) {
  if (!server_.listen(address, port)) {
    throw std::runtime_error(server_.errorString().toStdString());
  }
}

quint16 HttpsServer::port() const { return server_.serverPort(); }

bool HttpsServer::isListening() const { return server_.isListening(); }

void HttpsServer::close() {
  server_.close();
  // Sockets still in their handshake, or done but not yet taken, belong to the server.
  for (QSslSocket* socket : server_.findChildren<QSslSocket*>(Qt::FindDirectChildrenOnly)) {
    socket->abort();
    socket->deleteLater();
  }
  const auto connections = std::exchange(connections_, {});
  for (const auto& connection : connections) {
    if (connection) connection->abort();
  }
}

void HttpsServer::acceptPending() {
  // After close() the server has dropped what was still queued.
  while (server_.isListening() && server_.hasPendingConnections()) {
    auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection());
    if (socket == nullptr) continue;
    auto* connection = new HttpConnection(socket, router_);
    std::erase_if(connections_, [](const QPointer<HttpConnection>& known) { return known.isNull(); });
    connections_.emplace_back(connection);
  }
}

}  // namespace pelmora
