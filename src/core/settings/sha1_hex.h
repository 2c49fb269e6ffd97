#pragma once

#include <QByteArray>
#include <QString>

namespace pelmora {

// SHA-1 of the bytes as 40 lowercase hex digits: the form of the inbox password hash
// (over the password's UTF-8) and of certificate fingerprints (over the DER).
QString sha1Hex(const QByteArray& bytes);

}  // namespace pelmora
