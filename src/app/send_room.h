#pragma once

#include "core/subscription.h"
#include "platform/file_picker.h"
#include "ui/send/send_prompts_ui.h"
#include "ui/send/send_tab_model.h"

#include <QStringList>

#include <memory>

namespace pelmora {

class AppContainer;
class AppRuntime;
class UiHost;

struct SendRoomDependencies {
  AppContainer& container;
  AppRuntime& runtime;
  UiHost& host;
};

// The send tab's room: its model over the runtime, the send side's questions and
// notices over the host (the send controller's and the pairing requester's prompts
// while the room lives), and the add-files action that picked and dropped files go
// through.
class SendRoom {
 public:
  explicit SendRoom(SendRoomDependencies dependencies);
  SendRoom(const SendRoom&) = delete;
  SendRoom& operator=(const SendRoom&) = delete;

  SendTabModel& model() { return *tab_; }

  // Tests put a scripted dialog in place of the desktop's.
  void setPicker(std::unique_ptr<FilePicker> picker) { picker_ = std::move(picker); }
  // The open-file dialog; what it picks goes into the selection.
  QCoro::Task<> pickFiles();
  // Local paths into the selection; a failure shows the pick-failed snack bar and the
  // selection stays as it was. True when the batch was added.
  QCoro::Task<bool> addFiles(QStringList paths);

 private:
  SendRoomDependencies dependencies_;
  std::unique_ptr<FilePicker> picker_ = std::make_unique<DialogFilePicker>();
  SendPromptsUi prompts_;
  std::unique_ptr<SendTabModel> tab_;
  Subscription installedPrompts_;
};

}  // namespace pelmora
