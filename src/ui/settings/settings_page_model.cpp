/*
 * Backs the settings page: its properties read the current state of the settings service and the
 * server notifier, and its switches write back through that service. Changes of settings or
 * language reach QML as one signal, changes of the server as another. Row actions that must wait
 * start detached coroutines. An edited name or port leads on into restart, a change to discovery
 * alone into rediscover, and both turn standard exceptions into error messages. The page may be
 * destroyed during such a wait, so these coroutines hold a guarded pointer and check it before
 * they touch members again.
 */
#include "ui/settings/settings_page_model.h"

#include "core/logging/logger.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"
#include "platform/apply_autostart_setting.h"
#include "platform/autostart_entry.h"
#include "ui/common/detached_task.h"
#include "ui/settings/device_name_editor.h"
#include "ui/settings/settings_links.h"
#include "ui/settings/theme_mode_choice.h"

#include <QPointer>


namespace pelmora {

namespace {

const Logger log("Settings");

// The product's own accent, shown while neither the settings nor the platform give one.
constexpr std::uint32_t kDefaultAccent = PersistenceService::defaultPrimaryColor;

// What the port and discovery dialog edits besides the port, compared to decide
// whether discovery must start over.
struct DiscoveryFields {
  bool multicastScan;
  bool mdnsScan;
  QString multicastGroup;
  std::optional<int> multicastPort;
  bool fullNetScan;
  std::optional<QString> scanIpRange;
  friend bool operator==(const DiscoveryFields&, const DiscoveryFields&) = default;
};

DiscoveryFields discoveryFieldsOf(const SettingsState& s) {
  // Filled by position, so the order must follow the struct's: swapped bools would still compile
  // and compare the wrong switches.
  return {s.multicastScan, s.mdnsScan, s.multicastGroup, s.multicastPort, s.fullNetScan, s.scanIpRange};
}

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

SettingsPageModel::SettingsPageModel(SettingsPageModelDependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
  // One signal serves all properties backed by settings, so any change makes QML read each bound
  // one again. The callbacks capture this, and their subscriptions are kept as members.
  settingsListener_ = dependencies_.settings.listen([this](const auto&, const auto&) { emit settingsChanged(); });
  serverListener_ = dependencies_.server.listen([this](const auto&, const auto&) { emit serverChanged(); });
  // The subtitles are catalogue texts.
  localeListener_ = LocaleSettings::instance().listen([this](const auto&, const auto&) { emit settingsChanged(); });
}

SettingsPageModel::~SettingsPageModel() = default;

const SettingsState& SettingsPageModel::settings() const { return dependencies_.settings.state(); }

bool SettingsPageModel::passwordSet() const { return settings().passwordHash.has_value(); }

QString SettingsPageModel::passwordSubtitle() const {
  const Translations& texts = currentTranslations();
  return passwordSet() ? texts.maskedPassword() : texts.unlocked();
}

QString SettingsPageModel::languageSubtitle() const {
  const std::optional<QString>& tag = settings().locale;
  // No stored tag means that the system's language is followed.
  if (!tag) return currentTranslations().systemOption();
  for (const AppLocale locale : allAppLocales()) {
    // The name comes from the matched locale's own translations, not from those of the current
    // language.
    if (languageTag(locale) == *tag) return LocaleSettings::instance().translationsFor(locale)->languageName();
  }
  // A stored tag that matches none of the app's locales is shown as it is.
  return *tag;
}

int SettingsPageModel::themeModeIndex() const { return themeModeChoiceIndex(settings().themeMode); }

QString SettingsPageModel::themeModeName() const {
  const Translations& texts = currentTranslations();
  switch (settings().themeMode) {
    case ThemeMode::light:
      return texts.lightLabel();
    case ThemeMode::dark:
      return texts.darkLabel();
    // Leaves the switch for the shared return below, which also answers for a value outside the
    // enum.
    case ThemeMode::system:
      break;
  }
  return texts.systemLabel();
}

QColor SettingsPageModel::accentColor() const {
  // fromRgba takes the alpha from the top byte, so 0x80FF0000 would give a half transparent red;
  // an opaque colour needs 0xFF there.
  if (settings().primaryColor) return QColor::fromRgba(*settings().primaryColor);
  if (dependencies_.dynamicColors) return QColor::fromRgba(dependencies_.dynamicColors->lightPrimary);
  return QColor::fromRgba(kDefaultAccent);
}

void SettingsPageModel::setDynamicColors(std::optional<DynamicColors> colors) {
  // An unchanged colour sends no signal, so bindings are not evaluated again for nothing.
  if (colors == dependencies_.dynamicColors) return;
  dependencies_.dynamicColors = colors;
  emit settingsChanged();
}

QString SettingsPageModel::accentSubtitle() const {
  const Translations& texts = currentTranslations();
  if (!settings().primaryColor) return texts.dynamicLabel();
  // A stored colour equal to the product's accent is named as the default, even if the user picked
  // it by hand.
  return *settings().primaryColor == kDefaultAccent ? texts.defaultLabel() : texts.custom();
}

QString SettingsPageModel::feedbackUrl() { return makerLinks().feedback; }
QString SettingsPageModel::homepageUrl() { return makerLinks().homepage; }

bool SettingsPageModel::serverRunning() const { return dependencies_.server.state().has_value(); }

void SettingsPageModel::showError(const QString& text) {
  if (dependencies_.showError) dependencies_.showError(text);
}

// Runs one store write for a switch row. The switch in QML has already moved when the write fails,
// so the signal is sent although the state did not change: it makes the binding read the old value
// again.
void SettingsPageModel::guarded(const std::function<void()>& change) {
  try {
    change();
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Storing a setting failed"), errorText(error));
    showError(errorText(error));
    emit settingsChanged();  // the switch goes back to the stored value
  }
}

void SettingsPageModel::setFilePreviews(bool on) { guarded([&] { dependencies_.settings.setFilePreviews(on); }); }
void SettingsPageModel::setDeleteSaved(bool on) { guarded([&] { dependencies_.settings.setDeleteSaved(on); }); }
void SettingsPageModel::setOverwriteExisting(bool on) {
  guarded([&] { dependencies_.settings.setOverwriteExisting(on); });
}
void SettingsPageModel::setUploadInfo(bool on) { guarded([&] { dependencies_.settings.setUploadInfo(on); }); }
void SettingsPageModel::setHideUnpaired(bool on) { guarded([&] { dependencies_.settings.setHideUnpaired(on); }); }
void SettingsPageModel::setBlockUnpaired(bool on) { guarded([&] { dependencies_.settings.setBlockUnpaired(on); }); }
void SettingsPageModel::setCloseToTray(bool on) { guarded([&] { dependencies_.settings.setCloseToTray(on); }); }

void SettingsPageModel::toggleGridView(bool on) {
  // Both writes share one guard: if the first throws, the second is skipped and a single error is
  // shown.
  guarded([&] {
    dependencies_.settings.setGridView(on);
    dependencies_.settings.setUploadGridView(on);
  });
}

void SettingsPageModel::toggleAutostart(bool on) {
  runDetached(log, QStringLiteral("Applying the autostart setting failed"), [this, on] { return runToggleAutostart(on); });
}

QCoro::Task<> SettingsPageModel::runToggleAutostart(bool on) {
  try {
    // The setting is stored whatever the system then makes of it.
    dependencies_.settings.setAutostart(on);
  } catch (const std::exception& error) {
    showError(errorText(error));
    emit settingsChanged();
    // Stops here because the system entry is derived from the stored setting, which did not
    // change.
    co_return;
  }
  // Has to follow the write above, since it is handed the settings and not the switch's value.
  if (!applyAutostartSetting(dependencies_.autostart, settings())) showError(QStringLiteral("Failed to edit autostart"));
}

// The index is a position in the row, not the enum's number. The qualified name is needed because
// the member of the same name hides the free function.
void SettingsPageModel::selectThemeMode(int index) { changeThemeMode(pelmora::selectThemeMode(index)); }

// Here the enum's number is passed, not a row position; the free function looks up the position
// itself.
void SettingsPageModel::cycleThemeMode() { changeThemeMode(pelmora::cycleThemeMode(int(settings().themeMode))); }

void SettingsPageModel::changeThemeMode(ThemeMode mode) {
  try {
    dependencies_.settings.setThemeMode(mode);
  } catch (const std::exception& error) {
    showError(errorText(error));
  }
}

void SettingsPageModel::editDeviceName() {
  runDetached(log, QStringLiteral("Editing the device name failed"), [this] { return runEditDeviceName(); });
}

QCoro::Task<> SettingsPageModel::runEditDeviceName() {
  // Becomes null when the page is destroyed, which can happen while the name dialog is open.
  QPointer<SettingsPageModel> self(this);
  // Lives in the coroutine's frame, so it stays valid across the wait below.
  DeviceNameEditor editor(DeviceNameEditorDependencies{
      .settings = dependencies_.settings,
      .server = dependencies_.server,
      .serverRestart = dependencies_.serverRestart,
      .askText = dependencies_.askText,
      .showError = dependencies_.showError,
  });
  std::optional<QString> name;
  try {
    // An unchanged name restarts nothing, unless no server runs: then the edit starts it.
    name = co_await editor.askAndStore(DeviceNameEditor::UnchangedName::startsStoppedServer);
  } catch (const std::exception& error) {
    if (self) showError(errorText(error));
    co_return;
  }
  // Without a name to act on there is nothing to restart; the check on self comes first because
  // the next call uses this object.
  if (!self || !name) co_return;
  co_await restartWithNameAndPort(*name, std::nullopt);
}

void SettingsPageModel::openPortDiscoveryDialog() {
  runDetached(log, QStringLiteral("The port and discovery dialog failed"), [this] { return runOpenPortDiscoveryDialog(); });
}

void SettingsPageModel::openPasswordDialog() {
  // The dependency's function is passed on directly: the dialog stores its own edits, so there is
  // no result to handle here.
  runDetached(log, QStringLiteral("A settings dialog failed"), dependencies_.openPasswordDialog);
}

void SettingsPageModel::openAccentColorDialog() {
  runDetached(log, QStringLiteral("A settings dialog failed"), dependencies_.openAccentColorDialog);
}

void SettingsPageModel::openLanguageDialog() {
  runDetached(log, QStringLiteral("A settings dialog failed"), dependencies_.openLanguageDialog);
}

void SettingsPageModel::openNetworkLog() {
  if (dependencies_.openNetworkLog) dependencies_.openNetworkLog();
}

void SettingsPageModel::openWelcome() {
  if (dependencies_.openWelcome) dependencies_.openWelcome();
}

QCoro::Task<> SettingsPageModel::runOpenPortDiscoveryDialog() {
  QPointer<SettingsPageModel> self(this);
  // A copy, not a reference: the dialog changes the settings while it is open, and both states are
  // compared afterwards.
  const SettingsState before = settings();
  const std::optional<ServerState> running = dependencies_.server.state();
  const std::optional<int> port = co_await dependencies_.openPortDiscoveryDialog();
  if (!self || !port) co_return;
  const SettingsState after = settings();
  // A confirm that changes nothing restarts nothing: a receive session under way
  // is not cut off by a look at the settings.
  if (!running || running->port != *port) {
    // The comparison is with the port the server really uses, not the stored one. If 5000 is
    // stored but the server runs on 5001, confirming 5000 unchanged still restarts, with 5001 as
    // the fallback. With no server running, the port stored before the dialog is the fallback.
    ServerRestartRequest request{.name = std::nullopt,
                                 .port = *port,
                                 .fallbackPort = running ? running->port : before.port,
                                 .rediscovery = Rediscovery::afresh};
    co_await restart(std::move(request));
  } else if (discoveryFieldsOf(before) != discoveryFieldsOf(after)) {
    // Reached only when the port stays, as the restart above already asks for discovery afresh.
    // The flag tells whether the mDNS switch itself was changed.
    co_await rediscover(before.mdnsScan != after.mdnsScan);
  }
}

QCoro::Task<> SettingsPageModel::restartWithNameAndPort(std::optional<QString> name, std::optional<int> port) {
  ServerRestartRequest request{
      .name = std::move(name), .port = port, .fallbackPort = std::nullopt, .rediscovery = Rediscovery::afresh};
  co_await restart(std::move(request));
}

QCoro::Task<> SettingsPageModel::restart(ServerRestartRequest request) {
  QPointer<SettingsPageModel> self(this);
  try {
    // A refused port arrives as part of the outcome, not as an exception, so it is handled apart
    // from the catch below.
    const ServerRestartOutcome outcome = co_await dependencies_.serverRestart.restart(std::move(request));
    // The device stays reachable where it was; the message names what was refused.
    if (self && outcome.refused) {
      showError(currentTranslations().portUnavailable({.port = outcome.refused->port, .reason = outcome.refused->reason}));
    }
  } catch (const std::exception& error) {
    // The logger belongs to the file, so the failure is logged even if the page is gone; showing
    // it needs the page.
    log.warning(QStringLiteral("Restarting the server failed"), errorText(error));
    if (self) showError(errorText(error));
  }
}

QCoro::Task<> SettingsPageModel::rediscover(bool dnsSdChanged) {
  QPointer<SettingsPageModel> self(this);
  try {
    co_await dependencies_.serverRestart.rediscover(dnsSdChanged);
  } catch (const std::exception& error) {
    // The exception ends here, so callers that await this continue normally.
    if (self) showError(errorText(error));
  }
}

}  // namespace pelmora
