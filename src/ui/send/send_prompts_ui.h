#pragma once

#include "core/notifier.h"
#include "transfer/send/send_prompts.h"
#include "transfer/send/send_session_state.h"

#include <functional>

namespace pelmora {

class UiHost;

struct SendPromptsUiDependencies {
  UiHost& host;
  // The send sessions, which the cancel sheet follows while it is open.
  Notifier<SendSessionMap>& sessions;
  // The file dialog, for the no-files notice's action.
  std::function<QCoro::Task<>()> pickFiles;
};

// The send side's questions and notices as the screens show them: sheets and dialogs
// opened through the host and awaited, snack bars for the notices. Peer text (names,
// the receiver's message) is shown in its display form.
class SendPromptsUi : public SendPrompts {
 public:
  explicit SendPromptsUi(SendPromptsUiDependencies dependencies);

  bool isMounted() const override;
  void showNotice(const UserNotice& notice) override;
  QCoro::Task<bool> confirmPairing(QString name) override;
  QCoro::Task<std::optional<QString>> askPassword(PasswordPrompt prompt) override;
  QCoro::Task<std::optional<bool>> askOverwrite(QString names) override;
  QCoro::Task<bool> askCancelSession(QString alias, QString sessionId) override;
  QCoro::Task<bool> showUploadSummary(UploadSummary summary) override;

 private:
  SendPromptsUiDependencies dependencies_;
};

}  // namespace pelmora
