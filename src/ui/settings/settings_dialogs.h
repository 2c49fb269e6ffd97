#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace pelmora {

class FirewallRules;
class SaveLocationPicker;
class SettingsService;
class UiHost;

struct SettingsDialogsDependencies {
  UiHost& host;
  SettingsService& settings;
  // Null where the system has no firewall commands.
  FirewallRules* firewall = nullptr;
  // Null where no save dialog can be shown: the language dialog then offers no export.
  SaveLocationPicker* savePicker = nullptr;
  // The desktop's accent, shown while no colour is stored.
  std::optional<std::uint32_t> platformColor;
};

// The settings page's dialogs, each over a model of its own that lives while it is open.
class SettingsDialogs {
 public:
  explicit SettingsDialogs(SettingsDialogsDependencies dependencies);

  // Stores what it edits on confirm and answers the stored port; none when cancelled.
  QCoro::Task<std::optional<int>> openPortDiscoveryDialog();
  QCoro::Task<> openPasswordDialog();
  QCoro::Task<> openAccentColorDialog();
  QCoro::Task<> openLanguageDialog();
  // The send tab's sheet of the two upload switches.
  QCoro::Task<> openUploadOptions();

  void showError(const QString& text);
  // Where the firewall link goes; null hides nothing but runs nothing.
  void setFirewall(FirewallRules* firewall) { dependencies_.firewall = firewall; }
  // The desktop's accent colour changed; the accent dialog opens with the new one.
  void setPlatformColor(std::optional<std::uint32_t> color) { dependencies_.platformColor = color; }

 private:
  SettingsDialogsDependencies dependencies_;
};

}  // namespace pelmora
