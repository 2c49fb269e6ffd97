/*
 * Parks connected sockets between requests, each with a single-shot timer, and moves their
 * ownership in and out of the pool. put makes the pool the parent and ties timeout, disconnect,
 * error and incoming data to drop. take undoes these ties before it hands a socket out without a
 * parent.
 */
#include "transfer/client/upload_connection_pool.h"

#include <QSslSocket>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace pelmora {

UploadConnectionPool::UploadConnectionPool(std::chrono::seconds idleTimeout) : idleTimeout_(idleTimeout) {}

UploadConnectionPool::~UploadConnectionPool() {
  // The list is emptied before the sockets are touched, so a drop set off meanwhile finds no
  // entry.
  for (const Idle& idle : std::exchange(idle_, {})) {
    idle.socket->disconnect(this);
    idle.socket->deleteLater();
    delete idle.timer;
  }
}

QString UploadConnectionPool::keyOf(const QString& host, int port, const std::set<QString>& pins) {
  // The set iterates in sorted order, so equal pins give the same key however they were added.
  QStringList names(pins.begin(), pins.end());
  return host + QLatin1Char(':') + QString::number(port) + QLatin1Char('/') + names.join(QLatin1Char('.'));
}

QSslSocket* UploadConnectionPool::take(const QString& host, int port, const std::set<QString>& pins) {
  const QString key = keyOf(host, port, pins);
  // The most recently used first: the one least likely to have been closed by the peer.
  for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
    if (it->key != key) continue;
    QSslSocket* socket = it->socket;
    delete it->timer;
    // The base of a reverse iterator lies one past its element; stepping once first gives the
    // forward iterator to this entry.
    idle_.erase(std::next(it).base());
    socket->disconnect(this);
    socket->setParent(nullptr);
    if (socket->state() == QAbstractSocket::ConnectedState && socket->isEncrypted() && socket->bytesAvailable() == 0) {
      return socket;
    }
    socket->deleteLater();
    // The erase made the iterators stale, so the search starts over; with one entry fewer each
    // time, it ends.
    return take(host, port, pins);
  }
  return nullptr;
}

void UploadConnectionPool::put(QSslSocket* socket, const QString& host, int port, const std::set<QString>& pins) {
  socket->setParent(this);
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, [this, socket] { drop(socket); });
  timer->start(idleTimeout_);
  // Nothing is expected between requests: a peer that speaks or hangs up ends it.
  connect(socket, &QSslSocket::disconnected, this, [this, socket] { drop(socket); });
  connect(socket, &QSslSocket::errorOccurred, this, [this, socket] { drop(socket); });
  connect(socket, &QSslSocket::readyRead, this, [this, socket] { drop(socket); });
  idle_.push_back(Idle{keyOf(host, port, pins), socket, timer});
}

void UploadConnectionPool::drop(QSslSocket* socket) {
  const auto found = std::find_if(idle_.begin(), idle_.end(), [socket](const Idle& idle) { return idle.socket == socket; });
  if (found == idle_.end()) return;
  // drop can run inside a signal of this timer or socket, so both are deleted later, from the
  // event loop.
  found->timer->deleteLater();
  idle_.erase(found);
  socket->disconnect(this);
  socket->deleteLater();
}

}  // namespace pelmora
