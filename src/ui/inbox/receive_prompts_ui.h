#pragma once

#include "transfer/receive/receive_prompts.h"

namespace pelmora {

class UiHost;

// The receive side's notices as the screens show them: in the snack bar, while the
// host is mounted. The window itself comes forward through the program's window.
class ReceivePromptsUi : public ReceivePrompts {
 public:
  explicit ReceivePromptsUi(UiHost& host) : host_(host) {}

  void showNotice(const UserNotice& notice) override;

 private:
  UiHost& host_;
};

}  // namespace pelmora
