#pragma once

#include "transfer/server/http_request.h"

namespace pelmora {

// hello, pair and notify bodies: a peer cannot make the server hold more than this.
inline constexpr qint64 smallJsonBodyLimit = 65536;
// An offer lists every file once; far more than any real offer, far less than memory.
inline constexpr qint64 preUploadBodyLimit = 16 * 1024 * 1024;

// Whether the declared length alone already exceeds the limit; such a body is refused
// before any of it is waited for.
inline bool declaresLengthAbove(const HttpRequest& request, qint64 limit) {
  return request.contentLength && *request.contentLength > limit;
}

// The body as UTF-8 text, or nothing when it is longer than `limit` (declared or sent).
// Throws when the connection broke or the bytes are not valid UTF-8.
QCoro::Task<std::optional<QString>> readRequestBodyLimited(const HttpRequest& request, qint64 limit = smallJsonBodyLimit);

}  // namespace pelmora
