/*
 * Hashes bytes with OpenSSL and returns the SHA-1 digest as 40 lowercase hex digits, or throws
 * when hashing fails.
 */
#include "core/settings/sha1_hex.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace pelmora {

QString sha1Hex(const QByteArray& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("SHA-1 digest failed");
  }
  // Only the length bytes written are used, 20 for SHA-1, not the whole buffer.
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

}  // namespace pelmora
