#pragma once

#include "transfer/client/http_request_error.h"

#include <QString>

#include <exception>

namespace pelmora {

// A failed request taken apart outside its catch block, where a coroutine may wait again.
struct RequestFailure {
  bool fromClient = false;  // an HttpRequestError
  HttpRequestError::Kind kind = HttpRequestError::Kind::connectionFailed;
  int status = 0;
  QString answerMessage;  // "message" of a JSON error answer
  QString text;           // formatHttpError of it

  bool hasAnswer() const { return fromClient && kind == HttpRequestError::Kind::answer; }
  bool answered(int answerStatus) const { return hasAnswer() && status == answerStatus; }
  bool connectionFailed() const { return fromClient && kind == HttpRequestError::Kind::connectionFailed; }
};

RequestFailure describeFailure(const std::exception_ptr& error);

}  // namespace pelmora
