#include "core/persistence/qt_keychain_keyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <qcoro/qcorodbus.h>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace pelmora {
namespace {

const QString secretsName = QStringLiteral("org.freedesktop.secrets");
const QString secretsPath = QStringLiteral("/org/freedesktop/secrets");
constexpr int busCallTimeoutMs = 5000;

QCoro::Task<QDBusMessage> callBus(const QString& service, const QString& path, const QString& interface,
                                  const QString& method, QVariantList arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(arguments);
  co_return co_await QDBusConnection::sessionBus().asyncCall(message, busCallTimeoutMs);
}

QCoro::Task<QVariant> readProperty(QString path, QString interface, QString property) {
  QVariantList arguments;
  arguments << interface << property;
  const QDBusMessage reply = co_await callBus(secretsName, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("Get"), arguments);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return QVariant();
  co_return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// Whether a Secret Service runs on the session bus or can be started there. Without
// one, the errors QtKeychain reports mean "no keyring here", not "keyring broken".
QCoro::Task<bool> secretServiceExists() {
  if (!QDBusConnection::sessionBus().isConnected()) co_return false;
  const QString busName = QStringLiteral("org.freedesktop.DBus");
  const QString busPath = QStringLiteral("/org/freedesktop/DBus");
  QVariantList name;
  name << secretsName;
  const QDBusMessage owner = co_await callBus(busName, busPath, busName, QStringLiteral("NameHasOwner"), name);
  if (owner.type() == QDBusMessage::ReplyMessage && owner.arguments().value(0).toBool()) co_return true;
  const QDBusMessage activatable =
      co_await callBus(busName, busPath, busName, QStringLiteral("ListActivatableNames"), QVariantList());
  co_return activatable.type() == QDBusMessage::ReplyMessage &&
      activatable.arguments().value(0).toStringList().contains(secretsName);
}

// A locked collection hides its items: a lookup then answers "not found" although the
// entry exists. QtKeychain writes to the default collection, so that is the one asked
// about; an unclear answer counts as locked, so a doubt never leads to a new identity.
QCoro::Task<bool> defaultCollectionLocked() {
  QVariantList alias;
  alias << QStringLiteral("default");
  const QDBusMessage reply = co_await callBus(secretsName, secretsPath, QStringLiteral("org.freedesktop.Secret.Service"),
                                              QStringLiteral("ReadAlias"), alias);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return true;
  const QString path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
  if (path.isEmpty()) co_return true;
  if (path == QLatin1String("/")) co_return false;  // no default collection yet: nothing is hidden
  const QVariant locked =
      co_await readProperty(path, QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked"));
  co_return !locked.isValid() || locked.toBool();
}

QCoro::Task<KeyringResult> runJob(QKeychain::Job* job, std::chrono::milliseconds timeout, bool reading) {
  job->setAutoDelete(false);
  // Connect before starting, in case the job finishes at once.
  auto finished = qCoro(job, &QKeychain::Job::finished, timeout);
  job->start();
  const auto done = co_await std::move(finished);
  if (!done) {
    // The job may still answer later; let it clean up after itself then.
    job->setAutoDelete(true);
    co_return KeyringResult{KeyringStatus::unavailable, {}, QStringLiteral("the keyring did not answer in time")};
  }
  const QKeychain::Error error = job->error();
  const QString message = job->errorString();
  QString secret;
  if (auto* readJob = qobject_cast<QKeychain::ReadPasswordJob*>(job)) secret = readJob->textData();
  job->deleteLater();

  switch (error) {
    case QKeychain::NoError:
      co_return KeyringResult{KeyringStatus::ok, secret, {}};
    case QKeychain::EntryNotFound:
      if (reading && co_await secretServiceExists() && co_await defaultCollectionLocked()) {
        co_return KeyringResult{KeyringStatus::unavailable, {}, QStringLiteral("the keyring is locked")};
      }
      co_return KeyringResult{KeyringStatus::notFound, {}, message};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
      co_return KeyringResult{KeyringStatus::noBackend, {}, message};
    default:
      if (!co_await secretServiceExists()) co_return KeyringResult{KeyringStatus::noBackend, {}, message};
      co_return KeyringResult{KeyringStatus::unavailable, {}, message};
  }
}

}  // namespace

QCoro::Task<KeyringResult> QtKeychainKeyring::read(QString account) {
  auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(service));
  job->setKey(account);
  co_return co_await runJob(job, timeout_, true);
}

QCoro::Task<KeyringResult> QtKeychainKeyring::write(QString account, QString secret) {
  auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(service));
  job->setKey(account);
  job->setTextData(secret);
  co_return co_await runJob(job, timeout_, false);
}

QCoro::Task<KeyringResult> QtKeychainKeyring::remove(QString account) {
  auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(service));
  job->setKey(account);
  co_return co_await runJob(job, timeout_, false);
}

}  // namespace pelmora
