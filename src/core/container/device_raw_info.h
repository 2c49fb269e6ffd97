#pragma once

#include "core/models/device.h"

namespace pelmora {

// This machine's kind and model as announced to peers: linux, "Linux" on this build.
DeviceInfo readDeviceRawInfo();

// True on Android and iOS; every phone-only step tests it.
constexpr bool isMobilePlatform() {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
  return true;
#else
  return false;
#endif
}

}  // namespace pelmora
