#pragma once

#include "platform/desktop_file_opener.h"
#include "platform/file_dialog_save_location_picker.h"
#include "platform/system_file_clipboard.h"
#include "ui/inbox/inbox_groups.h"
#include "ui/inbox/inbox_model.h"
#include "ui/inbox/inbox_prompts_ui.h"
#include "ui/inbox/receive_prompts_ui.h"
#include "ui/settings/settings_dialogs.h"

#include <QMetaObject>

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

// The inbox tab over the running program: its model with the desktop's opener, save
// dialogs and clipboard, its questions and notices through the host, and the receive
// side's notices while the screens are there.
class InboxRoom {
 public:
  InboxRoom(AppContainer& container, AppRuntime& runtime, UiHost& host, HomePageModel& home,
            InboxDesktop desktop = {});
  ~InboxRoom();
  InboxRoom(const InboxRoom&) = delete;
  InboxRoom& operator=(const InboxRoom&) = delete;

  InboxModel* model() { return model_.get(); }

 private:
  AppRuntime& runtime_;
  DesktopFileOpener desktopOpener_;
  FileDialogSaveLocationPicker dialogPicker_;
  FileOpener& opener_;
  SaveLocationPicker& picker_;
  SystemFileClipboard clipboard_;
  // Outlives the tab's view, like the device the user chose.
  InboxFilterMemory filterMemory_;
  InboxPromptsUi prompts_;
  ReceivePromptsUi receivePrompts_;
  // The same password dialog as the settings page's.
  SettingsDialogs passwordDialog_;
  std::unique_ptr<InboxModel> model_;
  QMetaObject::Connection tabConnection_;
};

}  // namespace pelmora
