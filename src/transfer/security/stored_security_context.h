#pragma once

#include "core/models/json_codec.h"

namespace pelmora {

// The device's TLS identity as it is kept: base64 DER bodies without PEM armour, and the
// certificate's SHA-1 fingerprint, which is this device's identity on the network.
struct StoredSecurityContext {
  QString privateKey;       // PKCS#1 RSAPrivateKey
  QString certificate;      // X.509
  QString certificateHash;  // 40 lowercase hex digits

  friend bool operator==(const StoredSecurityContext&, const StoredSecurityContext&) = default;
};

template <>
struct RecordTraits<StoredSecurityContext> {
  static constexpr const char* name = "StoredSecurityContext";
  static auto fields() {
    return std::make_tuple(field("privateKey", &StoredSecurityContext::privateKey),
                           field("certificate", &StoredSecurityContext::certificate),
                           field("certificateHash", &StoredSecurityContext::certificateHash));
  }
};

}  // namespace pelmora
