#pragma once

#include "core/models/device.h"
#include "transfer/wire/ordered_map.h"

#include <vector>

namespace pelmora {

// The devices on the network right now, by IP address in the order they were found,
// and what the scans are doing.
struct NearbyDevicesState {
  // Local addresses whose /24 sweep runs now; each at most once.
  std::vector<QString> runningIps;
  OrderedMap<Device> devices;
  // A smart scan runs.
  bool scanningNow = false;
  // The gate of all discovery work.
  bool discoverable = true;

  friend bool operator==(const NearbyDevicesState&, const NearbyDevicesState&) = default;
};

template <>
struct RecordTraits<NearbyDevicesState> {
  static constexpr const char* name = "NearbyDevicesState";
  static auto fields() {
    return std::make_tuple(field("runningIps", &NearbyDevicesState::runningIps),
                           field("devices", &NearbyDevicesState::devices),
                           field("scanningNow", &NearbyDevicesState::scanningNow),
                           field("discoverable", &NearbyDevicesState::discoverable));
  }
};

}  // namespace pelmora
