#pragma once

#include "ui/common/portal_appearance_setting.h"
#include "ui/common/system_color_scheme.h"

namespace pelmora {

// The "color-scheme" of the desktop portal's appearance settings, read once at start
// and followed through SettingChanged. Light until the portal says otherwise, and when
// no portal answers.
class PortalColorScheme : public SystemColorScheme {
  Q_OBJECT

 public:
  explicit PortalColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

  bool prefersDark() const override { return dark_; }

 private:
  void apply(const QVariant& value);

  PortalAppearanceSetting setting_;
  bool dark_ = false;
};

}  // namespace pelmora
