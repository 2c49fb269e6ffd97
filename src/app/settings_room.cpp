/*
 * Owns the settings page's model and the dialogs it opens, together with the firewall and save
 * picker those dialogs use. The page reaches the dialogs through callbacks into this room, and
 * other rooms enter by the public methods. The accent colour lives in both the page and the
 * dialogs, so a change has to be given to each.
 */
#include "app/settings_room.h"

#include "app/app_runtime.h"
#include "core/container/app_container.h"
#include "core/logging/logger.h"
#include "platform/file_dialog_save_location_picker.h"
#include "platform/linux_firewall_rules.h"
#include "ui/common/detached_task.h"
#include "ui/common/ui_host.h"

namespace pelmora {

namespace {

const Logger log("Settings");

// Reduces the dynamic colours to the one value the dialogs take; without dynamic colours the
// result is empty rather than some default colour.
std::optional<std::uint32_t> platformColorOf(const AppContainer& container) {
  const auto& colors = container.dynamicColors();
  return colors ? std::optional<std::uint32_t>(colors->lightPrimary) : std::nullopt;
}

}  // namespace

// The dialogs receive raw pointers to the firewall and the picker, so both are created before them
// and, by declaration order, destroyed after them. The page comes last because its callbacks call
// into the dialogs.
SettingsRoom::SettingsRoom(SettingsRoomDependencies dependencies)
    : firewall_(std::make_unique<LinuxFirewallRules>()),
      savePicker_(std::make_unique<FileDialogSaveLocationPicker>()),
      dialogs_(SettingsDialogsDependencies{.host = dependencies.host,
                                           .settings = dependencies.container.settings(),
                                           .firewall = firewall_.get(),
                                           .savePicker = savePicker_.get(),
                                           .platformColor = platformColorOf(dependencies.container)}) {
  AppContainer& container = dependencies.container;
  AppRuntime& runtime = dependencies.runtime;
  page_ = std::make_unique<SettingsPageModel>(SettingsPageModelDependencies{
      .settings = container.settings(),
      .server = runtime.server(),
      .serverRestart = runtime.serverRestart(),
      .autostart = autostart_,
      .dynamicColors = container.dynamicColors(),
      .desktop = true,
      .showError = [this](QString text) { dialogs_.showError(text); },
      .askText = [&host = dependencies.host](QString title, QString initialText) {
        return askTextInDialog(host, std::move(title), std::move(initialText));
      },
      .openPortDiscoveryDialog = [this] { return dialogs_.openPortDiscoveryDialog(); },
      .openPasswordDialog = [this] { return dialogs_.openPasswordDialog(); },
      .openAccentColorDialog = [this] { return dialogs_.openAccentColorDialog(); },
      .openLanguageDialog = [this] { return dialogs_.openLanguageDialog(); },
      .openNetworkLog = std::move(dependencies.openNetworkLog),
      .openWelcome = std::move(dependencies.openWelcome),
  });
}

void SettingsRoom::setPlatformColor(std::optional<std::uint32_t> color) {
  dialogs_.setPlatformColor(color);
  // The page takes the wider colour type, so the value is wrapped again, the reverse of what the
  // constructor does for the dialogs. An empty colour clears it in both places.
  page_->setDynamicColors(color ? std::optional<DynamicColors>(DynamicColors{.lightPrimary = *color}) : std::nullopt);
}

void SettingsRoom::openUploadOptions() {
  // The caller is a plain button callback that cannot await, so the dialog's coroutine runs
  // detached, with a log and a message to report its failure.
  runDetached(log, QStringLiteral("The upload options failed"), [this] { return dialogs_.openUploadOptions(); });
}

QCoro::Task<> SettingsRoom::openPasswordDialog() { return dialogs_.openPasswordDialog(); }

void SettingsRoom::replaceFirewall(std::unique_ptr<FirewallRules> firewall) {
  // The assignment destroys the previous firewall, to which the dialogs still point until the next
  // statement. Keep the two together, with no use of the dialogs in between.
  firewall_ = std::move(firewall);
  dialogs_.setFirewall(firewall_.get());
}

}  // namespace pelmora
