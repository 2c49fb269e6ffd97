#pragma once

#include "core/settings/theme_mode.h"

#include <array>

namespace pelmora {

// The theme row's buttons, in the order they stand: light, system, dark.
inline constexpr std::array<ThemeMode, 3> kThemeModeChoices{ThemeMode::light, ThemeMode::system, ThemeMode::dark};

// The button at `index`; an index outside the row picks the first.
ThemeMode selectThemeMode(int index);
// A tap on the row: the mode after `mode` in the row's order, wrapping; a value that is
// no mode of the row counts as before the first, giving light.
ThemeMode cycleThemeMode(int mode);
// The position of `mode` in the row.
int themeModeChoiceIndex(ThemeMode mode);

}  // namespace pelmora
