#pragma once

#include "core/subscription.h"
#include "platform/desktop_file_opener.h"
#include "platform/file_dialog_save_location_picker.h"
#include "platform/system_file_clipboard.h"
#include "ui/inbox/inbox_groups.h"
#include "ui/inbox/inbox_model.h"
#include "ui/inbox/inbox_prompts_ui.h"
#include "ui/inbox/receive_prompts_ui.h"

#include <QMetaObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace pelmora {

class AppContainer;
class AppRuntime;
class HomePageModel;
class UiHost;

// The desktop's side of the inbox where it is not the program's own: each left empty
// is the desktop's opener or save dialogs. Tests put the person's answers in.
struct InboxDesktop {
  FileOpener* opener = nullptr;
  SaveLocationPicker* picker = nullptr;
};

struct InboxRoomDependencies {
  AppContainer& container;
  AppRuntime& runtime;
  UiHost& host;
  // The inbox follows the selected tab and tells the home page of its selection mode.
  HomePageModel& home;
  // The settings page's password dialog, which the inbox's lock opens too.
  std::function<QCoro::Task<>()> openPasswordDialog;
  InboxDesktop desktop = {};
};

// The inbox tab over the running program: its model with the desktop's opener, save
// dialogs and clipboard, its questions and notices through the host, and the receive
// side's notices while the screens are there.
class InboxRoom {
 public:
  explicit InboxRoom(InboxRoomDependencies dependencies);
  ~InboxRoom();
  InboxRoom(const InboxRoom&) = delete;
  InboxRoom& operator=(const InboxRoom&) = delete;

  InboxModel& model() { return *model_; }

 private:
  DesktopFileOpener desktopOpener_;
  FileDialogSaveLocationPicker dialogPicker_;
  FileOpener& opener_;
  SaveLocationPicker& picker_;
  SystemFileClipboard clipboard_;
  // Outlives the tab's view, like the device the user chose.
  InboxFilterMemory filterMemory_;
  InboxPromptsUi prompts_;
  ReceivePromptsUi receivePrompts_;
  std::function<QCoro::Task<>()> openPasswordDialog_;
  std::unique_ptr<InboxModel> model_;
  QMetaObject::Connection tabConnection_;
  Subscription installedPrompts_;
};

}  // namespace pelmora
