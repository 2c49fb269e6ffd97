#pragma once

#include "core/models/device_type.h"

namespace pelmora {

// A paired device, found by its certificate fingerprint (compared as exact text).
struct FavoriteDevice {
  QString id;  // this side's pairing id
  QString fingerprint;
  QString ip;
  int port = 0;
  QString alias;
  DeviceType deviceType = DeviceType::unknown;
  std::optional<QString> deviceModel;
  std::optional<QString> pairId;  // the peer's pairing id; absent counts as unpaired
  bool allowUpload = true;
  bool allowOverwrite = true;
  bool hideDevice = false;
  std::optional<QString> editedAlias;  // the user's own name, shown in place of alias

  friend bool operator==(const FavoriteDevice&, const FavoriteDevice&) = default;
};

template <>
struct RecordTraits<FavoriteDevice> {
  static constexpr const char* name = "FavoriteDevice";
  static auto fields() {
    return std::make_tuple(
        field("id", &FavoriteDevice::id), field("fingerprint", &FavoriteDevice::fingerprint),
        field("ip", &FavoriteDevice::ip), field("port", &FavoriteDevice::port), field("alias", &FavoriteDevice::alias),
        field("deviceType", &FavoriteDevice::deviceType), field("deviceModel", &FavoriteDevice::deviceModel),
        field("pairId", &FavoriteDevice::pairId), field("allowUpload", &FavoriteDevice::allowUpload, true),
        field("allowOverwrite", &FavoriteDevice::allowOverwrite, true),
        field("hideDevice", &FavoriteDevice::hideDevice, false), field("editedAlias", &FavoriteDevice::editedAlias));
  }
};

}  // namespace pelmora
