#pragma once

#include "core/models/user_text.h"

namespace pelmora {

// What the receiving user is shown of incoming transfers: notices naming the sender. The
// screens implement it; while no screen is mounted nothing is shown.
class ReceivePrompts {
 public:
  virtual ~ReceivePrompts() = default;

  virtual void showNotice(const UserNotice& notice) = 0;
};

}  // namespace pelmora
