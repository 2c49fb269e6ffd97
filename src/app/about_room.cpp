/*
 * Backs the about tab and opens the network log page on request. The tab's model is built with the
 * room and lives as long as it does, while openNetworkLog() makes a fresh pair of models for each
 * call and gives them to the UI host along with the page. The room keeps only references to the
 * container, the runtime and the host, so all three must outlive it.
 */
#include "app/about_room.h"

#include "app/app_runtime.h"
#include "core/container/app_container.h"
#include "core/network_log/network_log_service.h"
#include "core/persistence/clear_stored_data.h"
#include "core/settings/settings_service.h"
#include "discovery/discovery_stack.h"
#include "ui/about/device_info_model.h"
#include "ui/about/network_log_model.h"
#include "ui/common/ui_host.h"
#include "ui/common/view_url.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>

#include <memory>

namespace pelmora {

namespace {

void putOnClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

}  // namespace

// The version is read once, here, so the application's version has to be set before the room is
// built.
AboutRoom::AboutRoom(AboutRoomDependencies dependencies)
    : dependencies_(dependencies),
      about_(AboutModelDependencies{
          .host = dependencies.host,
          .version = QCoreApplication::applicationVersion(),
          .openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); },
      }) {}

QCoro::Task<> AboutRoom::openNetworkLog() {
  // References to the program's own objects, so the reset lambda below, which captures `container`
  // by reference, does not depend on this coroutine's frame.
  AppContainer& container = dependencies_.container;
  UiHost& host = dependencies_.host;
  auto logModel = std::make_unique<NetworkLogModel>(NetworkLogModelDependencies{
      .log = container.networkLog(),
      .host = host,
      .setClipboardText = putOnClipboard,
  });
  // The information tab's model goes with the log's.
  auto* infoModel = new DeviceInfoModel(
      DeviceInfoModelDependencies{
          .settings = container.settings(),
          .networkState = dependencies_.runtime.discovery().networkState(),
          .host = host,
          .executable = QCoreApplication::applicationFilePath(),
          .arguments = container.commandLineArgs(),
          .setClipboardText = putOnClipboard,
          .clearStoredData = [&container]() { return clearStoredData(container.persistence()); },
      },
      logModel.get());
  // Filled while `logModel` still owns its model: the move into pushPage() leaves that pointer
  // empty, and the page needs the raw pointers.
  QVariantMap models;
  models.insert(QStringLiteral("logModel"), QVariant::fromValue(logModel.get()));
  models.insert(QStringLiteral("infoModel"), QVariant::fromValue(infoModel));
  const QUrl page = viewUrl(u"NetworkLogPage.qml");
  co_await host.pushPage(page, models, UiHost::Slide, std::move(logModel));
}

}  // namespace pelmora
