/*
 * Maps between theme modes and their positions in the row's fixed array, whose order alone decides
 * what a tap selects next.
 */
#include "ui/settings/theme_mode_choice.h"

#include <algorithm>

namespace pelmora {

ThemeMode selectThemeMode(int index) {
  if (index < 0 || index >= int(kThemeModeChoices.size())) return kThemeModeChoices.front();
  return kThemeModeChoices[std::size_t(index)];
}

// Answers -1 for a mode that the row does not hold.
int themeModeChoiceIndex(ThemeMode mode) {
  const auto found = std::find(kThemeModeChoices.begin(), kThemeModeChoices.end(), mode);
  return found == kThemeModeChoices.end() ? -1 : int(found - kThemeModeChoices.begin());
}

ThemeMode cycleThemeMode(int mode) {
  const auto known = std::find_if(kThemeModeChoices.begin(), kThemeModeChoices.end(),
                                  [mode](ThemeMode choice) { return int(choice) == mode; });
  if (known == kThemeModeChoices.end()) return kThemeModeChoices.front();
  // Dark stands at position 2, so (2 + 1) % 3 gives 0, which is light.
  return selectThemeMode((themeModeChoiceIndex(*known) + 1) % int(kThemeModeChoices.size()));
}

}  // namespace pelmora
