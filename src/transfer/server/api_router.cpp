/*
 * Keeps handlers in a list searched in order of adding, so the first of two equal routes wins.
 */
#include "transfer/server/api_router.h"

namespace pelmora {

void ApiRouter::add(const QByteArray& method, const QString& path, RouteHandler handler) {
  routes_.push_back(Route{method, path, std::move(handler)});
}

const RouteHandler* ApiRouter::find(const QByteArray& method, const QString& path) const {
  const QByteArray wanted = method == "HEAD" ? QByteArrayLiteral("GET") : method;
  for (const Route& route : routes_) {
    // Points into routes_, so it holds only until the next add, which may move the elements.
    if (route.method == wanted && route.path == path) return &route.handler;
  }
  return nullptr;
}

HttpResponse ApiRouter::notFoundResponse() { return plainTextResponse(404, "Not Found"); }

}  // namespace pelmora
