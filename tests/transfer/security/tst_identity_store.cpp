#include "core/container/app_container.h"
#include "store_fixture.h"
#include "transfer/security/security_context.h"
#include "transfer/security/security_context_service.h"

#include <QTest>

#include <sys/stat.h>

using namespace pelmora;

namespace {

StoreFixture identityStore() {
  StoreFixture store;
  store.ensureIdentity = [](PersistenceService& persistence) {
    return ensureSecurityContext(persistence, QStringLiteral("Pelmora"));
  };
  return store;
}

void verifyConsistent(const StoredSecurityContext& context) {
  QVERIFY(keyMatchesCertificate(context));
  QCOMPARE(certificateFingerprint(context.certificate), context.certificateHash);
}

}  // namespace

class TestIdentityStore : public QObject {
  Q_OBJECT

  StoredSecurityContext spare_;  // a second identity, for the repair cases

 private slots:
  void initTestCase() { spare_ = generateSecurityContext(QStringLiteral("Pelmora")); }

  void firstStartKeepsTheKeyInTheKeyringOnly() {
    StoreFixture store = identityStore();
    const auto persistence = store.open();
    const StoredSecurityContext context = loadSecurityContext(*persistence);
    verifyConsistent(context);
    QCOMPARE(store.keyring->entries.value(persistence->keyringAccount()), context.privateKey);

    const Json file = store.readStore();
    QVERIFY(file["cert"] == context.certificate.toStdString());
    QVERIFY(file["fingerprint"] == context.certificateHash.toStdString());
    QVERIFY(file["key_store"] == "keyring");
    QVERIFY(!file.contains("key"));
    QVERIFY(!QString::fromStdString(file.dump()).contains(context.privateKey.left(64)));
    QVERIFY(!QFileInfo::exists(QDir(store.folder()).filePath(QStringLiteral("identity-key.pem"))));
  }

  void restartKeepsTheIdentity() {
    StoreFixture store = identityStore();
    const StoredSecurityContext first = loadSecurityContext(*store.open());
    const StoredSecurityContext second = loadSecurityContext(*store.open());
    QCOMPARE(second, first);

    AppContainerOverrides overrides;
    overrides.persistence = store.open();
    AppContainer container(std::move(overrides));
    QCOMPARE(container.get<SecurityContextService>().state(), first);
  }

  void aMissingValueReplacesAllThree_data() {
    QTest::addColumn<QString>("lost");
    QTest::newRow("certificate") << QStringLiteral("cert");
    QTest::newRow("fingerprint") << QStringLiteral("fingerprint");
    QTest::newRow("key") << QStringLiteral("key");
  }

  void aMissingValueReplacesAllThree() {
    QFETCH(QString, lost);
    StoreFixture store = identityStore();
    const auto persistence = store.open();
    const StoredSecurityContext before = loadSecurityContext(*persistence);
    if (lost == QLatin1String("key")) {
      store.keyring->entries.clear();
    } else {
      persistence->preferences().remove(lost);
    }
    const StoredSecurityContext after = loadSecurityContext(*store.open());
    QVERIFY(after.certificateHash != before.certificateHash);
    QVERIFY(after.privateKey != before.privateKey);
    verifyConsistent(after);
    QCOMPARE(store.keyring->entries.value(persistence->keyringAccount()), after.privateKey);
  }

  void unavailableKeyringNeverReplacesTheIdentity() {
    StoreFixture store = identityStore();
    const StoredSecurityContext before = loadSecurityContext(*store.open());
    const Json storedBefore = store.readStore();
    const auto entriesBefore = store.keyring->entries;

    store.keyring->failure = KeyringStatus::unavailable;
    QVERIFY_THROWS_EXCEPTION(KeyringUnavailableError, store.open());
    QVERIFY(store.readStore() == storedBefore);
    QCOMPARE(store.keyring->entries, entriesBefore);

    store.keyring->failure = KeyringStatus::ok;
    QCOMPARE(loadSecurityContext(*store.open()), before);
  }

  void unavailableKeyringOnFirstStartCreatesNothing() {
    StoreFixture store = identityStore();
    store.keyring->failure = KeyringStatus::unavailable;
    QVERIFY_THROWS_EXCEPTION(KeyringUnavailableError, store.open());
    const Json file = store.readStore();
    QVERIFY(!file.contains("cert") && !file.contains("fingerprint"));
  }

  void sessionWithoutKeyringKeepsTheKeyInAPrivateFile() {
    StoreFixture store = identityStore();
    store.keyring->failure = KeyringStatus::noBackend;
    LogCapture capture;
    const StoredSecurityContext first = loadSecurityContext(*store.open());
    QVERIFY(capture.hasWarning(QStringLiteral("Init"), QStringLiteral("identity-key.pem")));

    const QString keyFile = QDir(store.folder()).filePath(QStringLiteral("identity-key.pem"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(keyFile).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07777), 0600);
    QFile file(keyFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("-----BEGIN RSA PRIVATE KEY-----\n"));
    QVERIFY(store.readStore()["key_store"] == "file");
    QVERIFY(!store.readStore().contains("key"));

    // The file stays the key's place, also once a keyring appears.
    store.keyring->failure = KeyringStatus::ok;
    store.keyring->calls = 0;
    QCOMPARE(loadSecurityContext(*store.open()), first);
    QCOMPARE(store.keyring->calls, 0);
  }

  void keyringThatHeldTheKeyAndIsGoneIsUnavailable() {
    StoreFixture store = identityStore();
    const StoredSecurityContext before = loadSecurityContext(*store.open());
    store.keyring->failure = KeyringStatus::noBackend;
    QVERIFY_THROWS_EXCEPTION(KeyringUnavailableError, store.open());
    QVERIFY(!QFileInfo::exists(QDir(store.folder()).filePath(QStringLiteral("identity-key.pem"))));
    QVERIFY(store.readStore()["fingerprint"] == before.certificateHash.toStdString());
  }

  void clearTextKeyOfAnEarlierVersionIsMovedOnce() {
    StoreFixture store = identityStore();
    store.writeStore(Json{{"version", 3},
                          {"key", spare_.privateKey.toStdString()},
                          {"cert", spare_.certificate.toStdString()},
                          {"fingerprint", spare_.certificateHash.toStdString()}});

    // While the keyring cannot take it, the clear-text key stays where it is.
    store.keyring->failure = KeyringStatus::unavailable;
    QVERIFY_THROWS_EXCEPTION(KeyringUnavailableError, store.open());
    QVERIFY(store.readStore()["key"] == spare_.privateKey.toStdString());

    store.keyring->failure = KeyringStatus::ok;
    const auto persistence = store.open();
    QCOMPARE(loadSecurityContext(*persistence), spare_);
    QCOMPARE(store.keyring->entries.value(persistence->keyringAccount()), spare_.privateKey);
    QVERIFY(!store.readStore().contains("key"));
    QCOMPARE(loadSecurityContext(*store.open()), spare_);
  }

  void clearTextKeyIsDroppedWhenTheIdentityIsReplaced() {
    StoreFixture store = identityStore();
    store.writeStore(Json{{"version", 3}, {"key", spare_.privateKey.toStdString()}});
    const StoredSecurityContext context = loadSecurityContext(*store.open());
    QVERIFY(context.certificateHash != spare_.certificateHash);
    QVERIFY(!store.readStore().contains("key"));
  }

  void keyOfAnotherCertificateIsReplacedWithWarning() {
    StoreFixture store = identityStore();
    const auto persistence = store.open();
    const StoredSecurityContext own = loadSecurityContext(*persistence);
    store.keyring->entries[persistence->keyringAccount()] = spare_.privateKey;

    LogCapture capture;
    const StoredSecurityContext repaired = loadSecurityContext(*store.open());
    QVERIFY(capture.hasWarning(QStringLiteral("Init"), QStringLiteral("does not belong")));
    verifyConsistent(repaired);
    QVERIFY(repaired.certificateHash != own.certificateHash);
    QVERIFY(repaired.privateKey != spare_.privateKey);
  }

  void wrongFingerprintIsRecomputed() {
    StoreFixture store = identityStore();
    const auto persistence = store.open();
    const StoredSecurityContext own = loadSecurityContext(*persistence);
    persistence->setFingerprint(QString(40, QLatin1Char('0')));

    LogCapture capture;
    QCOMPARE(loadSecurityContext(*store.open()), own);
    QVERIFY(capture.hasWarning(QStringLiteral("Init"), QStringLiteral("not the certificate's")));
    QVERIFY(store.readStore()["fingerprint"] == own.certificateHash.toStdString());
  }
};

QTEST_GUILESS_MAIN(TestIdentityStore)
#include "tst_identity_store.moc"
