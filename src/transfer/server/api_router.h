#pragma once

#include "transfer/server/http_request.h"
#include "transfer/server/http_response.h"

#include <functional>
#include <vector>

namespace pelmora {

using RouteHandler = std::function<QCoro::Task<HttpResponse>(const HttpRequest&)>;

// Method and exact path to a handler. Anything else is the router's own 404, which is
// not a JSON refusal; HEAD is answered by the GET route of the same path.
class ApiRouter {
 public:
  void add(const QByteArray& method, const QString& path, RouteHandler handler);

  // The handler for a request, or none: the caller then answers notFoundResponse.
  const RouteHandler* find(const QByteArray& method, const QString& path) const;

  static HttpResponse notFoundResponse();

 private:
  struct Route {
    QByteArray method;
    QString path;
    RouteHandler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace pelmora
