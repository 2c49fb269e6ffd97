#pragma once

#include "transfer/send/send_prompts.h"

namespace pelmora {

// What the receiving user is shown of incoming transfers: notices naming the sender and
// the window brought forward when files have arrived. The screens implement it; while no
// screen is mounted nothing is shown.
class ReceivePrompts {
 public:
  struct WindowState {
    bool minimized = false;
    bool visible = false;
    bool focused = false;
  };

  virtual ~ReceivePrompts() = default;

  virtual bool isMounted() const = 0;
  virtual void showNotice(const UserNotice& notice) = 0;
  virtual WindowState windowState() const = 0;
  virtual void showAndFocusWindow() = 0;
};

}  // namespace pelmora
