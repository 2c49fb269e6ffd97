#pragma once

namespace pelmora {

class AutostartEntry;
struct SettingsState;

// Makes the login start follow the stored setting, so that an entry removed or left
// behind outside the program is put right at every start. The setting itself is never
// changed here.
bool applyAutostartSetting(AutostartEntry& entry, const SettingsState& settings);

}  // namespace pelmora
