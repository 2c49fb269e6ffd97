/*
 * Creates the device's TLS identity and converts it between its stored and usable forms.
 * generateSecurityContext makes an RSA key, signs a certificate with it and stores both as bare
 * base64 of their DER bytes, beside a hash of the certificate. The ssl functions put PEM armour
 * around that text for Qt to parse, while pemBody takes armour off. OpenSSL failures during
 * generation become exceptions; keyMatchesCertificate answers false instead.
 */
#include "transfer/security/security_context.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <QStringList>

#include <ctime>
#include <memory>
#include <stdexcept>

namespace pelmora {
namespace {

constexpr int rsaBits = 2048;
constexpr unsigned long rsaExponent = 65537;

// The free function is part of the type, so these pointers carry no extra state. unique_ptr does
// not call it for null.
template <class T, void (*Free)(T*)>
struct OpenSslDeleter {
  void operator()(T* pointer) const { Free(pointer); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using PKeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslDeleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using BigNumPtr = std::unique_ptr<BIGNUM, OpenSslDeleter<BIGNUM, BN_free>>;
using EncoderCtxPtr = std::unique_ptr<OSSL_ENCODER_CTX, OpenSslDeleter<OSSL_ENCODER_CTX, OSSL_ENCODER_CTX_free>>;

// Reports the oldest error in this thread's queue, or "unknown error" if there is none. The rest
// is cleared so that a later OpenSSL call is not blamed for it.
[[noreturn]] void failWithOpenSslError(const char* step) {
  const unsigned long code = ERR_get_error();
  char reason[256] = "unknown error";
  if (code != 0) ERR_error_string_n(code, reason, sizeof reason);
  ERR_clear_error();
  throw std::runtime_error(std::string("TLS identity: ") + step + " failed: " + reason);
}

// For calls where any positive result means success: X509_sign, for one, returns the signature's
// length rather than 1. Those returning a pointer are tested where they are made.
void check(int result, const char* step) {
  if (result <= 0) failWithOpenSslError(step);
}

PKeyPtr generateRsaKey() {
  PKeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (!context) failWithOpenSslError("creating the key generator");
  // The generator must be initialised before its size and exponent can be set.
  check(EVP_PKEY_keygen_init(context.get()), "starting key generation");
  check(EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), rsaBits), "setting the key size");
  BigNumPtr exponent(BN_new());
  if (!exponent || BN_set_word(exponent.get(), rsaExponent) != 1) failWithOpenSslError("setting the exponent");
  // The set1 form leaves ownership of the number here, so the smart pointer still frees it.
  check(EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context.get(), exponent.get()), "setting the exponent");
  // Null asks OpenSSL to allocate the key; the returned pointer takes ownership.
  EVP_PKEY* key = nullptr;
  check(EVP_PKEY_keygen(context.get(), &key), "generating the RSA key");
  return PKeyPtr(key);
}

// PrintableString's alphabet (X.680): letters, digits, space and '()+,-./:=?.
bool isPrintableString(const QString& text) {
  // "Anna's PC" passes, while "My_PC" does not because of the underscore. Empty text passes, so
  // the empty subject fields become PrintableString.
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                    QStringView(u" '()+,-./:=?").contains(c);
    if (!ok) return false;
  }
  return true;
}

void addNameEntry(X509_NAME* name, const char* attribute, const QString& value) {
  const QByteArray bytes = value.toUtf8();
  // A plain string type (not MBSTRING_*) is written as given; that is also how the
  // empty attribute values get past OpenSSL's minimum lengths.
  const int type = isPrintableString(value) ? V_ASN1_PRINTABLESTRING : V_ASN1_UTF8STRING;
  // The length is given outright, so an empty value is written as zero bytes. The final -1 and 0
  // append the entry as a new component, which keeps the subject in call order.
  check(X509_NAME_add_entry_by_txt(name, attribute, type, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                   int(bytes.size()), -1, 0),
        "writing the subject");
}

QByteArray derOfCertificate(X509* certificate) {
  // Starting from null makes OpenSSL allocate the buffer. QByteArray copies it, so it can be freed
  // before returning.
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  if (length <= 0) failWithOpenSslError("encoding the certificate");
  QByteArray bytes(reinterpret_cast<const char*>(der), length);
  OPENSSL_free(der);
  return bytes;
}

QByteArray pkcs1DerOfKey(EVP_PKEY* key) {
  // For an RSA key "type-specific" means the PKCS#1 structure, the one the "RSA PRIVATE KEY" label
  // announces. PKCS#8 would need another label.
  EncoderCtxPtr encoder(OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_KEYPAIR, "DER", "type-specific", nullptr));
  // The context can be created even when no encoder fits the request, so the count is tested too.
  if (!encoder || OSSL_ENCODER_CTX_get_num_encoders(encoder.get()) == 0) failWithOpenSslError("preparing the key encoder");
  unsigned char* der = nullptr;
  size_t length = 0;
  check(OSSL_ENCODER_to_data(encoder.get(), &der, &length), "encoding the private key");
  QByteArray bytes(reinterpret_cast<const char*>(der), qsizetype(length));
  OPENSSL_free(der);
  return bytes;
}

X509Ptr buildSelfSignedCertificate(EVP_PKEY* key, const QString& commonName) {
  X509Ptr certificate(X509_new());
  if (!certificate) failWithOpenSslError("creating the certificate");
  check(X509_set_version(certificate.get(), X509_VERSION_3), "setting the version");
  check(ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1), "setting the serial number");

  // This pointer belongs to the certificate and must not be freed; entries added to it change the
  // certificate directly.
  X509_NAME* subject = X509_get_subject_name(certificate.get());
  addNameEntry(subject, "CN", commonName);
  for (const char* attribute : {"O", "OU", "L", "ST", "C"}) addNameEntry(subject, attribute, QString());
  // Issuer and subject are equal because the certificate signs itself. The name is copied, so the
  // subject must be complete by now.
  check(X509_set_issuer_name(certificate.get(), subject), "setting the issuer");

  // ASN1_TIME_set/adj pick UTCTime up to 2049 and GeneralizedTime from 2050 on.
  const std::time_t now = std::time(nullptr);
  if (!ASN1_TIME_set(X509_getm_notBefore(certificate.get()), now)) failWithOpenSslError("setting not-before");
  if (!ASN1_TIME_adj(X509_getm_notAfter(certificate.get()), now, certificateValidityDays, 0)) {
    failWithOpenSslError("setting not-after");
  }

  check(X509_set_pubkey(certificate.get(), key), "setting the public key");
  // Has to come last: the signature covers all the fields set above, and changing one afterwards
  // would make it invalid.
  check(X509_sign(certificate.get(), key, EVP_sha256()), "signing the certificate");
  return certificate;
}

// Lines of at most 64 characters, as PEM writes them.
QByteArray armour(const QString& body, const char* label, const char* lineBreak) {
  const QByteArray bytes = body.toLatin1();
  QByteArrayList lines;
  // The last line takes what remains: 1,624 characters give 25 full lines and one of 24.
  for (qsizetype i = 0; i < bytes.size(); i += 64) lines << bytes.mid(i, 64);
  // The chosen line break goes only between body lines; the ones next to the BEGIN and END lines
  // are a plain newline.
  return QByteArray("-----BEGIN ") + label + "-----\n" + lines.join(lineBreak) + "\n-----END " + label + "-----";
}

}  // namespace

StoredSecurityContext generateSecurityContext(const QString& commonName) {
  const PKeyPtr key = generateRsaKey();
  const X509Ptr certificate = buildSelfSignedCertificate(key.get(), commonName);
  // Encoded once, so the stored certificate and its hash come from the same bytes.
  const QByteArray certificateDer = derOfCertificate(certificate.get());
  return StoredSecurityContext{
      .privateKey = QString::fromLatin1(pkcs1DerOfKey(key.get()).toBase64()),
      .certificate = QString::fromLatin1(certificateDer.toBase64()),
      .certificateHash = sha1Hex(certificateDer),
  };
}

// Joins the base64 lines into one: BEGIN, "AAAA", "BBBB", END gives "AAAABBBB". Text that is
// already bare and on one line comes back unchanged.
QString pemBody(const QString& text) {
  QString normalised = text;
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList kept;
  for (const QString& line : normalised.split(QLatin1Char('\n'))) {
    if (line.isEmpty() || line.startsWith(QStringLiteral("-----"))) continue;
    kept << line;
  }
  return kept.join(QString());
}

// Accepts a certificate with or without armour. For a generated one the result equals its stored
// certificateHash.
QString certificateFingerprint(const QString& certificate) {
  return sha1Hex(QByteArray::fromBase64(pemBody(certificate).toLatin1()));
}

QByteArray armouredPrivateKey(const StoredSecurityContext& context) {
  return armour(context.privateKey, "RSA PRIVATE KEY", "\n");
}

QByteArray armouredCertificate(const StoredSecurityContext& context) {
  return armour(context.certificate, "CERTIFICATE", "\r\n");
}

// Qt reports text it cannot parse as a null key rather than by throwing, so callers have to test
// isNull; the same goes for the certificate below.
QSslKey sslKeyOf(const StoredSecurityContext& context) {
  return QSslKey(armouredPrivateKey(context), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
}

QSslCertificate sslCertificateOf(const StoredSecurityContext& context) {
  return QSslCertificate(armouredCertificate(context), QSsl::Pem);
}

// Hashes the DER form, as the stored hash does, so the two can be compared directly.
QString fingerprintOf(const QSslCertificate& certificate) { return sha1Hex(certificate.toDer()); }

bool keyMatchesCertificate(const StoredSecurityContext& context) {
  // Both fields are expected as bare base64; armour is not taken off here.
  const QByteArray keyDer = QByteArray::fromBase64(context.privateKey.toLatin1());
  const QByteArray certificateDer = QByteArray::fromBase64(context.certificate.toLatin1());
  // The d2i calls advance the pointer they are given, so they get these separate ones. The byte
  // arrays must outlive the parsing.
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(keyDer.constData());
  const auto* certificateBytes = reinterpret_cast<const unsigned char*>(certificateDer.constData());
  const PKeyPtr key(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &keyBytes, long(keyDer.size())));
  const X509Ptr certificate(d2i_X509(nullptr, &certificateBytes, long(certificateDer.size())));
  const bool matches = key && certificate && X509_check_private_key(certificate.get(), key.get()) == 1;
  // Unreadable data is an ordinary "no" here, so its errors are not left in the queue for a later
  // call to report.
  ERR_clear_error();
  return matches;
}

}  // namespace pelmora
