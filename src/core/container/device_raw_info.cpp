/*
 * Chooses the device type and model name at compile time; any target besides Windows and macOS
 * reports Linux.
 */
#include "core/container/device_raw_info.h"

namespace pelmora {

DeviceInfo readDeviceRawInfo() {
#if defined(Q_OS_WIN)
  return DeviceInfo{DeviceType::windows, QStringLiteral("Windows")};
#elif defined(Q_OS_MACOS)
  return DeviceInfo{DeviceType::mac, QStringLiteral("macOS")};
#else
  return DeviceInfo{DeviceType::linux, QStringLiteral("Linux")};
#endif
}

}  // namespace pelmora
