/*
 * Wires the home page model to the running program, so that its actions end in the settings,
 * discovery or the server restart. The callbacks keep pointers to those long-lived objects,
 * because the dependencies parameter is gone once construction ends; the container and the runtime
 * must therefore outlive the room.
 */
#include "app/home_room.h"

#include "app/app_runtime.h"
#include "core/container/app_container.h"
#include "core/settings/settings_service.h"
#include "transfer/history/receive_history_notifier.h"

namespace pelmora {

HomeRoom::HomeRoom(HomeRoomDependencies dependencies)
    : model_(HomePageModelDependencies{
          .host = dependencies.host,
          .server = dependencies.runtime.server(),
          .history = dependencies.container.get<ReceiveHistoryNotifier>(),
          .settings = dependencies.container.settings(),
          .setGridView = [settings = &dependencies.container.settings()](bool on) { settings->setGridView(on); },
          .startQuickScan = [runtime = &dependencies.runtime] { runtime->discovery().controller().quickScan(); },
          .restartServer = [restart = &dependencies.runtime.serverRestart()]() -> QCoro::Task<> {
            // Name and both ports stay empty, so this request carries no new values; the only
            // thing it chooses is a quick scan as the rediscovery.
            ServerRestartRequest request{
                .name = std::nullopt, .port = std::nullopt, .fallbackPort = std::nullopt, .rediscovery = Rediscovery::quickScan};
            co_await restart->restart(std::move(request));
          },
          .addDroppedFiles = std::move(dependencies.addDroppedFiles),
          .openUploadOptions = std::move(dependencies.openUploadOptions),
          .openNearbyDevices = std::move(dependencies.openNearbyDevices),
          .tabPageProperties = std::move(dependencies.tabPageProperties),
      }) {}

}  // namespace pelmora
