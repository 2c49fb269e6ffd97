#include "app/inbox_room.h"

#include "app/app_runtime.h"
#include "core/container/app_container.h"
#include "core/favorites/favorites_service.h"
#include "core/settings/settings_service.h"
#include "transfer/history/receive_history_notifier.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "ui/home/home_page_model.h"
#include "ui/home/ui_host.h"

namespace pelmora {

InboxRoom::InboxRoom(AppContainer& container, AppRuntime& runtime, UiHost& host, HomePageModel& home,
                     InboxDesktop desktop)
    : runtime_(runtime),
      opener_(desktop.opener ? *desktop.opener : desktopOpener_),
      picker_(desktop.picker ? *desktop.picker : dialogPicker_),
      prompts_(host, runtime.receive().sessions(), opener_),
      receivePrompts_(host),
      passwordDialog_(SettingsDialogsDependencies{
          .host = host, .settings = container.settings(), .firewall = nullptr, .savePicker = nullptr, .platformColor = {}}) {
  model_ = std::make_unique<InboxModel>(InboxModel::Parts{
      .history = container.get<ReceiveHistoryNotifier>(),
      .favorites = container.favorites(),
      .settings = container.settings(),
      .session = runtime.receive().sessions(),
      .progress = container.get<TransferProgressNotifier>(),
      .filterMemory = filterMemory_,
      .thisDeviceType = container.deviceRawInfo().deviceType,
      .opener = opener_,
      .clipboard = clipboard_,
      .picker = picker_,
      .prompts = prompts_,
      .notify = [this](const InboxNotice& notice) { prompts_.showNotice(notice); },
      .cancelReceive = InboxModel::receiveCanceller(runtime.receive()),
      .dismissSnackBar = [&host] { host.dismissSnackBar(); },
      .openPasswordDialog = [this] { passwordDialog_.openPasswordDialog(); },
  });
  QObject::connect(model_.get(), &InboxModel::selectionModeChanged, &home, &HomePageModel::setInboxSelectionMode);
  model_->setInboxTabShown(home.tab() == HomeTab::inbox);
  tabConnection_ = QObject::connect(&home, &HomePageModel::tabChanged, model_.get(), [this, &home] {
    model_->setInboxTabShown(home.tab() == HomeTab::inbox);
  });
  runtime_.receive().setPrompts(&receivePrompts_);
}

InboxRoom::~InboxRoom() {
  runtime_.receive().setPrompts(nullptr);
  QObject::disconnect(tabConnection_);
}

}  // namespace pelmora
