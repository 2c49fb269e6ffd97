#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <set>
#include <vector>

class QSslSocket;
class QTimer;

namespace pelmora {

// Idle kept-alive TLS connections of this thread, by host, port and the pins under which
// their certificate was accepted: a connection is only ever taken again for requests
// under the same pins. A connection the peer closes, or that says anything while idle,
// is dropped; one idle longer than the idle time is closed.
class UploadConnectionPool : public QObject {
  Q_OBJECT

 public:
  explicit UploadConnectionPool(std::chrono::seconds idleTimeout);
  ~UploadConnectionPool() override;

  // An idle, still connected socket for the endpoint and pins; null when there is none.
  // The caller owns it.
  QSslSocket* take(const QString& host, int port, const std::set<QString>& pins);
  // Keeps a connection whose last answer allowed keeping it alive.
  void put(QSslSocket* socket, const QString& host, int port, const std::set<QString>& pins);

  int idleCount() const { return int(idle_.size()); }

 private:
  struct Idle {
    QString key;
    QSslSocket* socket;
    QTimer* timer;
  };

  void drop(QSslSocket* socket);
  static QString keyOf(const QString& host, int port, const std::set<QString>& pins);

  std::chrono::seconds idleTimeout_;
  std::vector<Idle> idle_;
};

}  // namespace pelmora
