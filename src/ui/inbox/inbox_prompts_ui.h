#pragma once

#include "ui/inbox/inbox_notice.h"
#include "ui/inbox/inbox_prompts.h"

namespace pelmora {

class FileOpener;
class ReceiveSessionNotifier;
class UiHost;

// The inbox's questions as dialogs and sheets of the host, and its notices as snack
// bars; a saved notice's "Open" opens the folder that received the copies.
class InboxPromptsUi : public InboxPrompts {
 public:
  InboxPromptsUi(UiHost& host, ReceiveSessionNotifier& sessions, FileOpener& opener)
      : host_(host), sessions_(sessions), opener_(opener) {}

  QCoro::Task<std::optional<bool>> askOverwrite(const QStringList& names) override;
  QCoro::Task<bool> confirmDeleteSelected(int count) override;
  QCoro::Task<bool> confirmCancelReceive(const QString& senderName, const QString& sessionId) override;

  void showNotice(const InboxNotice& notice);

 private:
  UiHost& host_;
  ReceiveSessionNotifier& sessions_;
  FileOpener& opener_;
};

}  // namespace pelmora
