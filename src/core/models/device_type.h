#pragma once

#include "core/models/json_codec.h"

namespace pelmora {

// The index is stored: it is the bit position in "hide_device_types" and the index of
// the device-type labels. Never reorder.
enum class DeviceType { android, ios, mac, windows, linux, unknown, thisDevice };

template <>
struct EnumTraits<DeviceType> {
  static constexpr const char* typeName = "DeviceType";
  static constexpr std::array names{"android", "ios", "mac", "windows", "linux", "unknown", "thisDevice"};
  static constexpr DeviceType fallback = DeviceType::unknown;
};

}  // namespace pelmora
