#pragma once

#include "transfer/security/stored_security_context.h"

#include <qcoro/qcorotask.h>

#include <chrono>

namespace pelmora {

// How long a second start may wait for the first instance in all, so that a port held
// by something that never answers cannot hang the start.
inline constexpr std::chrono::milliseconds singleInstanceProbeLimit{2000};
inline constexpr std::chrono::milliseconds singleInstanceConnectTimeout{100};

// Asks an instance of this installation listening on 127.0.0.1:port to bring its window
// to the front. True only when a server showing this installation's own certificate
// answered with success; anything else (nothing listening, a foreign server, a refusal,
// no answer in time) means no instance runs. Never throws.
QCoro::Task<bool> askRunningInstanceToShow(int port, QString token, StoredSecurityContext identity);

}  // namespace pelmora
