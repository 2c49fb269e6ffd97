/*
 * Passes the stored autostart flag to the entry and returns the entry's answer unchanged.
 */
#include "platform/apply_autostart_setting.h"

#include "core/settings/settings_state.h"
#include "platform/autostart_entry.h"

namespace pelmora {

bool applyAutostartSetting(AutostartEntry& entry, const SettingsState& settings) {
  return entry.setAutostart(settings.autostart);
}

}  // namespace pelmora
