/*
 * Joins the send tab's model, its prompts and the file selection. Picking files opens the dialog
 * and passes the chosen paths to the same adding routine that other callers use with paths of
 * their own. Failures of either stage end here as a log entry and a snack bar, so callers need not
 * handle those exceptions. The prompts are installed in the runtime once the model exists.
 */
#include "app/send_room.h"

#include "app/app_runtime.h"
#include "core/container/app_container.h"
#include "core/favorites/favorites_service.h"
#include "core/logging/logger.h"
#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"
#include "platform/desktop_file_opener.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "transfer/send/selected_files_notifier.h"
#include "ui/common/ui_host.h"
#include "ui/settings/settings_links.h"

#include <QDesktopServices>

namespace pelmora {

namespace {

const Logger log("SendTab");

}  // namespace

// The callbacks given to the prompts and the model capture this room, which is why it can be
// neither copied nor moved. The picker is looked up at each call, so one set later is used by the
// existing callbacks too.
SendRoom::SendRoom(SendRoomDependencies dependencies)
    : dependencies_(dependencies),
      prompts_(SendPromptsUiDependencies{.host = dependencies.host,
                                         .sessions = dependencies.runtime.send(),
                                         .pickFiles = [this]() -> QCoro::Task<> { co_await pickFiles(); }}) {
  AppContainer& container = dependencies_.container;
  AppRuntime& runtime = dependencies_.runtime;
  // The callbacks below capture this reference and the runtime's, not the room's members, so both
  // objects must outlive the model.
  SendController& send = runtime.send();
  tab_ = std::make_unique<SendTabModel>(SendTabDependencies{
      .selectedFiles = container.get<SelectedFilesNotifier>(),
      .nearbyDevices = runtime.discovery().nearbyDevices(),
      .favorites = container.favorites(),
      .settings = container.settings(),
      .sessions = send,
      .progress = container.get<TransferProgressNotifier>(),
      .startSend = [&send](std::optional<FavoriteDevice> favorite, SelectedFiles files, Device device) -> QCoro::Task<> {
        co_await send.startSend(std::move(favorite), std::move(files), std::move(device));
      },
      .cancelSend = [&send](const QString& sessionId) { send.cancelSend(sessionId); },
      .askCancelSession = [this](QString alias, QString sessionId) -> QCoro::Task<bool> {
        const bool cancel = co_await prompts_.askCancelSession(std::move(alias), std::move(sessionId));
        co_return cancel;
      },
      .refreshNearbyDevices = [&runtime]() -> QCoro::Task<> {
        co_await runtime.discovery().controller().smartScan(false, true);
      },
      .pickFiles = [this]() -> QCoro::Task<> { co_await pickFiles(); },
      .openFile = [](const QString& path) { DesktopFileOpener().open(path); },
      .uploadGuide = QUrl(makerLinks().uploadGuide),
      .openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); },
  });
  // Declared as the last member, the subscription is destroyed first, before the prompts whose
  // address the runtime was given.
  installedPrompts_ = runtime.installPrompts(RuntimePrompts{.send = &prompts_});
}

QCoro::Task<> SendRoom::pickFiles() {
  QStringList paths;
  try {
    paths = co_await picker_->pickFiles();
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("The file dialog failed"), QString::fromUtf8(error.what()));
    dependencies_.host.showErrorSnackBar(currentTranslations().pickFailed());
    co_return;
  }
  // No paths means nothing was chosen; the selection is left untouched and no message appears.
  if (paths.isEmpty()) co_return;
  // The result can be dropped, since a failed batch has already been logged and shown by the
  // callee.
  co_await addFiles(std::move(paths));
}

QCoro::Task<bool> SendRoom::addFiles(QStringList paths) {
  auto& selected = dependencies_.container.get<SelectedFilesNotifier>();
  try {
    // The list is copied into a vector of paths, and the converter is passed along with it to turn
    // paths into the selection's files.
    co_await selected.addFiles<QString>(std::vector<QString>(paths.begin(), paths.end()), crossFileFromPath);
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Could not add the files"), QString::fromUtf8(error.what()));
    dependencies_.host.showErrorSnackBar(currentTranslations().pickFailed());
    co_return false;
  }
  co_return true;
}

}  // namespace pelmora
