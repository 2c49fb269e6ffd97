#include "transfer/receive/offer_text.h"

#include "transfer/server/http_request.h"
#include "core/timing/time_slice.h"
#include "transfer/server/request_body.h"

#include <QStringDecoder>

#include <algorithm>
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

namespace {

constexpr qsizetype utf8CheckSlice = 256 * 1024;

bool namesUtf8(const QByteArray& charset) {
  const QByteArray name = charset.toLower();
  return name.isEmpty() || name == "utf-8" || name == "utf8";
}

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

QCoro::Task<std::optional<QByteArray>> readOfferUtf8(const HttpRequest& request, TimeSlice& slice) {
  if (declaresLengthAbove(request, preUploadBodyLimit)) co_return std::nullopt;
  QByteArray bytes;
  // Room for the whole body at once: growing a buffer of megabytes copies it into fresh
  // pages, which held the loop for a tenth of a second at a step. Reserved pages are
  // only taken as the chunks fill them.
  if (request.contentLength) bytes.reserve(qsizetype(*request.contentLength));
  while (const auto chunk = co_await request.body().read()) {
    if (bytes.size() + chunk->size() > preUploadBodyLimit) co_return std::nullopt;
    // A body of unknown length grows by doubling, through the allocator's resize, which
    // can grow a large block where it stands instead of copying it.
    const qsizetype needed = bytes.size() + chunk->size();
    if (needed > bytes.capacity()) {
      bytes.reserve(qsizetype(std::min<qint64>(preUploadBodyLimit, std::max(2 * bytes.capacity(), needed))));
    }
    bytes.append(*chunk);
  }
  const QByteArray contentType = request.header("content-type");
  if (!namesUtf8(charsetOf(contentType))) co_return decodeOfferText(bytes, contentType).toUtf8();
  // Cut only before a character's first byte, so each piece is whole UTF-8 by itself.
  for (qsizetype from = 0; from < bytes.size();) {
    qsizetype to = std::min(bytes.size(), from + utf8CheckSlice);
    while (to < bytes.size() && to > from && isContinuationByte(bytes[to])) --to;
    if (to == from) to = std::min(bytes.size(), from + utf8CheckSlice);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens when the result becomes a text; only its errors matter here.
    const QString piece = decoder.decode(QByteArrayView(bytes).sliced(from, to - from));
    if (decoder.hasError()) throw std::runtime_error("Body does not match its charset");
    from = to;
    if (slice.spent()) co_await slice.giveWay();
  }
  co_return bytes;
}

}  // namespace pelmora
