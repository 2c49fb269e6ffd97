/*
 * Asks for a new device name, stores it and restarts the server under it. askAndStore decides
 * whether an answer counts and writes the setting; editDeviceNameAndRestart goes on to the restart
 * only when a name comes back from it. The free function joins an editor to the shell's text
 * dialog and error snack bar.
 */
#include "ui/settings/device_name_editor.h"

#include "core/logging/logger.h"
#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"
#include "transfer/server/server_restart.h"
#include "ui/common/ui_host.h"
#include "ui/common/view_url.h"

#include <QUrl>

namespace pelmora {

namespace {

const Logger log("DeviceName");

}  // namespace

// Both texts are taken by value because they must live in the coroutine's frame while the dialog
// is open; the host is only referenced and has to outlive the wait.
QCoro::Task<std::optional<QString>> askTextInDialog(UiHost& host, QString title, QString initialText) {
  QVariantMap properties;
  properties.insert(QStringLiteral("title"), title);
  properties.insert(QStringLiteral("initialText"), initialText);
  const RouteResult result = co_await host.openDialog(viewUrl(u"TextInputDialog.qml"), std::move(properties));
  // An empty text that was confirmed is still an answer here; askAndStore is what turns it down.
  if (!result) co_return std::nullopt;
  co_return result->toString().trimmed();
}

DeviceNameEditor::DeviceNameEditor(DeviceNameEditorDependencies dependencies)
    : dependencies_(std::move(dependencies)) {}

QCoro::Task<std::optional<QString>> DeviceNameEditor::askAndStore(UnchangedName rule) {
  SettingsService& settings = dependencies_.settings;
  const QString stored = settings.state().deviceName;
  const std::optional<QString> answer = co_await dependencies_.askText(currentTranslations().deviceNameLabel(), stored);
  if (!answer) co_return std::nullopt;
  // Trimmed here as well, since askText can be any function: "  Desk " is stored as "Desk", and
  // blanks alone count as no name.
  const QString name = answer->trimmed();
  if (name.isEmpty()) co_return std::nullopt;
  // Compared with the state as it is after the wait, not with `stored`, because the setting may
  // have changed while the dialog was open.
  if (name == settings.state().deviceName) {
    const bool stopped = !dependencies_.server.state().has_value();
    // An unchanged name goes through only under startsStoppedServer and while the server has no
    // state; it is then stored again and returned like a new one.
    if (rule == UnchangedName::ignored || !stopped) co_return std::nullopt;
  }
  settings.setDeviceName(name);
  co_return name;
}

QCoro::Task<> DeviceNameEditor::editDeviceNameAndRestart() {
  try {
    const std::optional<QString> name = co_await askAndStore(UnchangedName::ignored);
    if (!name) co_return;
    ServerRestartRequest request{
        .name = *name, .port = std::nullopt, .fallbackPort = std::nullopt, .rediscovery = Rediscovery::keepListeners};
    // The name is already stored at this point, so a restart that throws is reported below but
    // does not bring the old name back.
    co_await dependencies_.serverRestart.restart(std::move(request));
  } catch (const std::exception& error) {
    const QString reason = QString::fromUtf8(error.what());
    log.warning(QStringLiteral("Applying the device name failed"), reason);
    if (dependencies_.showError) dependencies_.showError(reason);
  }
}

QCoro::Task<> editDeviceNameAndRestart(UiHost& host, SettingsService& settings,
                                       Notifier<std::optional<ServerState>>& server, ServerRestart& serverRestart) {
  DeviceNameEditor editor(DeviceNameEditorDependencies{
      .settings = settings,
      .server = server,
      .serverRestart = serverRestart,
      .askText = [&host](QString title, QString initialText) {
        return askTextInDialog(host, std::move(title), std::move(initialText));
      },
      .showError = [&host](QString text) { host.showErrorSnackBar(text); },
  });
  // The editor lives in this coroutine's frame, so it has to be awaited here: handing its task
  // back instead would destroy the editor while the dialog still needs it.
  co_await editor.editDeviceNameAndRestart();
}

}  // namespace pelmora
