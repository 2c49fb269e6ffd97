#pragma once

#include "core/models/device_type.h"
#include "core/notifier.h"
#include "core/settings/port_discovery_values.h"
#include "core/settings/settings_state.h"

#include <functional>

#include <memory>
#include <vector>

namespace pelmora {

class AppContainer;
class PersistenceService;

// Owns SettingsState. Every setter writes the store first and replaces the state only
// after the write succeeded; a failed write throws and leaves the state as it was.
class SettingsService : public Notifier<SettingsState> {
 public:
  static std::unique_ptr<SettingsService> create(AppContainer& container);

  explicit SettingsService(PersistenceService& persistence);

  // Reads every field with the store's readers.
  static SettingsState readState(const PersistenceService& persistence);

  void setDeviceName(const QString& name);
  void setPort(int port);  // outside 1..65535: 41284
  void setMulticastScan(bool on);
  void setMdnsScan(bool on);
  void setMulticastGroup(const QString& group);
  void setMulticastPort(std::optional<int> port);  // outside 1..65535: none
  void setFullNetScan(bool on);
  void setScanIpRange(const std::optional<QString>& range);
  // The seven values of the port and discovery dialog in one store write, normalised as
  // setPort and setMulticastPort normalise theirs; a failed write changes nothing.
  void setPortAndDiscovery(PortDiscoveryValues values);
  void setThemeMode(ThemeMode mode);
  void setPrimaryColor(std::optional<std::uint32_t> argb);
  // Switches the current locale, then stores it (none follows the system).
  void setLocale(const std::optional<QString>& languageTag);
  // The language chosen on the settings page or the welcome pages: stored, applied
  // through the catalogue, then the language hook runs (the tray menu follows it).
  void applyLanguageChoice(const std::optional<QString>& languageTag);
  // Runs after each language choice; its failures are logged and go no further.
  void setLanguageAppliedHook(std::function<void()> hook) { languageApplied_ = std::move(hook); }
  void setAutostart(bool on);
  void setCloseToTray(bool on);
  // Stores only sha1Hex of the text and whether it is a PIN; none or empty removes it.
  void setPassword(const std::optional<QString>& password);
  void setFilePreviews(bool on);
  void setGridView(bool on);
  void setUploadGridView(bool on);
  void setDeleteSaved(bool on);
  void setOverwriteExisting(bool on);
  void setUploadInfo(bool on);
  void setBlockUnpaired(bool on);
  void setHideUnpaired(bool on);
  void setHiddenDeviceTypes(const std::vector<DeviceType>& types);

  // The bit set of the types, as "hide_device_types" keeps it.
  static qint64 deviceTypeBits(const std::vector<DeviceType>& types);
  // ASCII digits only, at least one: such a password is asked for as a PIN.
  static bool isDigitsOnly(const QString& password);

 private:
  template <class Write, class Change>
  void update(Write write, Change change);

  PersistenceService& persistence_;
  std::function<void()> languageApplied_;
};

}  // namespace pelmora
