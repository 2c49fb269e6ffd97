/*
 * Asks the system bus about firewalld first and reads the ufw configuration only when firewalld is
 * not running. Failures along the way count as "not active". The detector must outlive the task,
 * since its members are used after the wait.
 */
#include "platform/firewall_detector.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QFile>

#include <qcoro/qcorodbus.h>

namespace pelmora {

FirewallDetector::FirewallDetector(QDBusConnection bus, QString ufwConfigPath)
    : bus_(std::move(bus)), ufwConfigPath_(std::move(ufwConfigPath)) {}

QCoro::Task<std::optional<FirewallBackend>> FirewallDetector::activeFirewall() const {
  const bool firewalld = co_await firewalldRuns();
  if (firewalld) co_return FirewallBackend::firewalld;
  if (ufwEnabled()) co_return FirewallBackend::ufw;
  co_return std::nullopt;
}

QCoro::Task<bool> FirewallDetector::firewalldRuns() const {
  if (!bus_.isConnected()) co_return false;
  QDBusMessage ask = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  ask << QString::fromLatin1(firewalldService);
  QDBusPendingCall call = bus_.asyncCall(ask);
  const QDBusMessage answer = co_await call;
  const QDBusReply<bool> reply(answer);
  // An error reply makes the QDBusReply invalid and reads as not running.
  co_return reply.isValid() && reply.value();
}

// ufw.conf is a shell fragment: ENABLED=yes, possibly quoted.
bool FirewallDetector::ufwEnabled() const {
  QFile file(ufwConfigPath_);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  bool enabled = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (!line.startsWith(QStringLiteral("ENABLED="))) continue;
    // The prefix ENABLED= is 8 characters long.
    QString value = line.mid(8).trimmed();
    // The size check keeps a lone quote from matching itself as a pair; "yes" in quotes is cut to
    // yes.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
      value = value.mid(1, value.size() - 2);
    }
    enabled = value.compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0;  // the last one counts
  }
  return enabled;
}

}  // namespace pelmora
