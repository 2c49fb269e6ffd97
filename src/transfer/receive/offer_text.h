#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace pelmora {

class HttpRequest;

// The charset named in a Content-Type header, empty when none is.
QByteArray charsetOf(const QByteArray& contentType);

// The offer bytes as text in the charset the header names (UTF-8 when it names none).
// Throws std::runtime_error for an unknown charset or bytes that do not match it.
QString decodeOfferText(const QByteArray& bytes, const QByteArray& contentType);

class TimeSlice;

// The whole offer body as UTF-8, converted from the charset its header names; none when
// it is larger than the offer limit. Throws like decodeOfferText. UTF-8 itself is only
// checked, a slice at a time, so a large offer does not hold the event loop.
QCoro::Task<std::optional<QByteArray>> readOfferUtf8(const HttpRequest& request, TimeSlice& slice);

}  // namespace pelmora
