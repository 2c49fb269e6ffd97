/*
 * Gives the preference store's member names as compile-time Latin-1 constants, which turn into a
 * QString at each call and are matched exactly, case included, so changing a spelling makes the
 * value already on disk read as absent.
 */
#pragma once

#include <QLatin1String>

// Every key of the preference store, named once.
namespace pelmora::prefkeys {

inline constexpr QLatin1String alias{"alias"};
// This key and the next six change together through setPortAndDiscovery, in one file write.
inline constexpr QLatin1String port{"port"};
inline constexpr QLatin1String multicastScan{"multicast_scan"};
inline constexpr QLatin1String mdnsScan{"mdns_scan"};
inline constexpr QLatin1String multicastGroup{"multicast_group"};
inline constexpr QLatin1String multicastPort{"multicast_port"};
inline constexpr QLatin1String fullNetScan{"full_net_scan"};
inline constexpr QLatin1String scanIpRange{"scan_ip_range"};
inline constexpr QLatin1String themeMode{"theme_mode"};
inline constexpr QLatin1String primaryColor{"primary_color"};
inline constexpr QLatin1String locale{"locale"};
inline constexpr QLatin1String autostart{"autostart"};
inline constexpr QLatin1String closeToTray{"close_to_tray"};
// Absent when no password is set; setPassword writes it together with the key below.
inline constexpr QLatin1String passwordHash{"password_hash"};
inline constexpr QLatin1String passwordNum{"password_num"};
inline constexpr QLatin1String filePreviews{"file_previews"};
inline constexpr QLatin1String gridView{"grid_view"};
inline constexpr QLatin1String uploadGridView{"upload_grid_view"};
inline constexpr QLatin1String deleteSaved{"delete_saved"};
inline constexpr QLatin1String overwriteExisting{"overwrite_existing"};
inline constexpr QLatin1String uploadInfo{"upload_info"};
inline constexpr QLatin1String blockUnpaired{"block_unpaired"};
inline constexpr QLatin1String hideUnpaired{"hide_unpaired"};
inline constexpr QLatin1String hideDeviceTypes{"hide_device_types"};
inline constexpr QLatin1String splitSize{"split_size"};
inline constexpr QLatin1String welcomeCompleted{"welcome_completed"};
inline constexpr QLatin1String version{"version"};
// Held as an array of strings, each one a record's JSON text, as in ["{...}", "{...}"]. An array
// of plain objects is the wrong kind for the store and reads as no list at all.
inline constexpr QLatin1String devices{"devices"};
inline constexpr QLatin1String files{"files"};
// A clear-text private key left by an earlier version; moved out at start.
inline constexpr QLatin1String legacyKey{"key"};
// Where the private key is kept: "keyring" or "file".
inline constexpr QLatin1String keyStore{"key_store"};
inline constexpr QLatin1String cert{"cert"};
inline constexpr QLatin1String fingerprint{"fingerprint"};
inline constexpr QLatin1String windowDimensions{"window_dimensions"};
// The four separate keys are still read for files of older versions, so their spellings must stay.
inline constexpr QLatin1String windowPosX{"window_pos_x"};
inline constexpr QLatin1String windowPosY{"window_pos_y"};
inline constexpr QLatin1String windowWidth{"window_width"};
inline constexpr QLatin1String windowHeight{"window_height"};
inline constexpr QLatin1String instanceToken{"instance_token"};

}  // namespace pelmora::prefkeys
