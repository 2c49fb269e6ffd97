/*
 * Reads one appearance key from the desktop portal over D-Bus. The constructor subscribes to
 * changes and sends an asynchronous Read; the reply and later changes both end in valueChanged.
 * The static readNow is a separate, blocking path that returns its value and needs no object. All
 * three strip the variant wrapping, so receivers see the same plain value whichever way it came.
 */
#include "ui/common/portal_appearance_setting.h"

#include "core/logging/logger.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace pelmora {

namespace {

const Logger log("PortalAppearance");

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");

// Read answers a variant inside a variant; older portals one level less.
QVariant unwrap(QVariant value) {
  while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  // A value that was never wrapped passes through unchanged, so one function serves each nesting
  // depth.
  return value;
}

QDBusMessage readCall(const QString& key) {
  QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  read << kGroup << key;
  return read;
}

}  // namespace

PortalAppearanceSetting::PortalAppearanceSetting(QDBusConnection bus, QString key, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), key_(std::move(key)) {
  // Without a bus the object stays usable but silent: it neither subscribes nor asks, and
  // valueChanged is not emitted.
  if (!bus_.isConnected()) {
    log.warning(QStringLiteral("No session bus; the desktop's %1 is not known").arg(key_));
    return;
  }
  // Subscribing comes before the Read, so a change made while the reply is under way is not
  // missed.
  bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
               SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  // Asked without waiting: a missing portal must not hold up the first frame.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(readCall(key_)), this);
  // The watcher is a child of this object and the lambda has it as context, so a reply arriving
  // after destruction calls nothing.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    // The watcher is still emitting its signal here, so it is deleted later from the event loop
    // instead of at once.
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    // A reply whose type is not a variant counts as an error here too, so the value read below is
    // present.
    if (reply.isError()) {
      log.info(QStringLiteral("No %1 from the desktop portal: %2").arg(key_, reply.error().message()));
      return;
    }
    emit valueChanged(unwrap(reply.value().variant()));
  });
}

QVariant PortalAppearanceSetting::readNow(QDBusConnection bus, const QString& key, int timeoutMs) {
  if (!bus.isConnected()) return {};
  // Events go on meanwhile: a portal living in this process (a test's) answers too.
  const QDBusMessage reply = bus.call(readCall(key), QDBus::BlockWithGui, timeoutMs);
  // A timeout arrives as an error message, so it ends here as well and the caller gets an invalid
  // QVariant.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    log.info(QStringLiteral("No %1 from the desktop portal: %2").arg(key, reply.errorMessage()));
    return {};
  }
  return unwrap(reply.arguments().front());
}

void PortalAppearanceSetting::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
  // The signal is sent for settings of other groups and keys too, so both must match before the
  // value is passed on.
  if (group == kGroup && key == key_) emit valueChanged(unwrap(value.variant()));
}

}  // namespace pelmora
