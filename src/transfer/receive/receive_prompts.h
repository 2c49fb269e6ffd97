#pragma once

#include "core/models/user_text.h"

namespace pelmora {

// What the receiving user is shown of incoming transfers: notices naming the sender. The
// screens implement it; while no screen is mounted nothing is shown.
class ReceivePrompts {
 public:
  // Still named by PairingPrompts until pairing takes the window from WindowControl.
  struct WindowState {
    bool minimized = false;
    bool visible = false;
    bool focused = false;
  };

  virtual ~ReceivePrompts() = default;

  virtual void showNotice(const UserNotice& notice) = 0;
};

}  // namespace pelmora
