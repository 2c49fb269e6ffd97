#include "app/settings_room.h"

#include "app/app_runtime.h"
#include "core/container/app_container.h"
#include "platform/file_dialog_save_location_picker.h"
#include "platform/linux_firewall_rules.h"
#include "ui/home/ui_host.h"

namespace pelmora {

namespace {

std::optional<std::uint32_t> platformColorOf(const AppContainer& container) {
  const auto& colors = container.dynamicColors();
  return colors ? std::optional<std::uint32_t>(colors->lightPrimary) : std::nullopt;
}

}  // namespace

SettingsRoom::SettingsRoom(AppContainer& container, AppRuntime& runtime, UiHost& host,
                           std::function<void()> openNetworkLog, std::function<void()> openWelcome)
    : firewall_(std::make_unique<LinuxFirewallRules>()),
      savePicker_(std::make_unique<FileDialogSaveLocationPicker>()),
      dialogs_(SettingsDialogsDependencies{.host = host,
                                           .settings = container.settings(),
                                           .firewall = firewall_.get(),
                                           .savePicker = savePicker_.get(),
                                           .platformColor = platformColorOf(container)}) {
  page_ = std::make_unique<SettingsPageModel>(SettingsPageModelDependencies{
      .settings = container.settings(),
      .server = runtime.server(),
      .discovery = runtime.discovery(),
      .autostart = autostart_,
      .dynamicColors = container.dynamicColors(),
      .desktop = true,
      .showError = [this](QString text) { dialogs_.showError(text); },
      .askText = [&host](QString title, QString initialText) {
        return askTextInDialog(host, std::move(title), std::move(initialText));
      },
      .openPortDiscoveryDialog = [this] { return dialogs_.openPortDiscoveryDialog(); },
      .openPasswordDialog = [this] { return dialogs_.openPasswordDialog(); },
      .openAccentColorDialog = [this] { return dialogs_.openAccentColorDialog(); },
      .openLanguageDialog = [this] { return dialogs_.openLanguageDialog(); },
      .openNetworkLog = std::move(openNetworkLog),
      .openWelcome = std::move(openWelcome),
  });
}

void SettingsRoom::setPlatformColor(std::optional<std::uint32_t> color) {
  dialogs_.setPlatformColor(color);
  page_->setDynamicColors(color ? std::optional<DynamicColors>(DynamicColors{.lightPrimary = *color}) : std::nullopt);
}

// The sheet's task runs on by itself until the sheet closes.
void SettingsRoom::openUploadOptions() { dialogs_.openUploadOptions(); }

void SettingsRoom::replaceFirewall(std::unique_ptr<FirewallRules> firewall) {
  firewall_ = std::move(firewall);
  dialogs_.setFirewall(firewall_.get());
}

}  // namespace pelmora
