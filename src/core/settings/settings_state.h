/*
 * Holds the settings as one comparable value, together with a table of its fields for code that
 * handles records generically. SettingsService fills the struct from the store, then copies it,
 * changes the copy and puts it in place of the old one. The initialisers below count only for an
 * instance built without those values.
 */
#pragma once

#include "core/settings/theme_mode.h"

#include <cstdint>

namespace pelmora {

// The user's settings as the program sees them; replaced whole by SettingsService.
struct SettingsState {
  QString deviceName;
  int port = 0;
  bool multicastScan = true;
  bool mdnsScan = true;
  QString multicastGroup;
  std::optional<int> multicastPort;  // none: the server port
  bool fullNetScan = true;
  std::optional<QString> scanIpRange;
  ThemeMode themeMode = ThemeMode::system;
  std::optional<std::uint32_t> primaryColor;  // ARGB
  std::optional<QString> locale;              // language tag; none follows the system
  bool autostart = true;
  bool closeToTray = true;
  // None when no password is set; SettingsService changes it together with passwordNum.
  std::optional<QString> passwordHash;  // sha1Hex of the inbox password
  bool passwordNum = false;             // the password is a PIN
  bool filePreviews = true;
  bool gridView = true;
  bool uploadGridView = true;
  bool deleteSaved = false;
  bool overwriteExisting = false;
  bool uploadInfo = true;
  bool blockUnpaired = false;
  bool hideUnpaired = false;
  // With the types of index 3 and 5 hidden this is 8 + 32 = 40.
  qint64 hideDeviceTypes = 0;  // bit DeviceType index set: hidden
  double splitSize = 0;

  // Being defaulted, it takes in a new field by itself, unlike the table below.
  friend bool operator==(const SettingsState&, const SettingsState&) = default;
};

template <>
struct RecordTraits<SettingsState> {
  static constexpr const char* name = "SettingsState";
  static auto fields() {
    using S = SettingsState;
    // Pairs each name with its member pointer, in declaration order. The compiler does not check
    // that the list is complete: a new field must be added by hand, or code that walks this tuple
    // will miss it.
    return std::make_tuple(
        field("deviceName", &S::deviceName), field("port", &S::port), field("multicastScan", &S::multicastScan),
        field("mdnsScan", &S::mdnsScan), field("multicastGroup", &S::multicastGroup),
        field("multicastPort", &S::multicastPort), field("fullNetScan", &S::fullNetScan),
        field("scanIpRange", &S::scanIpRange), field("themeMode", &S::themeMode),
        field("primaryColor", &S::primaryColor), field("locale", &S::locale), field("autostart", &S::autostart),
        field("closeToTray", &S::closeToTray), field("passwordHash", &S::passwordHash),
        field("passwordNum", &S::passwordNum), field("filePreviews", &S::filePreviews),
        field("gridView", &S::gridView), field("uploadGridView", &S::uploadGridView),
        field("deleteSaved", &S::deleteSaved), field("overwriteExisting", &S::overwriteExisting),
        field("uploadInfo", &S::uploadInfo), field("blockUnpaired", &S::blockUnpaired),
        field("hideUnpaired", &S::hideUnpaired), field("hideDeviceTypes", &S::hideDeviceTypes),
        field("splitSize", &S::splitSize));
  }
};

}  // namespace pelmora
