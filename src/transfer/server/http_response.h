#pragma once

#include <QByteArray>

namespace pelmora {

// One answer of the server. Content-Length and Connection are added when it is written.
struct HttpResponse {
  int status = 200;
  QByteArray contentType;
  QByteArray body;
};

// The framework's own answers, which are not part of the JSON API.
HttpResponse plainTextResponse(int status, const QByteArray& text);

QByteArray httpReasonPhrase(int status);

}  // namespace pelmora
