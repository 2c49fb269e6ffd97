/*
 * Collects a request body chunk by chunk in memory, up to a byte limit, and decodes it as UTF-8 in
 * one go.
 */
#include "transfer/server/request_body.h"

#include <QStringDecoder>

#include <stdexcept>

namespace pelmora {

QCoro::Task<std::optional<QString>> readRequestBodyLimited(const HttpRequest& request, qint64 limit) {
  if (declaresLengthAbove(request, limit)) co_return std::nullopt;
  QByteArray bytes;
  while (const auto chunk = co_await request.body().read()) {
    // Checked before appending, so `bytes` never grows past the limit; a body of exactly `limit`
    // bytes still passes.
    if (bytes.size() + chunk->size() > limit) co_return std::nullopt;
    bytes.append(*chunk);
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) throw std::runtime_error("Request body is not valid UTF-8");
  co_return text;
}

}  // namespace pelmora
