#pragma once

#include "core/settings/sha1_hex.h"
#include "transfer/security/stored_security_context.h"

#include <QSslCertificate>
#include <QSslKey>

namespace pelmora {

// How long a new certificate is valid: about 42 years, so an identity never expires in use.
inline constexpr int certificateValidityDays = 15330;

// A new RSA 2048 key pair and a self-signed certificate for it: v3, serial 1,
// sha256WithRSAEncryption, no extensions, subject = issuer = CN=<commonName> followed
// by empty O, OU, L, ST and C. Throws std::runtime_error when the toolkit fails.
StoredSecurityContext generateSecurityContext(const QString& commonName);

// The base64 body of a PEM text (CR LF or LF, marker and blank lines dropped); a bare
// body comes back unchanged.
QString pemBody(const QString& text);

// SHA-1 over the DER of a certificate given as PEM or as a bare base64 body.
QString certificateFingerprint(const QString& certificate);

// The stored bodies armoured for a TLS context: the key as a PKCS#1 PEM block with LF
// between its 64-character lines, the certificate with CR LF.
QByteArray armouredPrivateKey(const StoredSecurityContext& context);
QByteArray armouredCertificate(const StoredSecurityContext& context);

QSslKey sslKeyOf(const StoredSecurityContext& context);
QSslCertificate sslCertificateOf(const StoredSecurityContext& context);

// SHA-1 over the certificate's DER, 40 lowercase hex digits: how peers are identified.
QString fingerprintOf(const QSslCertificate& certificate);

// Whether the private key parses and belongs to the certificate's public key.
bool keyMatchesCertificate(const StoredSecurityContext& context);

}  // namespace pelmora
