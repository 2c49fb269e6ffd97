#pragma once

// Shared by the server and client tests: identities made once per process, a real
// HTTPS server on a free loopback port, and a raw TLS client that speaks bytes.

#include "transfer/security/security_context.h"
#include "transfer/server/https_server.h"

#include <QByteArray>
#include <QSslSocket>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <exception>

#include <map>
#include <memory>
#include <vector>

namespace pelmora::test {

namespace detail {
template <class T>
QCoro::Task<> captureInto(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error, bool* done) {
  try {
    result->emplace(co_await std::move(task));
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr* error, bool* done) {
  try {
    co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}
}  // namespace detail

inline void runTask(QCoro::Task<> task, int timeoutMs = 30000) {
  std::exception_ptr error;
  bool done = false;
  detail::captureVoid(std::move(task), &error, &done);
  if (!QTest::qWaitFor([&] { return done; }, timeoutMs)) throw std::runtime_error("task did not finish in time");
  if (error) std::rethrow_exception(error);
}

// Runs a task to its end on the event loop and hands back its value or rethrows its
// failure (QCoro::waitFor never returns from a task that throws).
template <class T>
T runTask(QCoro::Task<T> task, int timeoutMs = 30000) {
  std::optional<T> result;
  std::exception_ptr error;
  bool done = false;
  detail::captureInto(std::move(task), &result, &error, &done);
  if (!QTest::qWaitFor([&] { return done; }, timeoutMs)) throw std::runtime_error("task did not finish in time");
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

// Key generation is slow; each numbered identity is made once.
inline const StoredSecurityContext& identity(int number) {
  static std::map<int, StoredSecurityContext> identities;
  auto found = identities.find(number);
  if (found == identities.end()) {
    found = identities.emplace(number, generateSecurityContext(QStringLiteral("Pelmora"))).first;
  }
  return found->second;
}

inline std::unique_ptr<HttpsServer> startLoopbackServer(std::shared_ptr<ApiRouter> router,
                                                        const StoredSecurityContext& serverIdentity) {
  auto server = std::make_unique<HttpsServer>(
      std::move(router), HttpsServer::serverConfiguration(sslKeyOf(serverIdentity), sslCertificateOf(serverIdentity)));
  server->listen(QHostAddress::LocalHost, 0);
  return server;
}

struct RawResponse {
  int status = 0;
  std::map<QByteArray, QByteArray> headers;  // names lower-cased
  QByteArray body;

  QByteArray header(const QByteArray& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? QByteArray() : found->second;
  }
};

// Speaks HTTP bytes over TLS, so tests can send what our own client never would.
class RawHttpsClient {
 public:
  bool connect(quint16 port, const StoredSecurityContext* clientIdentity = nullptr,
               const QHostAddress& from = QHostAddress(), const QString& host = QStringLiteral("127.0.0.1"),
               int timeoutMs = 5000) {
    socket_.setPeerVerifyMode(QSslSocket::VerifyNone);
    if (clientIdentity != nullptr) {
      socket_.setPrivateKey(sslKeyOf(*clientIdentity));
      socket_.setLocalCertificate(sslCertificateOf(*clientIdentity));
    }
    if (!from.isNull()) socket_.bind(from);
    socket_.connectToHostEncrypted(host, port);
    return QTest::qWaitFor([this] { return socket_.isEncrypted(); }, timeoutMs);
  }

  void send(const QByteArray& bytes) { socket_.write(bytes); }

  // Waits for `count` whole answers (Content-Length framed), or gives up after 5 s.
  std::vector<RawResponse> readResponses(int count = 1, int timeoutMs = 5000) {
    std::vector<RawResponse> responses;
    (void)QTest::qWaitFor(
        [&] {
          buffer_ += socket_.readAll();
          while (int(responses.size()) < count) {
            auto response = takeResponse();
            if (!response) break;
            responses.push_back(std::move(*response));
          }
          return int(responses.size()) >= count;
        },
        timeoutMs);
    return responses;
  }

  bool waitForClosed(int timeoutMs = 5000) {
    return QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
  }

  QSslSocket& socket() { return socket_; }

 private:
  std::optional<RawResponse> takeResponse() {
    const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
    if (headEnd < 0) return std::nullopt;
    RawResponse response;
    const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
    response.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) response.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    const qint64 length = response.headers["content-length"].toLongLong();
    if (buffer_.size() < headEnd + 4 + length) {
      // Room for the whole answer at once: growing a buffer of megabytes step by step
      // copies it each time, on the loop the server shares.
      buffer_.reserve(headEnd + 4 + length);
      return std::nullopt;
    }
    response.body = buffer_.mid(headEnd + 4, length);
    buffer_.remove(0, headEnd + 4 + length);
    return response;
  }

  QSslSocket socket_;
  QByteArray buffer_;
};

inline QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                          const QByteArray& extraHeaders = {}) {
  QByteArray bytes = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders;
  if (!body.isEmpty() || method == "POST") bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  return bytes + "\r\n" + body;
}

}  // namespace pelmora::test
