/*
 * Counts the server as running exactly while its state holds a value.
 */
#include "transfer/pairing/server_pairing_slot.h"

#include "transfer/server/server_service.h"

namespace pelmora {

bool ServerPairingSlot::hasServer() const { return server_.state().has_value(); }

}  // namespace pelmora
