#pragma once

#include "platform/firewall_rules.h"
#include "platform/save_location_picker.h"
#include "platform/xdg_autostart.h"
#include "ui/settings/settings_dialogs.h"
#include "ui/settings/settings_page_model.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pelmora {

class AppContainer;
class AppRuntime;
class UiHost;

struct SettingsRoomDependencies {
  AppContainer& container;
  AppRuntime& runtime;
  UiHost& host;
  // The network log and the welcome pages belong to other rooms; their rows show only
  // when the way to open them is handed in.
  std::function<void()> openNetworkLog = {};
  std::function<void()> openWelcome = {};
};

// The settings page's model and its dialogs over the running program.
class SettingsRoom {
 public:
  explicit SettingsRoom(SettingsRoomDependencies dependencies);
  SettingsRoom(const SettingsRoom&) = delete;
  SettingsRoom& operator=(const SettingsRoom&) = delete;

  SettingsPageModel& model() { return *page_; }

  // The send tab's floating button opens the upload switches in a sheet.
  void openUploadOptions();
  // The inbox's lock opens the same password dialog as the page's row.
  QCoro::Task<> openPasswordDialog();
  // The firewall the port dialog's link opens (the system's by default).
  void replaceFirewall(std::unique_ptr<FirewallRules> firewall);
  // The desktop's accent colour changed: the page's colour and the accent dialog follow.
  void setPlatformColor(std::optional<std::uint32_t> color);

 private:
  XdgAutostart autostart_;
  std::unique_ptr<FirewallRules> firewall_;
  std::unique_ptr<SaveLocationPicker> savePicker_;
  SettingsDialogs dialogs_;
  std::unique_ptr<SettingsPageModel> page_;
};

}  // namespace pelmora
