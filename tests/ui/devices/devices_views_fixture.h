#pragma once

// The devices room's view models over a temporary store, for tests that build its views
// without a program around them.

#include "core/favorites/favorites_service.h"
#include "core/network_log/network_log_service.h"
#include "core/settings/settings_service.h"
#include "core/window_control.h"
#include "discovery/peer_probe.h"
#include "store_fixture.h"
#include "transfer/pairing/pairing_request_handler.h"
#include "transfer/pairing/pending_pairing_slot.h"
#include "ui/devices/add_device_model.h"
#include "ui/devices/devices_tab_model.h"
#include "ui/devices/favorite_device_editor.h"
#include "ui/devices/nearby_device_list_model.h"
#include "ui/devices/pairing_request_model.h"

#include <memory>
#include <optional>

namespace pelmora::test {

// Nobody answers on this network.
class SilentProbe : public PeerProbe {
 public:
  // Finishes without suspending, so a caller has its empty answer at once and needs no event loop.
  QCoro::Task<std::optional<Device>> fetchInfo(bool, QString, int, std::optional<QString>) override {
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<Device>> postHello(std::optional<QString>, QString, int) override { co_return std::nullopt; }
};

// A server is there but no pairing waits. What is set is dropped, so a pairing stored through this
// slot can't be read back.
class NoPendingPairing : public PendingPairingSlot {
 public:
  bool hasServer() const override { return true; }
  std::optional<PendingPairing> pendingPairing() const override { return std::nullopt; }
  void setPendingPairing(std::optional<PendingPairing>) override {}
};

// Code that asks sees a desktop window that is already in the foreground, and showing it completes
// at once.
class NoWindow : public WindowControl {
 public:
  bool isDesktopPlatform() const override { return true; }
  bool isMounted() const override { return true; }
  bool isInForeground() const override { return true; }
  QCoro::Task<> showAndFocusWindow() override { co_return; }
};

// Id, fingerprint and pair id all come from the alias: "Ada" gives "id-Ada", "fp-Ada" and
// "peer-Ada". Two calls with the same alias therefore describe the same device, and different
// devices need different aliases.
inline FavoriteDevice pairedDevice(const QString& alias, DeviceType type, const QString& ip) {
  FavoriteDevice device;
  device.id = QStringLiteral("id-") + alias;
  device.fingerprint = QStringLiteral("fp-") + alias;
  device.ip = ip;
  device.port = 41284;
  device.alias = alias;
  device.deviceType = type;
  device.pairId = QStringLiteral("peer-") + alias;
  return device;
}

struct DevicesViewsFixture {
  // The body runs after all the members below are built, so the models exist before the devices
  // arrive. The aliases are chosen to be awkward: one holds markup, the other mixes Latin with a
  // Hebrew letter.
  DevicesViewsFixture() {
    favorites.addFavorite(pairedDevice(QStringLiteral("Ada's <b>phone</b>"), DeviceType::android, "10.0.0.2"));
    favorites.addFavorite(pairedDevice(QStringLiteral("Lab PC \u05d0"), DeviceType::linux, "10.0.0.3"));
    NearbyDevicesState state;
    state.devices.insert(QStringLiteral("10.0.0.9"), Device{QStringLiteral("10.0.0.9"), 41284, QStringLiteral("fp-x"),
                                                            QStringLiteral("Grace's Mac"), {}, DeviceType::mac});
    nearby.setState(state);
  }

  // Members are built from top to bottom and destroyed in reverse. The store must stay above
  // persistence, and persistence above the services that refer to it, or they would start from
  // something not yet built.
  StoreFixture store;
  std::shared_ptr<PersistenceService> persistence = store.open();
  FavoritesService favorites{*persistence};
  WritableNotifier<Device> ownDevice{
      Device{QStringLiteral("10.0.0.1"), 41284, QStringLiteral("own"), QStringLiteral("Desk"), {}, DeviceType::linux}};
  WritableNotifier<NearbyDevicesState> nearby;
  WritableNotifier<std::optional<ServerState>> server;
  SilentProbe probe;
  NoPendingPairing slot;
  NetworkLogService networkLog;
  SettingsService settings{*persistence};
  NoWindow window;
  // Gets members declared above it, so it can't move ahead of them; pairingRequest below uses it
  // in turn.
  PairingRequestHandler pairing{PairingRequestHandlerDependencies{
      .networkLog = networkLog, .favorites = favorites, .settings = settings, .slot = slot, .window = window}};

  DevicesTabModel tab{DevicesTabModelDependencies{
      .favorites = favorites, .ownDevice = ownDevice, .editFavorite = {}, .confirm = {}, .editDeviceName = {},
      .showNotice = {}}};
  // The same alias as the first favorite, so the editor opens on a device that is already paired.
  FavoriteDeviceEditor editor{pairedDevice(QStringLiteral("Ada's <b>phone</b>"), DeviceType::android, "10.0.0.2")};
  AddDeviceModel addDevice{AddDeviceModelDependencies{.probe = probe, .requestPairing = {}, .defaultPort = 41284}};
  NearbyDeviceListModel nearbyList{NearbyDeviceListModelDependencies{
      .nearbyDevices = nearby, .favorites = favorites, .requestPairing = {}, .smartScan = {},
      .refreshNearbyDevices = {}, .openAddDevice = {}}};
  // This alias has no markup, so its id, "id-Ada's phone", differs from both favorites: the
  // request comes from a device not yet paired.
  PairingRequestModel pairingRequest{
      PairingRequestModelDependencies{
          .favorites = favorites, .pairing = pairing, .server = server, .editFavorite = {}, .showNotice = {}},
      PendingPairing{}, pairedDevice(QStringLiteral("Ada's phone"), DeviceType::ios, "10.0.0.7")};
};

}  // namespace pelmora::test
