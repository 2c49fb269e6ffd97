#pragma once

#include "ui/common/portal_appearance_setting.h"

#include <QColor>

#include <optional>

namespace pelmora {

// The portal's "accent-color": red, green and blue as doubles from 0 to 1; a value
// outside that range, or of another form, means the desktop sets none.
std::optional<QRgb> accentColorFromPortal(const QVariant& value);

// The desktop's accent colour, followed through the portal; none while the portal has
// none (older portals do not know the key) or no portal runs.
class PortalAccentColor : public QObject {
  Q_OBJECT

 public:
  explicit PortalAccentColor(QDBusConnection bus = QDBusConnection::sessionBus(),
                             std::optional<QRgb> initial = std::nullopt, QObject* parent = nullptr);

  // At start-up, before the screens: waits at most `timeoutMs` for the portal.
  static std::optional<QRgb> readNow(QDBusConnection bus, int timeoutMs);

  std::optional<QRgb> color() const { return color_; }

 signals:
  void changed();

 private:
  void apply(const QVariant& value);

  PortalAppearanceSetting setting_;
  std::optional<QRgb> color_;
};

}  // namespace pelmora
