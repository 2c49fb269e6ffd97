/*
 * Records once that the transfer ended and tells bound views.
 */
#include "ui/common/transfer_session_watch.h"

namespace pelmora {

void TransferSessionWatch::markEnded() {
  if (ended_) return;
  ended_ = true;
  emit endedChanged();
}

}  // namespace pelmora
