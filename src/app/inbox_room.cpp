/*
 * Assembles the inbox model from the container's state, the runtime's receive side and the desktop
 * helpers, then ties it to the home page in both directions. The selection mode flows from the
 * inbox to the home page, and the selected tab flows back. Last, the receive prompts are installed
 * in the runtime, and the destructor withdraws them first.
 */
#include "app/inbox_room.h"

#include "app/app_runtime.h"
#include "core/container/app_container.h"
#include "core/favorites/favorites_service.h"
#include "core/logging/logger.h"
#include "core/settings/settings_service.h"
#include "transfer/history/receive_history_notifier.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "ui/common/detached_task.h"
#include "ui/common/ui_host.h"
#include "ui/home/home_page_model.h"

namespace pelmora {

namespace {

const Logger log("InboxTab");

}  // namespace

// Members are initialised in declaration order: the desktop's own opener and picker come before
// the references that may bind to them, and the prompts need the opener reference already bound.
InboxRoom::InboxRoom(InboxRoomDependencies dependencies)
    : opener_(dependencies.desktop.opener ? *dependencies.desktop.opener : desktopOpener_),
      picker_(dependencies.desktop.picker ? *dependencies.desktop.picker : dialogPicker_),
      prompts_(dependencies.host, dependencies.runtime.receive().sessions(), opener_),
      receivePrompts_(dependencies.host),
      openPasswordDialog_(std::move(dependencies.openPasswordDialog)) {
  AppContainer& container = dependencies.container;
  AppRuntime& runtime = dependencies.runtime;
  HomePageModel& home = dependencies.home;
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
      .dismissSnackBar = [&host = dependencies.host] { host.dismissSnackBar(); },
      .openPasswordDialog =
          [this] { runDetached(log, QStringLiteral("The password dialog failed"), openPasswordDialog_); },
  });
  QObject::connect(model_.get(), &InboxModel::selectionModeChanged, &home, &HomePageModel::setInboxSelectionMode);
  // The signal connected below reports later changes only, so the current tab is passed on once by
  // hand. A room built while the inbox is selected starts as shown.
  model_->setInboxTabShown(home.tab() == HomeTab::inbox);
  tabConnection_ = QObject::connect(&home, &HomePageModel::tabChanged, model_.get(), [this, &home] {
    model_->setInboxTabShown(home.tab() == HomeTab::inbox);
  });
  installedPrompts_ = runtime.installPrompts(RuntimePrompts{.receive = &receivePrompts_});
}

InboxRoom::~InboxRoom() {
  // The runtime was given the address of a member, so the installation ends while that member
  // still exists.
  installedPrompts_.reset();
  QObject::disconnect(tabConnection_);
}

}  // namespace pelmora
