/*
 * Names the font family that the glyph characters are meant for.
 */
#include "ui/common/glyph.h"

namespace pelmora {

QString Glyph::fontFamily() { return QStringLiteral("Material Icons"); }

}  // namespace pelmora
