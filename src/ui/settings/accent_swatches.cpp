/*
 * Finds a colour's place in the palette, the first swatch with equal RGB winning.
 */
#include "ui/settings/accent_swatches.h"

namespace pelmora {

int accentSwatchIndex(QRgb color) {
  for (std::size_t i = 0; i < kAccentSwatches.size(); ++i) {
    if ((kAccentSwatches[i].color & 0xFFFFFFu) == (color & 0xFFFFFFu)) return int(i);
  }
  return -1;
}

}  // namespace pelmora
