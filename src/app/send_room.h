#pragma once

#include "platform/file_picker.h"
#include "ui/send/send_prompts_ui.h"
#include "ui/send/send_tab_model.h"

#include <QStringList>

#include <memory>

namespace pelmora {

class AppContainer;
class AppRuntime;
class UiHost;

// The send tab's room: its model over the runtime, the send side's questions and
// notices over the host (handed to the send controller and the pairing requester while
// the room lives), and the add-files action that picked and dropped files go through.
class SendRoom {
 public:
  SendRoom(AppContainer& container, AppRuntime& runtime, UiHost& host,
           std::unique_ptr<FilePicker> picker = std::make_unique<DialogFilePicker>());
  ~SendRoom();
  SendRoom(const SendRoom&) = delete;
  SendRoom& operator=(const SendRoom&) = delete;

  SendTabModel& tab() { return *tab_; }
  SendPromptsUi& prompts() { return prompts_; }
  // Tests put a scripted dialog in place of the desktop's.
  void setPicker(std::unique_ptr<FilePicker> picker) { picker_ = std::move(picker); }

  // The open-file dialog; what it picks goes into the selection.
  QCoro::Task<> pickFiles();
  // Local paths into the selection; a failure shows the pick-failed snack bar and the
  // selection stays as it was. True when the batch was added.
  QCoro::Task<bool> addFiles(QStringList paths);

 private:
  AppContainer& container_;
  AppRuntime& runtime_;
  UiHost& host_;
  std::unique_ptr<FilePicker> picker_;
  SendPromptsUi prompts_;
  std::unique_ptr<SendTabModel> tab_;
};

}  // namespace pelmora
