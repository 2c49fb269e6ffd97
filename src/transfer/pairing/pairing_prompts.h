#pragma once

#include "core/models/favorite_device.h"
#include "transfer/pairing/pending_pairing_slot.h"

#include <qcoro/qcorotask.h>

namespace pelmora {

// What the receiving side of a pairing needs of the screens: the pairing request page
// (the window itself is the WindowControl's). The page stores its (possibly edited)
// record when the user approves and then answers through
// PairingRequestHandler::answerPairingRequest, naming the request it was opened for.
class PairingPrompts {
 public:
  virtual ~PairingPrompts() = default;

  // Whether the application has a navigator at all.
  virtual bool hasNavigator() const = 0;
  // Opens the pairing request page for `request` with its pending record; completes
  // when the page closed.
  virtual QCoro::Task<> showPairingRequest(PendingPairing request, FavoriteDevice pending) = 0;
};

}  // namespace pelmora
