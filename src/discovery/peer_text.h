#pragma once

#include <QString>

namespace pelmora {

// Text that a peer chose (an alias, a port field, an error raised by its datagram) as
// it may appear in the network log: cut to 64 characters and with control characters
// escaped, so that a peer can neither flood the log nor forge lines in it.
QString peerText(const QString& text);

}  // namespace pelmora
