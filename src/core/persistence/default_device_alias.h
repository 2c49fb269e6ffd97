#pragma once

#include <QString>

namespace pelmora {

// This computer's host name, or "My Device" when it has none.
QString defaultDeviceAlias();

}  // namespace pelmora
