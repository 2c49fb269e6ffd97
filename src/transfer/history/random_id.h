#pragma once

#include <QString>

namespace pelmora {

// A random version-4 UUID from the system's secure generator, as 32 lower-case hex
// digits without dashes: session ids, upload tokens and history entry ids.
QString newRandomId();

}  // namespace pelmora
