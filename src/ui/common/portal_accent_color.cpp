/*
 * Turns the portal's accent colour value into an opaque QRgb and keeps the latest one. Both the
 * blocking read and the followed setting pass through accentColorFromPortal, so they accept the
 * same form. A value it rejects becomes an empty optional, which replaces a colour held before.
 */
#include "ui/common/portal_accent_color.h"

#include <QDBusArgument>

#include <array>

namespace pelmora {

namespace {

const QString kKey = QStringLiteral("accent-color");

}  // namespace

std::optional<QRgb> accentColorFromPortal(const QVariant& value) {
  if (value.userType() != qMetaTypeId<QDBusArgument>()) return std::nullopt;
  const auto argument = value.value<QDBusArgument>();
  // The signature is checked before anything is extracted, since the reads below rely on exactly
  // three doubles in a structure.
  if (argument.currentSignature() != QStringLiteral("(ddd)")) return std::nullopt;
  std::array<double, 3> channels{};
  argument.beginStructure();
  for (double& channel : channels) argument >> channel;
  argument.endStructure();
  for (const double channel : channels) {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // rejected too.
    if (!(channel >= 0 && channel <= 1)) return std::nullopt;
  }
  return QColor::fromRgbF(float(channels[0]), float(channels[1]), float(channels[2])).rgba();
}

PortalAccentColor::PortalAccentColor(QDBusConnection bus, std::optional<QRgb> initial, QObject* parent)
    : QObject(parent), setting_(std::move(bus), kKey), color_(initial) {
  // The setting has already sent its request, but the reply is delivered through the event loop,
  // so connecting here is early enough.
  connect(&setting_, &PortalAppearanceSetting::valueChanged, this, &PortalAccentColor::apply);
}

std::optional<QRgb> PortalAccentColor::readNow(QDBusConnection bus, int timeoutMs) {
  return accentColorFromPortal(PortalAppearanceSetting::readNow(std::move(bus), kKey, timeoutMs));
}

void PortalAccentColor::apply(const QVariant& value) {
  const std::optional<QRgb> color = accentColorFromPortal(value);
  // Comparing the optionals also catches a colour appearing or going away, and keeps a first reply
  // equal to `initial` from signalling.
  if (color == color_) return;
  color_ = color;
  emit changed();
}

}  // namespace pelmora
