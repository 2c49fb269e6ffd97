#include "ui/settings/device_name_editor.h"

#include "core/logging/logger.h"
#include "core/settings/settings_service.h"
#include "discovery/discovery_stack.h"
#include "l10n/locale_settings.h"
#include "transfer/server/server_service.h"
#include "ui/home/ui_host.h"

#include <QUrl>

namespace pelmora {

namespace {

const Logger log("DeviceName");

const QUrl kTextInputDialog(QStringLiteral("qrc:/qt/qml/Pelmora/Ui/TextInputDialog.qml"));

}  // namespace

QCoro::Task<std::optional<QString>> askTextInDialog(UiHost& host, QString title, QString initialText) {
  QVariantMap properties;
  properties.insert(QStringLiteral("title"), title);
  properties.insert(QStringLiteral("initialText"), initialText);
  const RouteResult result = co_await host.openDialog(kTextInputDialog, std::move(properties));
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
  const QString name = answer->trimmed();
  if (name.isEmpty()) co_return std::nullopt;
  if (name == settings.state().deviceName) {
    const bool stopped = !dependencies_.server.state().has_value();
    if (rule == UnchangedName::ignored || !stopped) co_return std::nullopt;
  }
  settings.setDeviceName(name);
  co_return name;
}

QCoro::Task<> DeviceNameEditor::editDeviceNameAndRestart() {
  try {
    const std::optional<QString> name = co_await askAndStore(UnchangedName::ignored);
    if (!name) co_return;
    SettingsService& settings = dependencies_.settings;
    const std::optional<ServerState> running =
        co_await dependencies_.server.restartServerWith(*name, settings.state().port);
    if (running) {
      // The server may have replaced an empty name or an invalid port.
      settings.setDeviceName(running->alias);
      settings.setPort(running->port);
    }
    dependencies_.discovery.nearbyDevices().clearDevices();
    dependencies_.discovery.controller().smartScan(true);
  } catch (const std::exception& error) {
    const QString reason = QString::fromUtf8(error.what());
    log.warning(QStringLiteral("Applying the device name failed"), reason);
    if (dependencies_.showError) dependencies_.showError(reason);
  }
}

QCoro::Task<> editDeviceNameAndRestart(UiHost& host, SettingsService& settings, ServerService& server,
                                       DiscoveryStack& discovery) {
  DeviceNameEditor editor(DeviceNameEditorDependencies{
      .settings = settings,
      .server = server,
      .discovery = discovery,
      .askText = [&host](QString title, QString initialText) {
        return askTextInDialog(host, std::move(title), std::move(initialText));
      },
      .showError = [&host](QString text) {
        if (host.isMounted()) host.showErrorSnackBar(text);
      },
  });
  co_await editor.editDeviceNameAndRestart();
}

}  // namespace pelmora
