#include "core/container/block_on.h"
#include "core/persistence/persistence_service.h"
#include "core/persistence/qt_keychain_keyring.h"
#include "transfer/security/security_context.h"
#include "transfer/security/security_context_service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace pelmora;

// Against the session's real keyring: tools/test runs the suite with a session bus and
// an unlocked gnome-keyring-daemon of its own.
class TestKeyringIdentity : public QObject {
  Q_OBJECT

  QTemporaryDir support_;
  QString account_;

  std::shared_ptr<PersistenceService> start() {
    PersistenceStartup startup;
    startup.supportFolder = support_.path();
    startup.ensureIdentity = [](PersistenceService& persistence) {
      return ensureSecurityContext(persistence, QStringLiteral("Pelmora"));
    };
    return blockOn(PersistenceService::init(std::move(startup)));
  }

 private slots:
  void initTestCase() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
             "no session bus: run the suite through tools/test, which provides one with a keyring");
  }

  void firstStartPutsTheKeyIntoTheKeyring() {
    const auto persistence = start();
    account_ = persistence->keyringAccount();
    const StoredSecurityContext context = loadSecurityContext(*persistence);

    const KeyringResult stored = blockOn(QtKeychainKeyring().read(account_));
    QCOMPARE(int(stored.status), int(KeyringStatus::ok));
    QCOMPARE(stored.secret, context.privateKey);
    QVERIFY(keyMatchesCertificate(context));

    QFile file(QDir(support_.path()).filePath(QStringLiteral("preferences.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray preferences = file.readAll();
    QVERIFY(!preferences.contains("PRIVATE KEY"));
    QVERIFY(!preferences.contains(context.privateKey.left(64).toLatin1()));
    QVERIFY(preferences.contains("\"key_store\": \"keyring\""));
    QVERIFY(!QFileInfo::exists(QDir(support_.path()).filePath(QStringLiteral("identity-key.pem"))));
  }

  void fingerprintSurvivesARestart() {
    const QString before = QString::fromLatin1([&] {
      QFile file(QDir(support_.path()).filePath(QStringLiteral("preferences.json")));
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }());
    QVERIFY(!before.isEmpty());
    const StoredSecurityContext context = loadSecurityContext(*start());
    QVERIFY(before.contains(context.certificateHash));
    QVERIFY(keyMatchesCertificate(context));
  }

  void cleanupTestCase() {
    if (!account_.isEmpty()) blockOn(QtKeychainKeyring().remove(account_));
  }
};

QTEST_GUILESS_MAIN(TestKeyringIdentity)
#include "tst_keyring_identity.moc"
