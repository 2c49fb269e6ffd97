#pragma once

#include "core/models/favorite_device.h"
#include "transfer/receive/receive_prompts.h"

#include <qcoro/qcorotask.h>

namespace pelmora {

// What the receiving side of a pairing needs of the screens: the window brought forward
// and the pairing request page. The page stores its (possibly edited) record when the
// user approves and then answers through PairingRequestHandler::answerPairingRequest.
class PairingPrompts {
 public:
  virtual ~PairingPrompts() = default;

  // Whether the application has a navigator at all, and whether a screen is mounted.
  virtual bool hasNavigator() const = 0;
  virtual bool isMounted() const = 0;
  virtual ReceivePrompts::WindowState windowState() const = 0;
  virtual void showAndFocusWindow() = 0;
  // Opens the pairing request page for the pending record; completes when it closed.
  virtual QCoro::Task<> showPairingRequest(FavoriteDevice pending) = 0;
};

}  // namespace pelmora
