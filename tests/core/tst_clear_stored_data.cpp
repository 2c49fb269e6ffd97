// The reset of the information page over a temporary support folder: received files,
// the private key (fake keyring, key file, and the session's real keyring) and the
// store go; a link in the inbox's place is removed without emptying its target.

#include "core/persistence/clear_stored_data.h"
#include "core/persistence/qt_keychain_keyring.h"
#include "store_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace pelmora;

namespace {

const QString kSecret = QStringLiteral("MIIEowIBAAKCAQEA");

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// A started store with an identity of sorts and a paired-device list.
std::shared_ptr<PersistenceService> startedStore(StoreFixture& fixture) {
  // Has to be set before open, which hands it to the service. It stays in the fixture, so later
  // opens are given it too.
  fixture.ensureIdentity = [](PersistenceService& persistence) -> QCoro::Task<> {
    co_await persistence.writePrivateKey(kSecret);
    persistence.setCertificate(QStringLiteral("CERT"));
    persistence.setFingerprint(QStringLiteral("ABCD"));
  };
  auto persistence = fixture.open();
  persistence->setFavoriteDevices({});
  // Leaves a mark in the store that the check for a first start relies on.
  persistence->setWelcomeCompleted();
  return persistence;
}

}  // namespace

class TestClearStoredData : public QObject {
  Q_OBJECT

 private slots:
  void emptiesTheStoreAndDeletesInboxAndKey() {
    StoreFixture fixture;
    const auto persistence = startedStore(fixture);
    // Starting the store does not create the inbox, so the test makes it. The file lies in a
    // subfolder to show that the deletion goes down the whole tree.
    QVERIFY(QDir().mkpath(persistence->defaultDestination() + QStringLiteral("/sub")));
    writeFile(persistence->defaultDestination() + QStringLiteral("/sub/photo.jpg"), "jpeg");
    // Shows that the key did reach the keyring; otherwise finding it empty afterwards would prove
    // nothing.
    QVERIFY(fixture.keyring->entries.contains(persistence->keyringAccount()));

    blockOn(clearStoredData(*persistence));

    QVERIFY(!QFileInfo::exists(persistence->defaultDestination()));
    QVERIFY(fixture.keyring->entries.isEmpty());
    // The reset must reach both the file on disk and the values the running service holds in
    // memory, so each is checked.
    QVERIFY(fixture.readStore().empty());
    QVERIFY(!persistence->preferences().contains(QStringLiteral("fingerprint")));
    // The running program still holds its key for the server it serves with.
    QCOMPARE(persistence->privateKey(), std::optional<QString>(kSecret));
    // The next start is a first start.
    const auto next = fixture.open();
    QVERIFY(!next->isWelcomeCompleted());
  }

  void aLinkInTheInboxsPlaceIsRemovedAsALink() {
    StoreFixture fixture;
    const auto persistence = startedStore(fixture);
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("keep.txt")), "mine");
    // The link can be made because nothing stands at the inbox's path yet.
    QVERIFY(QFile::link(outside.path(), persistence->defaultDestination()));

    blockOn(clearStoredData(*persistence));

    // exists() follows links and would also be false for a link whose target is gone, so the link
    // itself is checked first.
    QVERIFY(!QFileInfo(persistence->defaultDestination()).isSymLink());
    QVERIFY(!QFileInfo::exists(persistence->defaultDestination()));
    QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("keep.txt"))));
    QVERIFY(fixture.readStore().empty());
  }

  void aLinkInsideTheInboxIsNotFollowed() {
    StoreFixture fixture;
    const auto persistence = startedStore(fixture);
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("keep.txt")), "mine");
    QVERIFY(QDir().mkpath(persistence->defaultDestination()));
    // Here the inbox is a real folder and is deleted with its contents. A deletion that went
    // through the link would take keep.txt with it.
    QVERIFY(QFile::link(outside.path(), persistence->defaultDestination() + QStringLiteral("/elsewhere")));

    blockOn(clearStoredData(*persistence));

    QVERIFY(!QFileInfo::exists(persistence->defaultDestination()));
    QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("keep.txt"))));
  }

  void aMissingInboxStillClearsTheStore() {
    StoreFixture fixture;
    const auto persistence = startedStore(fixture);
    // States the starting point: no inbox has been made, so there is no folder to delete and the
    // reset must still go on to the store.
    QVERIFY(!QFileInfo::exists(persistence->defaultDestination()));
    blockOn(clearStoredData(*persistence));
    QVERIFY(fixture.readStore().empty());
  }

  void onlyTheSupportFoldersOwnInboxIsDeleted() {
    QTemporaryDir support;
    QTemporaryDir other;
    writeFile(other.filePath(QStringLiteral("keep.txt")), "mine");
    // Called directly with a destination outside the support folder, as when files are received
    // elsewhere. It must return false and leave that folder's files alone.
    QVERIFY(!deleteInboxFolder(support.path(), other.path()));
    QVERIFY(QFileInfo::exists(other.filePath(QStringLiteral("keep.txt"))));
  }

  void theKeyFileGoesWhereTheSessionHasNoKeyring() {
    StoreFixture fixture;
    // Set before the store is started, so that the private key is written to the key file instead
    // of the keyring.
    fixture.keyring->failure = KeyringStatus::noBackend;
    const auto persistence = startedStore(fixture);
    const QString keyFile = QDir(fixture.folder()).filePath(QString::fromLatin1(PersistenceService::keyFileName));
    QVERIFY(QFileInfo::exists(keyFile));

    blockOn(clearStoredData(*persistence));

    QVERIFY(!QFileInfo::exists(keyFile));
    QVERIFY(fixture.readStore().empty());
  }

  void aLockedKeyringDoesNotStopTheReset() {
    StoreFixture fixture;
    const auto persistence = startedStore(fixture);
    // Set only after the start, so the key was stored in the keyring as usual and just the calls
    // made by the reset fail.
    fixture.keyring->failure = KeyringStatus::unavailable;
    blockOn(clearStoredData(*persistence));
    QVERIFY(fixture.readStore().empty());
  }

  void aStoreThatCannotBeWrittenFails() {
    StoreFixture fixture;
    const auto persistence = startedStore(fixture);
    // Broken only after the start, which needs a writable store. Unlike a keyring failure, a
    // failed store write must reach the caller as an exception.
    fixture.breakWrites();
    QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, blockOn(clearStoredData(*persistence)));
  }

  // tools/test gives the suite a session bus with an unlocked keyring of its own.
  void theSessionKeyringLosesTheEntry() {
    // Fails rather than skips, so a run without a session bus cannot pass for a tested one.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) QFAIL("no session bus: run through tools/test");
    QTemporaryDir support;
    PersistenceStartup startup;
    startup.supportFolder = support.path();
    startup.keyring = std::make_shared<QtKeychainKeyring>();
    startup.ensureIdentity = [](PersistenceService& persistence) -> QCoro::Task<> {
      co_await persistence.writePrivateKey(kSecret);
    };
    const auto persistence = blockOn(PersistenceService::init(std::move(startup)));
    // A second keyring object, so the entry is looked up in the session's keyring independently of
    // the object the service holds.
    QtKeychainKeyring keyring;
    // The entry has to be there before the reset, or its absence afterwards would say nothing.
    QCOMPARE(int(blockOn(keyring.read(persistence->keyringAccount())).status), int(KeyringStatus::ok));

    blockOn(clearStoredData(*persistence));

    // Exactly notFound is required: a keyring that merely failed to answer would give another
    // status and must not count as deleted.
    QCOMPARE(int(blockOn(keyring.read(persistence->keyringAccount())).status), int(KeyringStatus::notFound));
  }
};

QTEST_GUILESS_MAIN(TestClearStoredData)
#include "tst_clear_stored_data.moc"
