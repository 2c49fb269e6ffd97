#pragma once

#include "core/notifier.h"
#include "transfer/receive/receive_session_state.h"

namespace pelmora {

// The one receive session of this device; absent while none runs. The inbox and the
// progress views watch it; only ReceiveController changes it.
class ReceiveSessionNotifier : public WritableNotifier<std::optional<ReceiveSessionState>> {};

}  // namespace pelmora
