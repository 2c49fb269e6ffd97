#include "transfer/receive/offer_text.h"

#include "transfer/server/http_request.h"
#include "transfer/server/request_body.h"

#include <QStringDecoder>

#include <stdexcept>

namespace pelmora {

QByteArray charsetOf(const QByteArray& contentType) {
  for (const QByteArray& part : contentType.split(';')) {
    const QByteArray trimmed = part.trimmed();
    if (trimmed.toLower().startsWith("charset=")) {
      QByteArray name = trimmed.mid(8).trimmed();
      if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) name = name.mid(1, name.size() - 2);
      return name;
    }
  }
  return {};
}

QString decodeOfferText(const QByteArray& bytes, const QByteArray& contentType) {
  const QByteArray charset = charsetOf(contentType);
  QStringDecoder decoder(charset.isEmpty() ? "UTF-8" : charset.constData(), QStringDecoder::Flag::Stateless);
  if (!decoder.isValid()) throw std::runtime_error("Unknown charset");
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) throw std::runtime_error("Body does not match its charset");
  return text;
}

QCoro::Task<std::optional<QString>> readOfferText(const HttpRequest& request) {
  if (declaresLengthAbove(request, preUploadBodyLimit)) co_return std::nullopt;
  QByteArray bytes;
  while (const auto chunk = co_await request.body().read()) {
    if (bytes.size() + chunk->size() > preUploadBodyLimit) co_return std::nullopt;
    bytes.append(*chunk);
  }
  co_return decodeOfferText(bytes, request.header("content-type"));
}

}  // namespace pelmora
