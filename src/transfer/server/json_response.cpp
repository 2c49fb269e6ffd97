/*
 * Turns a status plus a message, code or JSON body into the JSON answers sent by the API.
 */
#include "transfer/server/json_response.h"

namespace pelmora {

HttpResponse jsonResponse(int status, const std::optional<QString>& message, const std::optional<QString>& code,
                          const std::optional<Json>& body) {
  Json object = Json::object();
  // A message wins over a body passed with it, and a code passed without a message is left out.
  if (message) {
    object["message"] = message->toStdString();
    if (code) object["code"] = code->toStdString();
  } else if (body) {
    object = *body;
  }
  return HttpResponse{status, QByteArrayLiteral("application/json"), QByteArray::fromStdString(object.dump())};
}

HttpResponse jsonResponse(const ApiError& error) { return jsonResponse(error.statusCode, error.message, error.code); }

}  // namespace pelmora
