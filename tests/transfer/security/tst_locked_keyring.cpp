#include "core/container/block_on.h"
#include "core/persistence/persistence_service.h"
#include "core/persistence/qt_keychain_keyring.h"
#include "transfer/security/security_context_service.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace pelmora;

namespace {

const QString secretsName = QStringLiteral("org.freedesktop.secrets");

bool waitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    QTest::qWait(50);
  }
  return false;
}

}  // namespace

// A keyring of this test's own, on a session bus of its own, so that it can be locked
// and stopped without touching the keyring other tests share.
class TestLockedKeyring : public QObject {
  Q_OBJECT

  QTemporaryDir home_;
  QProcess bus_;
  QProcess keyring_;

  std::shared_ptr<PersistenceService> start(const QString& folder) {
    PersistenceStartup startup;
    startup.supportFolder = folder;
    startup.keyring = std::make_shared<QtKeychainKeyring>(std::chrono::milliseconds(5000));
    startup.ensureIdentity = [](PersistenceService& persistence) {
      return ensureSecurityContext(persistence, QStringLiteral("Pelmora"));
    };
    return blockOn(PersistenceService::init(std::move(startup)));
  }

  QByteArray preferencesOf(const QString& folder) {
    QFile file(QDir(folder).filePath(QStringLiteral("preferences.json")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private slots:
  void initTestCase() {
    const QString socket = home_.filePath(QStringLiteral("bus"));
    QFile config(home_.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // No service directories: nothing is started on demand.
    config.write(QStringLiteral(
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
                     "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/></policy>"
                     "</busconfig>\n")
                     .arg(socket)
                     .toUtf8());
    config.close();
    bus_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                QStringLiteral("--nopidfile")});
    QVERIFY(bus_.waitForStarted());
    QVERIFY(waitUntil([&] { return QFileInfo::exists(socket); }));
    // Before the first bus use of this process, so Qt and QtKeychain both connect here.
    const QString address = QStringLiteral("unix:path=") + socket;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    keyring_.setProcessEnvironment(environment);
    keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                    QStringLiteral("--control-directory=") + home_.filePath(QStringLiteral("control"))});
    QVERIFY(keyring_.waitForStarted());
    keyring_.write("pelmora");
    keyring_.closeWriteChannel();
    QVERIFY(waitUntil([] {
      return QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsName).value();
    }));
  }

  void lockedKeyringStopsTheStartAndKeepsTheIdentity() {
    QTemporaryDir support;
    const QString fingerprint = loadSecurityContext(*start(support.path())).certificateHash;

    QDBusMessage lock = QDBusMessage::createMethodCall(secretsName, QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("Lock"));
    lock << QVariant::fromValue(QList<QDBusObjectPath>{
        QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
    QCOMPARE(QDBusConnection::sessionBus().call(lock).type(), QDBusMessage::ReplyMessage);

    // A locked collection hides the entry; the read must say "locked", not "not
    // found", or a start whose keyring gets unlocked at the prompt would replace the key.
    const QByteArray before = preferencesOf(support.path());
    try {
      start(support.path());
      QFAIL("started with a locked keyring");
    } catch (const KeyringUnavailableError& e) {
      QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("the keyring is locked")), e.what());
    }
    QCOMPARE(preferencesOf(support.path()), before);
    QVERIFY(before.contains(fingerprint.toLatin1()));
  }

  void busWithoutSecretServiceFallsBackOnlyForNewKeys() {
    // A store that records its key as kept in the keyring.
    QTemporaryDir used;
    {
      QFile file(QDir(used.path()).filePath(QStringLiteral("preferences.json")));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(R"({"version": 3, "key_store": "keyring", "cert": "x", "fingerprint": "y"})");
    }
    keyring_.terminate();
    QVERIFY(keyring_.waitForFinished());
    QVERIFY(waitUntil([] {
      return !QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsName).value();
    }));

    // A key that lives in the keyring is not replaced because the keyring is gone.
    QVERIFY_THROWS_EXCEPTION(KeyringUnavailableError, start(used.path()));
    QVERIFY(preferencesOf(used.path()).contains("\"fingerprint\": \"y\""));

    // A new installation in such a session keeps its key in a private file.
    QTemporaryDir fresh;
    const auto persistence = start(fresh.path());
    QVERIFY(QFileInfo::exists(QDir(fresh.path()).filePath(QStringLiteral("identity-key.pem"))));
    QVERIFY(preferencesOf(fresh.path()).contains("\"key_store\": \"file\""));
    QCOMPARE(loadSecurityContext(*start(fresh.path())), loadSecurityContext(*persistence));
  }

  void cleanupTestCase() {
    for (QProcess* process : {&keyring_, &bus_}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(3000)) process->kill();
    }
  }
};

QTEST_GUILESS_MAIN(TestLockedKeyring)
#include "tst_locked_keyring.moc"
