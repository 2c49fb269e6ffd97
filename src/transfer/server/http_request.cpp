#include "transfer/server/http_request.h"


namespace pelmora {

void HttpBodyStream::append(QByteArray chunk) {
  if (chunk.isEmpty() || finished_ || failure_) return;
  buffered_ += chunk.size();
  received_ += chunk.size();
  chunks_.push_back(std::move(chunk));
  wakeReader();
}

void HttpBodyStream::finish() {
  if (finished_ || failure_) return;
  finished_ = true;
  wakeReader();
}

void HttpBodyStream::fail(const QString& reason) {
  if (finished_ || failure_) return;
  failure_ = reason;
  wakeReader();
}

void HttpBodyStream::wakeReader() {
  if (!reader_) return;
  // The reader holds the stream alive while it waits, so this event is delivered.
  QMetaObject::invokeMethod(
      this, [reader = std::exchange(reader_, {})] { reader.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<std::optional<QByteArray>> HttpBodyStream::read() {
  ChangeAwaiter change{this};
  while (chunks_.empty() && !finished_ && !failure_) co_await change;
  if (!chunks_.empty()) {
    QByteArray chunk = std::move(chunks_.front());
    chunks_.pop_front();
    const bool wasFull = buffered_ >= maxBufferedBytes;
    buffered_ -= chunk.size();
    // Only a full buffer stopped the connection's reading; waking it for every chunk
    // would cost a posted event per chunk, more than the chunk's decryption.
    if (wasFull && buffered_ < maxBufferedBytes) emit drained();
    co_return chunk;
  }
  if (failure_) throw HttpBodyError(failure_->toStdString());
  co_return std::nullopt;
}

void HttpClientLink::close() {
  if (closed_) return;
  closed_ = true;
  emit closed();
}

QByteArray HttpRequest::header(const QByteArray& lowerCaseName) const {
  for (const auto& [name, value] : headers) {
    if (name == lowerCaseName) return value;
  }
  return {};
}

std::optional<QString> HttpRequest::queryValue(const QString& key) const {
  if (!query.hasQueryItem(key)) return std::nullopt;
  return query.queryItemValue(key, QUrl::FullyDecoded);
}

QString HttpRequest::remoteAddressText() const {
  bool isV4 = false;
  const quint32 v4 = remoteAddress.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4).toString() : remoteAddress.toString();
}

}  // namespace pelmora
