#pragma once

#include "core/favorites/favorite_device_edit.h"
#include "core/models/favorite_device.h"
#include "core/subscription.h"
#include "transfer/pairing/pairing_prompts.h"
#include "ui/devices/devices_tab_model.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace pelmora {

class AppContainer;
class AppRuntime;
class UiHost;

struct DevicesRoomDependencies {
  AppContainer& container;
  AppRuntime& runtime;
  UiHost& host;
};

// The devices tab and its dialogs over the running program, and the receiving side's
// pairing request page: it stands as the pairing prompts while it lives.
class DevicesRoom : public PairingPrompts {
 public:
  explicit DevicesRoom(DevicesRoomDependencies dependencies);
  ~DevicesRoom() override;
  DevicesRoom(const DevicesRoom&) = delete;
  DevicesRoom& operator=(const DevicesRoom&) = delete;

  DevicesTabModel& model() { return *tab_; }

  // The home page's add-device button: the nearby device list.
  void openNearbyDevices();

  bool hasNavigator() const override { return true; }
  QCoro::Task<> showPairingRequest(PendingPairing request, FavoriteDevice pending) override;

 private:
  QCoro::Task<> showNearbyDevices();
  QCoro::Task<> showAddDevice();
  // The paired-device dialog; `stored` closes it when the device is unpaired meanwhile.
  QCoro::Task<std::optional<FavoriteDeviceEdit>> editFavorite(FavoriteDevice device, bool stored);

  DevicesRoomDependencies dependencies_;
  std::unique_ptr<DevicesTabModel> tab_;
  Subscription installedPrompts_;
};

}  // namespace pelmora
