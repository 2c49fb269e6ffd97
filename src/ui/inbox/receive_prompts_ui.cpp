#include "ui/inbox/receive_prompts_ui.h"

#include "ui/common/user_prompts.h"

namespace pelmora {

void ReceivePromptsUi::showNotice(const UserNotice& notice) { pelmora::showNotice(host_, notice); }

}  // namespace pelmora
