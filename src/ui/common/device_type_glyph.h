#pragma once

#include "core/models/device_type.h"

#include <QString>

namespace pelmora {

// The glyph a device of this type is shown with, wherever devices are listed.
QString deviceTypeGlyph(DeviceType type);

}  // namespace pelmora
