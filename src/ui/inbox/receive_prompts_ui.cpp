#include "ui/inbox/receive_prompts_ui.h"

#include "ui/common/notice_text.h"
#include "ui/home/ui_host.h"

namespace pelmora {

void ReceivePromptsUi::showNotice(const UserNotice& notice) {
  if (!host_.isMounted()) return;
  // Resolved now, so the notice is in the language shown when it appears.
  const QString text = noticeText(notice.text);
  if (notice.kind == UserNotice::Kind::error) {
    host_.showErrorSnackBar(text);
  } else {
    host_.showNoticeSnackBar(text);
  }
}

}  // namespace pelmora
