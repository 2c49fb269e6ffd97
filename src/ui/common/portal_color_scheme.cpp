#include "ui/common/portal_color_scheme.h"

namespace pelmora {

namespace {

// The portal's values: 0 no preference, 1 prefer dark, 2 prefer light.
constexpr uint kPreferDark = 1;

}  // namespace

PortalColorScheme::PortalColorScheme(QDBusConnection bus, QObject* parent)
    : SystemColorScheme(parent), setting_(std::move(bus), QStringLiteral("color-scheme")) {
  connect(&setting_, &PortalAppearanceSetting::valueChanged, this, &PortalColorScheme::apply);
}

void PortalColorScheme::apply(const QVariant& value) {
  const bool dark = value.toUInt() == kPreferDark;
  if (dark == dark_) return;
  dark_ = dark;
  emit changed();
}

}  // namespace pelmora
