/*
 * Turns each settings change into a store write followed by a new in-memory state, so readers of
 * the state see only values whose write has returned. The constructor fills the state once from
 * the store; after that the setters go through update with two small lambdas, one for the store
 * and one for the state. Values that need normalising are corrected before update is called, so
 * both lambdas use the same result. A throw from the write passes out of the setter and skips the
 * state change.
 */
#include "core/settings/settings_service.h"

#include "core/container/app_container.h"
#include "core/logging/logger.h"
#include "core/models/port.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/sha1_hex.h"

namespace pelmora {

namespace {
const Logger log("Settings");
}

std::unique_ptr<SettingsService> SettingsService::create(AppContainer& container) {
  return std::make_unique<SettingsService>(container.persistence());
}

// The base is built before persistence_, so the state is read through the parameter and not
// through the member. The service keeps only a reference, so the store must outlive it.
SettingsService::SettingsService(PersistenceService& persistence)
    : Notifier<SettingsState>(readState(persistence)), persistence_(persistence) {}

// Being static, it can run while the base is still being built. The designated initialisers must
// follow the order in which SettingsState declares its fields, and a field left out here would
// silently keep its default instead of the stored value.
SettingsState SettingsService::readState(const PersistenceService& p) {
  return SettingsState{
      .deviceName = p.getAlias(),
      .port = p.getPort(),
      .multicastScan = p.getMulticastScan(),
      .mdnsScan = p.getMdnsScan(),
      .multicastGroup = p.getMulticastGroup(),
      .multicastPort = p.getMulticastPort(),
      .fullNetScan = p.getFullNetScan(),
      .scanIpRange = p.getScanIpRange(),
      .themeMode = p.getThemeMode(),
      .primaryColor = p.getPrimaryColor(),
      .locale = p.getLocale(),
      .autostart = p.getAutostart(),
      .closeToTray = p.getCloseToTray(),
      .passwordHash = p.getPasswordHash(),
      .passwordNum = p.getPasswordNum(),
      .filePreviews = p.getFilePreviews(),
      .gridView = p.getGridView(),
      .uploadGridView = p.getUploadGridView(),
      .deleteSaved = p.getDeleteSaved(),
      .overwriteExisting = p.getOverwriteExisting(),
      .uploadInfo = p.getUploadInfo(),
      .blockUnpaired = p.getBlockUnpaired(),
      .hideUnpaired = p.getHideUnpaired(),
      .hideDeviceTypes = p.getHideDeviceTypes(),
      .splitSize = p.getSplitSize(),
  };
}

// The write runs first; only when it returns does the copy become the state.
template <class Write, class Change>
void SettingsService::update(Write write, Change change) {
  write();
  // Copied after the write, so the fields that the change does not touch carry over from the state
  // as it is now.
  SettingsState next = state();
  change(next);
  setState(std::move(next));
}

void SettingsService::setDeviceName(const QString& name) {
  update([&] { persistence_.setDeviceName(name); }, [&](SettingsState& s) { s.deviceName = name; });
}

void SettingsService::setPort(int port) {
  // A bad port is replaced, not reported: 70000 becomes the default port, while 8080 stays as it
  // is. The store and the state both get this value.
  const int value = isValidPort(port) ? port : PersistenceService::defaultPort;
  update([&] { persistence_.setPort(value); }, [&](SettingsState& s) { s.port = value; });
}

void SettingsService::setMulticastScan(bool on) {
  update([&] { persistence_.setMulticastScan(on); }, [&](SettingsState& s) { s.multicastScan = on; });
}

void SettingsService::setMdnsScan(bool on) {
  update([&] { persistence_.setMdnsScan(on); }, [&](SettingsState& s) { s.mdnsScan = on; });
}

void SettingsService::setMulticastGroup(const QString& group) {
  update([&] { persistence_.setMulticastGroup(group); }, [&](SettingsState& s) { s.multicastGroup = group; });
}

void SettingsService::setMulticastPort(std::optional<int> port) {
  // The test for a value comes before the dereference. 8080 stays, while 70000 and none both end
  // as none, which stands for the server port.
  const std::optional<int> value = port && isValidPort(*port) ? port : std::nullopt;
  update([&] { persistence_.setMulticastPort(value); }, [&](SettingsState& s) { s.multicastPort = value; });
}

void SettingsService::setFullNetScan(bool on) {
  update([&] { persistence_.setFullNetScan(on); }, [&](SettingsState& s) { s.fullNetScan = on; });
}

void SettingsService::setScanIpRange(const std::optional<QString>& range) {
  update([&] { persistence_.setScanIpRange(range); }, [&](SettingsState& s) { s.scanIpRange = range; });
}

void SettingsService::setPortAndDiscovery(PortDiscoveryValues values) {
  // The values were passed by copy, so they can be corrected in place before either lambda reads
  // them. One bad port does not reject the other six values.
  if (!isValidPort(values.port)) values.port = PersistenceService::defaultPort;
  if (values.multicastPort && !isValidPort(*values.multicastPort)) values.multicastPort = std::nullopt;
  // One write and one state change cover the whole dialog, so there is never a state with, say,
  // the new group beside the old port.
  update([&] { persistence_.setPortAndDiscovery(values); },
         [&](SettingsState& s) {
           s.port = values.port;
           s.multicastGroup = values.multicastGroup;
           s.multicastPort = values.multicastPort;
           s.multicastScan = values.multicastScan;
           s.mdnsScan = values.mdnsScan;
           s.fullNetScan = values.fullNetScan;
           s.scanIpRange = values.scanIpRange;
         });
}

void SettingsService::setThemeMode(ThemeMode mode) {
  update([&] { persistence_.setThemeMode(mode); }, [&](SettingsState& s) { s.themeMode = mode; });
}

void SettingsService::setPrimaryColor(std::optional<std::uint32_t> argb) {
  update([&] { persistence_.setPrimaryColor(argb); }, [&](SettingsState& s) { s.primaryColor = argb; });
}

void SettingsService::setLocale(const std::optional<QString>& languageTag) {
  update([&] { persistence_.setLocale(languageTag); }, [&](SettingsState& s) { s.locale = languageTag; });
}

void SettingsService::applyLanguageChoice(const std::optional<QString>& languageTag) {
  // If this write throws, the hook below does not run, so it never follows a language that was not
  // stored.
  setLocale(languageTag);
  // Calling an empty std::function would throw, and the hook is optional.
  if (!languageApplied_) return;
  try {
    languageApplied_();
  } catch (const std::exception& error) {
    // The language is already stored and in the state at this point, so the choice stands although
    // the hook failed.
    log.warning(QStringLiteral("Applying the language to the tray failed"), QString::fromUtf8(error.what()));
  }
}

void SettingsService::setAutostart(bool on) {
  update([&] { persistence_.setAutostart(on); }, [&](SettingsState& s) { s.autostart = on; });
}

void SettingsService::setCloseToTray(bool on) {
  update([&] { persistence_.setCloseToTray(on); }, [&](SettingsState& s) { s.closeToTray = on; });
}

bool SettingsService::isDigitsOnly(const QString& password) {
  // std::all_of is true for an empty range, so the empty text needs its own answer.
  if (password.isEmpty()) return false;
  // The range is compared directly because QChar::isDigit would also accept the digits of other
  // scripts. "0042" passes, "12a4" does not.
  return std::all_of(password.begin(), password.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

void SettingsService::setPassword(const std::optional<QString>& password) {
  std::optional<QString> hash;
  // None and the empty text both leave the hash unset, which removes the password.
  if (password && !password->isEmpty()) hash = sha1Hex(password->toUtf8());
  // The hash is tested first, so the password is dereferenced only when there is one. "2580" gives
  // a hash and true; an empty text gives no hash and false.
  const bool digitsOnly = hash && isDigitsOnly(*password);
  // The hash and the flag go into one call and one state change, so the flag describes the
  // password that the hash belongs to.
  update([&] { persistence_.setPassword(hash, digitsOnly); },
         [&](SettingsState& s) {
           s.passwordHash = hash;
           s.passwordNum = digitsOnly;
         });
}

void SettingsService::setFilePreviews(bool on) {
  update([&] { persistence_.setFilePreviews(on); }, [&](SettingsState& s) { s.filePreviews = on; });
}

void SettingsService::setGridView(bool on) {
  update([&] { persistence_.setGridView(on); }, [&](SettingsState& s) { s.gridView = on; });
}

void SettingsService::setUploadGridView(bool on) {
  update([&] { persistence_.setUploadGridView(on); }, [&](SettingsState& s) { s.uploadGridView = on; });
}

void SettingsService::setDeleteSaved(bool on) {
  update([&] { persistence_.setDeleteSaved(on); }, [&](SettingsState& s) { s.deleteSaved = on; });
}

void SettingsService::setOverwriteExisting(bool on) {
  update([&] { persistence_.setOverwriteExisting(on); }, [&](SettingsState& s) { s.overwriteExisting = on; });
}

void SettingsService::setUploadInfo(bool on) {
  update([&] { persistence_.setUploadInfo(on); }, [&](SettingsState& s) { s.uploadInfo = on; });
}

void SettingsService::setBlockUnpaired(bool on) {
  update([&] { persistence_.setBlockUnpaired(on); }, [&](SettingsState& s) { s.blockUnpaired = on; });
}

void SettingsService::setHideUnpaired(bool on) {
  update([&] { persistence_.setHideUnpaired(on); }, [&](SettingsState& s) { s.hideUnpaired = on; });
}

qint64 SettingsService::deviceTypeBits(const std::vector<DeviceType>& types) {
  qint64 bits = 0;
  for (const DeviceType type : types) {
    const int index = int(type);
    // Shifting a 64-bit value by a negative count or by 64 and more is undefined, so such an index
    // is left out. The shift is unsigned so that bit 63 can be set too. Indexes 1 and 3 give 2 | 8
    // = 10, and a repeated type changes nothing.
    if (index >= 0 && index <= 63) bits |= qint64(quint64(1) << index);
  }
  return bits;
}

void SettingsService::setHiddenDeviceTypes(const std::vector<DeviceType>& types) {
  // The list replaces the earlier set as a whole; an empty list gives 0, which hides no type.
  const qint64 bits = deviceTypeBits(types);
  update([&] { persistence_.setHideDeviceTypes(bits); }, [&](SettingsState& s) { s.hideDeviceTypes = bits; });
}

}  // namespace pelmora
