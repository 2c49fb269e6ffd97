#pragma once

#include "core/models/favorite_device.h"

namespace pelmora {

// What the paired-device dialog lets the user change on a record. It is merged onto
// whatever record holds the fingerprint when it is applied, never written back as a
// whole copy: a copy taken before a re-pairing would bring back the old pairing id.
struct FavoriteDeviceEdit {
  std::optional<QString> editedAlias;
  bool allowUpload = true;
  bool allowOverwrite = true;
  bool hideDevice = false;

  friend bool operator==(const FavoriteDeviceEdit&, const FavoriteDeviceEdit&) = default;
};

// The record with the edit's four fields; every other field stays.
inline FavoriteDevice withEdit(FavoriteDevice device, const FavoriteDeviceEdit& edit) {
  device.editedAlias = edit.editedAlias;
  device.allowUpload = edit.allowUpload;
  device.allowOverwrite = edit.allowOverwrite;
  device.hideDevice = edit.hideDevice;
  return device;
}

}  // namespace pelmora
