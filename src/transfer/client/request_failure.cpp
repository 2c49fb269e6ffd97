/*
 * Rethrows a stored exception to sort it by type and copies what callers need into a plain record.
 */
#include "transfer/client/request_failure.h"

#include "core/models/json_codec.h"

namespace pelmora {

RequestFailure describeFailure(const std::exception_ptr& error) {
  RequestFailure failure;
  try {
    // The pointer must hold an exception; rethrowing a null one is undefined.
    std::rethrow_exception(error);
  } catch (const HttpRequestError& request) {
    failure.fromClient = true;
    failure.kind = request.kind();
    failure.status = request.status();
    failure.text = formatHttpError(request);
    // With exceptions off, an empty or non-JSON body parses to a discarded value, which is no
    // object and leaves answerMessage empty.
    const Json body = Json::parse(request.body().constBegin(), request.body().constEnd(), nullptr, false);
    if (body.is_object() && body.contains("message") && body["message"].is_string()) {
      failure.answerMessage = QString::fromStdString(body["message"].get<std::string>());
    }
  } catch (const std::exception& other) {
    failure.text = formatHttpError(other);
  } catch (...) {
    failure.text = QStringLiteral("Unknown error");
  }
  return failure;
}

}  // namespace pelmora
