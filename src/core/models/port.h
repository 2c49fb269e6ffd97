#pragma once

#include <QtGlobal>

namespace pelmora {

// A TCP or UDP port a peer or the user may name; 0 is "any" to the system, never ours.
inline bool isValidPort(qint64 port) { return port >= 1 && port <= 65535; }

}  // namespace pelmora
