#pragma once

#include "transfer/server/api_router.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>

#include <memory>
#include <vector>

namespace pelmora {

class HttpConnection;

// The listening TLS socket and its connections. It asks every client for a certificate
// without requiring one, so handlers can compare the presented identity with the one a
// request claims.
class HttpsServer : public QObject {
  Q_OBJECT

 public:
  HttpsServer(std::shared_ptr<const ApiRouter> router, QSslConfiguration configuration);
  ~HttpsServer() override;

  // Throws std::runtime_error with the socket's error text when binding fails.
  void listen(const QHostAddress& address, quint16 port);
  quint16 port() const;
  bool isListening() const;

  // Stops listening and drops every open connection at once.
  void close();

  static QSslConfiguration serverConfiguration(const QSslKey& key, const QSslCertificate& certificate);

 private:
  void acceptPending();

  QSslServer server_;
  std::shared_ptr<const ApiRouter> router_;
  std::vector<QPointer<HttpConnection>> connections_;
};

}  // namespace pelmora
