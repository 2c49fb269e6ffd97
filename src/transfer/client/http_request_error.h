#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <stdexcept>

namespace pelmora {

// A request to a peer that failed: either with an answer outside 200..299 (status and
// body kept) or without one, for a reason the caller can tell apart.
class HttpRequestError : public std::runtime_error {
 public:
  enum class Kind { answer, connectionFailed, timedOut, certificateRefused, canceled };

  HttpRequestError(Kind kind, const QString& message, QString url, int status = 0, QByteArray body = {},
                   QByteArray contentType = {});

  Kind kind() const { return kind_; }
  const QString& url() const { return url_; }
  int status() const { return status_; }
  const QByteArray& body() const { return body_; }
  const QByteArray& contentType() const { return contentType_; }
  bool hasAnswer() const { return kind_ == Kind::answer; }

 private:
  Kind kind_;
  QString url_;
  int status_;
  QByteArray body_;
  QByteArray contentType_;
};

// The one-line text of a failed request: "[<status>] <message>" or
// "[<status>/<code>] <message>" for an answer, otherwise the error's own text.
QString formatHttpError(const std::exception& error);

}  // namespace pelmora
