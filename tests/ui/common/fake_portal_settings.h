#pragma once

// The desktop portal's settings object for tests, on a bus connection of its own on the
// test's private session bus.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

#include <array>

namespace pelmora::test {

inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
inline const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
inline const QString kColorScheme = QStringLiteral("color-scheme");
inline const QString kAccentColor = QStringLiteral("accent-color");

// Red, green and blue from 0 to 1, as the portal sends an accent colour.
using Rgb = std::array<double, 3>;

inline QVariant portalTriple(const Rgb& rgb) {
  QDBusArgument argument;
  argument.beginStructure();
  argument << rgb[0] << rgb[1] << rgb[2];
  argument.endStructure();
  return QVariant::fromValue(argument);
}

// The desktop portal's settings object, on a bus connection of its own.
class FakePortalSettings : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  // Without an accent colour it answers as a portal older than the key.
  explicit FakePortalSettings(uint scheme, QVariant accent = {})
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"))),
        scheme_(scheme),
        accent_(accent) {
    bus_.registerObject(kPortalPath, this, QDBusConnection::ExportAllSlots);
    if (!bus_.registerService(kPortalService)) qFatal("cannot own the portal name");
  }
  ~FakePortalSettings() override {
    bus_.unregisterService(kPortalService);
    bus_.unregisterObject(kPortalPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
  }

  void change(const QString& group, const QString& key, uint scheme) {
    if (group == kAppearance && key == kColorScheme) scheme_ = scheme;
    QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kSettings, QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(scheme));
    bus_.send(signal);
  }

  void changeAccent(const Rgb& rgb) {
    accent_ = portalTriple(rgb);
    QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kSettings, QStringLiteral("SettingChanged"));
    signal << kAppearance << kAccentColor << QVariant::fromValue(QDBusVariant(accent_));
    bus_.send(signal);
  }

 public slots:
  // The portal answers a variant that holds the value's variant.
  QDBusVariant Read(const QString& group, const QString& key, const QDBusMessage& message) {
    if (group == kAppearance && key == kColorScheme) return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_)));
    if (group == kAppearance && key == kAccentColor && accent_.isValid()) {
      return QDBusVariant(QVariant::fromValue(QDBusVariant(accent_)));
    }
    // As the portal does for a key it does not know.
    message.setDelayedReply(true);
    bus_.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                       QStringLiteral("Requested setting not found")));
    return {};
  }

 private:
  QDBusConnection bus_;
  uint scheme_;
  QVariant accent_;
};

}  // namespace pelmora::test
