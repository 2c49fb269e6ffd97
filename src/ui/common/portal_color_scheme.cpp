#include "ui/common/portal_color_scheme.h"

#include "core/logging/logger.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace pelmora {

namespace {

const Logger log("PortalColorScheme");

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal's values: 0 no preference, 1 prefer dark, 2 prefer light.
constexpr uint kPreferDark = 1;

// Read answers a variant inside a variant; older portals one level less.
QVariant unwrap(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

}  // namespace

PortalColorScheme::PortalColorScheme(QDBusConnection bus, QObject* parent)
    : SystemColorScheme(parent), bus_(std::move(bus)) {
  if (!bus_.isConnected()) {
    log.warning(QStringLiteral("No session bus; the system colour scheme stays light"));
    return;
  }
  bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
               SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  // Asked without waiting: a missing portal must not hold up the first frame.
  QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  read << kGroup << kKey;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    if (reply.isError()) {
      log.info(QStringLiteral("No colour scheme from the desktop portal: %1").arg(reply.error().message()));
      return;
    }
    apply(reply.value().variant());
  });
}

void PortalColorScheme::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
  if (group == kGroup && key == kKey) apply(value.variant());
}

void PortalColorScheme::apply(const QVariant& value) {
  const bool dark = unwrap(value).toUInt() == kPreferDark;
  if (dark == dark_) return;
  dark_ = dark;
  emit changed();
}

}  // namespace pelmora
