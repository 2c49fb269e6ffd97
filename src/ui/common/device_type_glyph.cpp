/*
 * Maps a device type to its glyph; unknown types, this device and values outside the enum all fall
 * through to the generic devices glyph.
 */
#include "ui/common/device_type_glyph.h"

#include "ui/common/glyph.h"

namespace pelmora {

QString deviceTypeGlyph(DeviceType type) {
  switch (type) {
    case DeviceType::android: return Glyph::android();
    case DeviceType::ios: return Glyph::phoneIphone();
    case DeviceType::mac: return Glyph::laptopMac();
    case DeviceType::windows: return Glyph::desktop();
    case DeviceType::linux: return Glyph::computer();
    case DeviceType::unknown:
    case DeviceType::thisDevice: break;
  }
  return Glyph::devicesOther();
}

}  // namespace pelmora
