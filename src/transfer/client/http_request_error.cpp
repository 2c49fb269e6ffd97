/*
 * Carries the details of a failed request in an exception and turns an exception into text,
 * preferring the message in a peer's JSON answer over its raw body.
 */
#include "transfer/client/http_request_error.h"

#include "core/models/json_codec.h"

namespace pelmora {

HttpRequestError::HttpRequestError(Kind kind, const QString& message, QString url, int status, QByteArray body,
                                   QByteArray contentType)
    : std::runtime_error(message.toStdString()),
      kind_(kind),
      url_(std::move(url)),
      status_(status),
      body_(std::move(body)),
      contentType_(std::move(contentType)) {}

QString formatHttpError(const std::exception& error) {
  const auto* request = dynamic_cast<const HttpRequestError*>(&error);
  if (request == nullptr || !request->hasAnswer()) return QString::fromUtf8(error.what());
  const QString status = QString::number(request->status());
  // The last argument stops the parser from throwing: malformed text gives a discarded value,
  // which is no object, so the raw body is used.
  const Json body = Json::parse(request->body().constBegin(), request->body().constEnd(), nullptr, false);
  if (body.is_object()) {
    const auto message = body.find("message");
    const auto code = body.find("code");
    // A code of another type rejects the whole object: status 403 with a numeric code gives "[403]
    // " and the raw body, even if a message is present.
    const bool codeUsable = code == body.end() || code->is_null() || code->is_string();
    if (message != body.end() && message->is_string() && codeUsable) {
      const QString text = QString::fromStdString(message->get<std::string>());
      if (code != body.end() && code->is_string()) {
        // One arg call fills all three places in a single pass, so a "%3" inside the peer's code
        // stays plain text.
        return QStringLiteral("[%1/%2] %3").arg(status, QString::fromStdString(code->get<std::string>()), text);
      }
      return QStringLiteral("[%1] %2").arg(status, text);
    }
  }
  return QStringLiteral("[%1] %2").arg(status, QString::fromUtf8(request->body()));
}

}  // namespace pelmora
