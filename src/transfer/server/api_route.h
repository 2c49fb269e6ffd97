#pragma once

#include "core/models/json_codec.h"

namespace pelmora {

// The routes of the API; every peer of the protocol uses these exact paths.
enum class ApiRoute { info, hello, pair, notify, preUpload, upload, cancel, show };

template <>
struct EnumTraits<ApiRoute> {
  static constexpr const char* typeName = "ApiRoute";
  static constexpr std::array names{"info", "hello", "pair", "notify", "preUpload", "upload", "cancel", "show"};
  static constexpr ApiRoute fallback = ApiRoute::info;
};

inline const QString apiPathPrefix = QStringLiteral("/darova/tarvel/");

// "/darova/tarvel/<route>"; pre-upload is written with a dash.
QString apiRoutePath(ApiRoute route);

// "https://<host>:<port><path>", the host used exactly as given.
QString urlFor(ApiRoute route, const QString& host, int port);

}  // namespace pelmora
