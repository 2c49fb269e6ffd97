#pragma once

#include "core/models/json_codec.h"
#include "transfer/server/http_response.h"

namespace pelmora {

// A refusal carried from a session operation to the route that answers it.
struct ApiError {
  int statusCode = 500;
  QString message;
  std::optional<QString> code;

  friend bool operator==(const ApiError&, const ApiError&) = default;
};

// The one way every API route answers: {"message"} or {"message","code"} when a
// message is given, else the body (or {}), as application/json.
HttpResponse jsonResponse(int status, const std::optional<QString>& message = std::nullopt,
                          const std::optional<QString>& code = std::nullopt, const std::optional<Json>& body = std::nullopt);

HttpResponse jsonResponse(const ApiError& error);

// Error codes of the API.
namespace apiErrorCode {
inline const QString badRequest = QStringLiteral("BAD_REQUEST");
inline const QString sessionInvalid = QStringLiteral("SESSION_INVALID");
inline const QString tokenInvalid = QStringLiteral("TOKEN_INVALID");
inline const QString writeFailed = QStringLiteral("WRITE_FAILED");
inline const QString diskFull = QStringLiteral("DISK_FULL");
inline const QString sizeMismatch = QStringLiteral("SIZE_MISMATCH");
}  // namespace apiErrorCode

}  // namespace pelmora
