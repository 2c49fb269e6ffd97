#include "transfer/security/security_context.h"

#include <QSignalSpy>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

using namespace pelmora;

namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr parseCertificate(const QString& body) {
  const QByteArray der = QByteArray::fromBase64(body.toLatin1());
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
  return X509Ptr(d2i_X509(nullptr, &bytes, long(der.size())));
}

QString entryText(const X509_NAME_ENTRY* entry) {
  const ASN1_STRING* data = X509_NAME_ENTRY_get_data(entry);
  return QString::fromUtf8(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)), ASN1_STRING_length(data));
}

}  // namespace

class TestSecurityContext : public QObject {
  Q_OBJECT

 private:
  StoredSecurityContext identity_;

 private slots:
  void initTestCase() { identity_ = generateSecurityContext(QStringLiteral("Pelmora")); }

  void certificateHasExactlyTheFixedFields() {
    const X509Ptr certificate = parseCertificate(identity_.certificate);
    QVERIFY(certificate);
    QCOMPARE(X509_get_version(certificate.get()), long(X509_VERSION_3));
    QCOMPARE(ASN1_INTEGER_get(X509_get0_serialNumber(certificate.get())), 1L);
    QCOMPARE(X509_get_signature_nid(certificate.get()), NID_sha256WithRSAEncryption);
    QCOMPARE(X509_get_ext_count(certificate.get()), 0);

    // sha256WithRSAEncryption carries explicit NULL parameters.
    const X509_ALGOR* algorithm = nullptr;
    X509_get0_signature(nullptr, &algorithm, certificate.get());
    int parameterType = 0;
    X509_ALGOR_get0(nullptr, &parameterType, nullptr, algorithm);
    QCOMPARE(parameterType, V_ASN1_NULL);

    const X509_NAME* subject = X509_get_subject_name(certificate.get());
    QCOMPARE(X509_NAME_cmp(subject, X509_get_issuer_name(certificate.get())), 0);
    const int expectedNids[] = {NID_commonName,       NID_organizationName,        NID_organizationalUnitName,
                                NID_localityName,     NID_stateOrProvinceName,     NID_countryName};
    QCOMPARE(X509_NAME_entry_count(subject), 6);
    for (int i = 0; i < 6; ++i) {
      const X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, i);
      QCOMPARE(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)), expectedNids[i]);
      QCOMPARE(ASN1_STRING_type(X509_NAME_ENTRY_get_data(entry)), V_ASN1_PRINTABLESTRING);
      QCOMPARE(entryText(entry), i == 0 ? QStringLiteral("Pelmora") : QString());
    }

    int days = 0, seconds = 0;
    QVERIFY(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(certificate.get()),
                           X509_get0_notAfter(certificate.get())));
    QCOMPARE(days, certificateValidityDays);
    QCOMPARE(seconds, 0);
    // RFC 5280: UTCTime up to 2049, GeneralizedTime from 2050 on.
    QCOMPARE(ASN1_STRING_type(X509_get0_notBefore(certificate.get())), V_ASN1_UTCTIME);
    QCOMPARE(ASN1_STRING_type(X509_get0_notAfter(certificate.get())), V_ASN1_GENERALIZEDTIME);
    const qint64 startDelta = std::abs(
        QDateTime::currentDateTimeUtc().secsTo(sslCertificateOf(identity_).effectiveDate()));
    QVERIFY2(startDelta < 120, "not-before is the moment of generation");
  }

  void keyIsPkcs1Rsa2048WithExponent65537() {
    const QByteArray der = QByteArray::fromBase64(identity_.privateKey.toLatin1());
    // RSAPrivateKey: SEQUENCE { INTEGER 0, INTEGER modulus, ... }; PKCS#8 would have an
    // AlgorithmIdentifier SEQUENCE after the version.
    QCOMPARE(der.mid(4, 3), QByteArray("\x02\x01\x00", 3));
    QCOMPARE(quint8(der.at(7)), quint8(0x02));
    QVERIFY(!identity_.privateKey.contains(QLatin1Char('\n')));

    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &bytes, long(der.size())),
                                                           EVP_PKEY_free);
    QVERIFY(key);
    QCOMPARE(EVP_PKEY_get_bits(key.get()), 2048);
    BIGNUM* exponent = nullptr;
    QVERIFY(EVP_PKEY_get_bn_param(key.get(), "e", &exponent));
    QCOMPARE(BN_get_word(exponent), 65537UL);
    BN_free(exponent);
  }

  void subjectTypeFollowsTheTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("type");
    QTest::newRow("printable with space and punctuation") << QStringLiteral("Pel-mora (2).x") << V_ASN1_PRINTABLESTRING;
    QTest::newRow("ascii outside PrintableString") << QStringLiteral("Pelmora_*") << V_ASN1_UTF8STRING;
    QTest::newRow("cyrillic") << QStringLiteral("Пелмора") << V_ASN1_UTF8STRING;
  }

  void subjectTypeFollowsTheTitle() {
    QFETCH(QString, title);
    QFETCH(int, type);
    const X509Ptr certificate = parseCertificate(generateSecurityContext(title).certificate);
    const X509_NAME_ENTRY* commonName = X509_NAME_get_entry(X509_get_subject_name(certificate.get()), 0);
    QCOMPARE(ASN1_STRING_type(X509_NAME_ENTRY_get_data(commonName)), type);
    QCOMPARE(entryText(commonName), title);
  }

  void fingerprintIsSha1OfTheCertificateDer() {
    QCOMPARE(identity_.certificateHash.size(), 40);
    QCOMPARE(identity_.certificateHash, identity_.certificateHash.toLower());
    QCOMPARE(certificateFingerprint(identity_.certificate), identity_.certificateHash);
    QCOMPARE(certificateFingerprint(QString::fromLatin1(armouredCertificate(identity_))), identity_.certificateHash);
    QCOMPARE(fingerprintOf(sslCertificateOf(identity_)), identity_.certificateHash);
  }

  void sha1HexIsPlainSha1_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    QTest::newRow("abc") << QByteArray("abc") << QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d");
    QTest::newRow("utf-8 text") << QStringLiteral("ü").toUtf8() << QStringLiteral("94a759fd37735430753c7b6b80684306d80ea16e");
  }

  void sha1HexIsPlainSha1() {
    QFETCH(QByteArray, input);
    QFETCH(QString, digest);
    QCOMPARE(sha1Hex(input), digest);
  }

  void pemBodyStripsArmour_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("LF") << QStringLiteral("-----BEGIN X-----\nQUJD\nREVG\n-----END X-----\n");
    QTest::newRow("CR LF") << QStringLiteral("-----BEGIN X-----\r\nQUJD\r\nREVG\r\n-----END X-----\r\n");
    QTest::newRow("blank lines inside") << QStringLiteral("-----BEGIN X-----\n\nQUJD\n\nREVG\n-----END X-----");
    QTest::newRow("bare body") << QStringLiteral("QUJDREVG");
  }

  void pemBodyStripsArmour() {
    QFETCH(QString, text);
    QCOMPARE(pemBody(text), QStringLiteral("QUJDREVG"));
  }

  void armourUses64CharacterLines() {
    const QByteArray certificate = armouredCertificate(identity_);
    QVERIFY(certificate.startsWith("-----BEGIN CERTIFICATE-----\n"));
    QVERIFY(certificate.endsWith("\n-----END CERTIFICATE-----"));
    const QByteArrayList certificateLines =
        certificate.mid(28, certificate.size() - 28 - 26).split('\n');
    for (qsizetype i = 0; i + 1 < certificateLines.size(); ++i) QCOMPARE(certificateLines[i], certificateLines[i].left(64) + '\r');
    QVERIFY(certificateLines.last().size() <= 64 && !certificateLines.last().contains('\r'));

    const QByteArray key = armouredPrivateKey(identity_);
    QVERIFY(key.startsWith("-----BEGIN RSA PRIVATE KEY-----\n"));
    QVERIFY(!key.contains('\r'));
    const QByteArrayList keyLines = key.split('\n');
    for (qsizetype i = 1; i + 2 < keyLines.size(); ++i) QCOMPARE(keyLines[i].size(), 64);

    QVERIFY(!sslKeyOf(identity_).isNull());
    QVERIFY(!sslCertificateOf(identity_).isNull());
  }

  void keyMatchesOnlyItsOwnCertificate() {
    QVERIFY(keyMatchesCertificate(identity_));
    StoredSecurityContext mixed = identity_;
    mixed.privateKey = generateSecurityContext(QStringLiteral("Pelmora")).privateKey;
    QVERIFY(!keyMatchesCertificate(mixed));
    mixed.privateKey = QStringLiteral("bm90IGEga2V5");
    QVERIFY(!keyMatchesCertificate(mixed));
  }

  // The identity as a TLS server presents it: a client sees the stored fingerprint.
  void servesTlsWithTheIdentity() {
    QSslServer server;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(sslCertificateOf(identity_));
    configuration.setPrivateKey(sslKeyOf(identity_));
    server.setSslConfiguration(configuration);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    QSslSocket client;
    client.setPeerVerifyMode(QSslSocket::QueryPeer);
    QSignalSpy encrypted(&client, &QSslSocket::encrypted);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
    QVERIFY(encrypted.wait(5000));
    QCOMPARE(fingerprintOf(client.peerCertificate()), identity_.certificateHash);
  }
};

QTEST_GUILESS_MAIN(TestSecurityContext)
#include "tst_security_context.moc"
