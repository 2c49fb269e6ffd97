/*
 * Builds API paths and full HTTPS URLs from route values.
 */
#include "transfer/server/api_route.h"

namespace pelmora {

QString apiRoutePath(ApiRoute route) {
  const QString name = route == ApiRoute::preUpload ? QStringLiteral("pre-upload") : enumName(route);
  return apiPathPrefix + name;
}

QString urlFor(ApiRoute route, const QString& host, int port) {
  // An IPv6 host must arrive bracketed, as a colon and port follow.
  return QStringLiteral("https://") + host + QLatin1Char(':') + QString::number(port) + apiRoutePath(route);
}

}  // namespace pelmora
