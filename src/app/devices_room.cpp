/*
 * Connects the devices tab and its dialogs to the running services, and answers the runtime's
 * pairing prompts. Each dialog follows one path: build a model over the services, put its raw
 * pointer into the page's properties, hand ownership to the UI host and await the closing. The
 * favorite editor is shared by the tab and the pairing request page, which differ only in whether
 * the device is already stored. The container, the runtime and the host are held by reference and
 * must outlive the room.
 */
#include "app/devices_room.h"

#include "app/app_runtime.h"
#include "core/container/app_container.h"
#include "core/favorites/favorites_service.h"
#include "core/logging/logger.h"
#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"
#include "ui/common/detached_task.h"
#include "ui/common/user_prompts.h"
#include "ui/common/view_url.h"
#include "ui/devices/add_device_model.h"
#include "ui/devices/favorite_device_editor.h"
#include "ui/devices/nearby_device_list_model.h"
#include "ui/devices/pairing_request_model.h"
#include "ui/settings/device_name_editor.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace pelmora {

namespace {

const Logger log("DevicesTab");

}  // namespace

// Prompts are installed last, when the tab's model exists, so no pairing request can reach a
// half-built room. Only `pairing` is given, which leaves the send and receive prompts as they are.
DevicesRoom::DevicesRoom(DevicesRoomDependencies dependencies) : dependencies_(dependencies) {
  AppContainer& container = dependencies_.container;
  AppRuntime& runtime = dependencies_.runtime;
  UiHost& host = dependencies_.host;
  tab_ = std::make_unique<DevicesTabModel>(DevicesTabModelDependencies{
      .favorites = container.favorites(),
      .ownDevice = runtime.discovery().ownDeviceState(),
      .editFavorite = [this](FavoriteDevice device) { return editFavorite(std::move(device), true); },
      .confirm = [&host](UserText title, UserText message) {
        // Looked up when the question is asked, so the dialog speaks the language in use then and
        // not the one at construction.
        const Translations& texts = currentTranslations();
        return confirm(host, texts.resolve(title), texts.resolve(message));
      },
      .editDeviceName = [&host, &container, &runtime] {
        return editDeviceNameAndRestart(host, container.settings(), runtime.server(), runtime.serverRestart());
      },
      .showNotice = [&host](UserNotice notice) { showNotice(host, notice); },
  });
  installedPrompts_ = runtime.installPrompts(RuntimePrompts{.pairing = this});
}

// The runtime must drop its pointer to this room before any member goes.
DevicesRoom::~DevicesRoom() { installedPrompts_.reset(); }

void DevicesRoom::openNearbyDevices() {
  // The button has nothing to await, so the dialog's task runs on by itself, with a log and a
  // message for the case that it fails.
  runDetached(log, QStringLiteral("A devices dialog failed"), [this] { return showNearbyDevices(); });
}

QCoro::Task<> DevicesRoom::showNearbyDevices() {
  AppRuntime& runtime = dependencies_.runtime;
  DiscoveryController& discovery = runtime.discovery().controller();
  // The callbacks hold the requester and the controller themselves and nothing of this coroutine's
  // frame. Adding a device opens a second dialog through the same room.
  auto list = std::make_unique<NearbyDeviceListModel>(NearbyDeviceListModelDependencies{
      .nearbyDevices = runtime.discovery().nearbyDevices(),
      .favorites = dependencies_.container.favorites(),
      .requestPairing = [requester = &runtime.pairingRequester()](Device device, bool confirm) {
        return requester->requestPairing(std::move(device), confirm);
      },
      .smartScan = [&discovery] { return discovery.smartScan(false, false); },
      .refreshNearbyDevices = [&discovery] { return discovery.smartScan(false, true); },
      .openAddDevice = [this] { return showAddDevice(); },
  });
  // Taken before the move below, which leaves `list` empty. The same order holds for the other
  // dialogs here.
  const QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue(list.get())}};
  co_await dependencies_.host.openDialog(viewUrl(u"NearbyDeviceList.qml"), properties, std::move(list));
}

// The port offered as the default is this device's own current one, read once as the dialog opens.
QCoro::Task<> DevicesRoom::showAddDevice() {
  AppRuntime& runtime = dependencies_.runtime;
  auto owned = std::make_unique<AddDeviceModel>(AddDeviceModelDependencies{
      .probe = runtime.discovery().tcpClient(),
      .requestPairing = [requester = &runtime.pairingRequester()](Device device, bool confirm) {
        return requester->requestPairing(std::move(device), confirm);
      },
      .defaultPort = dependencies_.container.settings().state().port,
  });
  AddDeviceModel* dialog = owned.get();
  const QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue(dialog)}};
  co_await dependencies_.host.openDialog(viewUrl(u"AddDeviceDialog.qml"), properties, std::move(owned));
  // However the dialog went (a tap beside it, too), a probe still running ends unheard.
  dialog->cancel();
}

// Returns what the editor holds once the dialog has closed. With `stored` set, the editor follows
// the favorites list; without it, as for a device still asking to be paired, the device is not
// expected in that list, and any change to the list would otherwise cancel the dialog.
QCoro::Task<std::optional<FavoriteDeviceEdit>> DevicesRoom::editFavorite(FavoriteDevice device, bool stored) {
  FavoritesService& favorites = dependencies_.container.favorites();
  auto owned = std::make_unique<FavoriteDeviceEditor>(device);
  FavoriteDeviceEditor* editor = owned.get();
  // Turns null by itself when the editor is destroyed, so a change of the favorites that comes in
  // after that does nothing.
  QPointer<FavoriteDeviceEditor> guard(editor);
  // A device unpaired while its dialog is open has nothing left to edit.
  const Subscription listener = stored ? favorites.listen([guard, fingerprint = device.fingerprint](
                                                      const auto&, const std::vector<FavoriteDevice>& next) {
    // Devices are matched by fingerprint, so a new name or address does not close the dialog.
    // While A is edited, a list going from A, B to B cancels it, and one going from A, B to A does
    // not.
    const bool present = std::any_of(next.begin(), next.end(),
                                     [&fingerprint](const FavoriteDevice& d) { return d.fingerprint == fingerprint; });
    if (!present && guard) guard->cancel();
  })
                               : Subscription();
  const QVariantMap properties{{QStringLiteral("editor"), QVariant::fromValue(editor)}};
  co_await dependencies_.host.openDialog(viewUrl(u"FavoriteDeviceDialog.qml"), properties,
                                         std::move(owned));
  co_return editor->result();
}

// Called by the runtime's pairing handler through the installed prompts. The task ends only after
// the page has closed and its answer is settled, so the caller can await the whole exchange.
QCoro::Task<> DevicesRoom::showPairingRequest(PendingPairing request, FavoriteDevice pending) {
  // The editor is opened with `stored` false, because the device asking is still pending and is
  // not yet among the favorites.
  auto owned = std::make_unique<PairingRequestModel>(
      PairingRequestModelDependencies{
          .favorites = dependencies_.container.favorites(),
          .pairing = dependencies_.runtime.pairing(),
          .server = dependencies_.runtime.server(),
          .editFavorite = [this](FavoriteDevice device) { return editFavorite(std::move(device), false); },
          .showNotice = [&host = dependencies_.host](UserNotice notice) { showNotice(host, notice); },
      },
      std::move(request), std::move(pending));
  PairingRequestModel* page = owned.get();
  const QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue(page)}};
  co_await dependencies_.host.pushPage(viewUrl(u"PairingRequestPage.qml"), properties, UiHost::Fade,
                                       std::move(owned));
  // The back button, key or swipe: no, unless the page answered already. The closed
  // route ignores the page's own request to close.
  page->popped();
}

}  // namespace pelmora
