#pragma once

#include "core/models/device_type.h"

namespace pelmora {

// A peer as seen on the network; nearby devices are keyed by `ip`.
struct Device {
  QString ip;
  int port = 0;
  QString fingerprint;
  QString alias;
  std::optional<QString> deviceModel;
  DeviceType deviceType = DeviceType::unknown;

  friend bool operator==(const Device&, const Device&) = default;
};

template <>
struct RecordTraits<Device> {
  static constexpr const char* name = "Device";
  static auto fields() {
    return std::make_tuple(field("ip", &Device::ip), field("port", &Device::port),
                           field("fingerprint", &Device::fingerprint), field("alias", &Device::alias),
                           field("deviceModel", &Device::deviceModel), field("deviceType", &Device::deviceType));
  }
};

// This machine's kind and model, as announced to peers.
struct DeviceInfo {
  DeviceType deviceType = DeviceType::linux;
  QString deviceModel;

  friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

}  // namespace pelmora
