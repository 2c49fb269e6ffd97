/*
 * Builds the server's plain-text answers and maps a status code to the phrase that stands beside
 * it in an HTTP status line.
 */
#include "transfer/server/http_response.h"

namespace pelmora {

HttpResponse plainTextResponse(int status, const QByteArray& text) {
  return HttpResponse{status, QByteArrayLiteral("text/plain; charset=utf-8"), text};
}

QByteArray httpReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 423: return "Locked";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // A code that is not in the table still gets a non-empty phrase, so 418 yields "Status" and
    // callers need no branch for unknown codes.
    default: return "Status";
  }
}

}  // namespace pelmora
