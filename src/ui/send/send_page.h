#pragma once

#include "core/models/device.h"
#include "core/models/favorite_device.h"
#include "core/settings/settings_state.h"
#include "transfer/send/selected_files_notifier.h"
#include "transfer/wire/ordered_map.h"

#include <optional>
#include <vector>

namespace pelmora {

// The four settings the send tab follows; a change of any other setting derives nothing.
struct SendPageSettings {
  bool filePreviews = true;
  bool uploadGridView = true;
  bool hideUnpaired = false;
  qint64 hideDeviceTypes = 0;

  static SendPageSettings of(const SettingsState& settings);
  friend bool operator==(const SendPageSettings&, const SendPageSettings&) = default;
};

// A nearby device as the tab lists it, with its paired record: the first record with
// the device's fingerprint, so the card and the tap agree on whether it is paired.
struct SendPageDevice {
  Device device;
  std::optional<FavoriteDevice> pairedRecord;

  // Paired for sending: a record that carries the peer's pairing id.
  bool paired() const { return pairedRecord && pairedRecord->pairId.has_value(); }
  // The user's name for the device, else the record's, else the one it announces.
  QString name() const;

  friend bool operator==(const SendPageDevice&, const SendPageDevice&) = default;
};

// What the send tab shows, derived whole from the selection, the nearby devices, the
// paired devices and the four settings. Paired devices come first in the user's order,
// unpaired ones after them in address order.
struct SendPage {
  SelectedFiles selectedFiles;
  std::vector<SendPageDevice> visibleDevices;
  std::vector<SendPageDevice> hiddenDevices;
  bool scanning = false;
  bool filePreviews = true;
  bool uploadGridView = true;
  std::vector<DeviceType> hiddenDeviceTypes;  // in the enum's order

  friend bool operator==(const SendPage&, const SendPage&) = default;
};

// The device types whose bits are set, in the enum's order; bits above 63 count as unset.
std::vector<DeviceType> deviceTypesOfBits(qint64 bits);

// Nearby devices are keyed by address; `nearby` is their map.
SendPage deriveSendPage(const SelectedFiles& files, const OrderedMap<Device>& nearby, bool scanning,
                        const std::vector<FavoriteDevice>& favorites, const SendPageSettings& settings);

// The first paired record with this fingerprint.
std::optional<FavoriteDevice> firstRecordOf(const std::vector<FavoriteDevice>& favorites,
                                            const QString& fingerprint);

}  // namespace pelmora
