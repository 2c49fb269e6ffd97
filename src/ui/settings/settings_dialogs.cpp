#include "ui/settings/settings_dialogs.h"

#include "ui/home/ui_host.h"
#include "ui/settings/accent_color_dialog_model.h"
#include "ui/settings/language_section_model.h"
#include "ui/settings/password_section_model.h"
#include "ui/settings/port_discovery_dialog_model.h"

#include <QPointer>
#include <QUrl>

#include <memory>

namespace pelmora {

namespace {

QUrl dialogUrl(const char* file) { return QUrl(QStringLiteral("qrc:/qt/qml/Pelmora/Ui/") + QLatin1String(file)); }

// A dialog's view lets go of its model only once the host has taken the view down,
// which it does later in the same turn of the event loop.
struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};
template <class Model>
using DialogModel = std::unique_ptr<Model, DeleteLater>;

QVariantMap withModel(QObject* model) {
  QVariantMap properties;
  properties.insert(QStringLiteral("model"), QVariant::fromValue(model));
  return properties;
}

}  // namespace

SettingsDialogs::SettingsDialogs(SettingsDialogsDependencies dependencies) : dependencies_(dependencies) {}

void SettingsDialogs::showError(const QString& text) {
  if (dependencies_.host.isMounted()) dependencies_.host.showErrorSnackBar(text);
}

QCoro::Task<std::optional<int>> SettingsDialogs::openPortDiscoveryDialog() {
  UiHost& host = dependencies_.host;
  DialogModel<PortDiscoveryDialogModel> model(
      new PortDiscoveryDialogModel(dependencies_.settings, dependencies_.firewall));
  QObject::connect(model.get(), &PortDiscoveryDialogModel::storeFailed, &host,
                   [this](const QString& reason) { showError(reason); });
  // The firewall's outcome opens over the form, which stays as typed.
  QObject::connect(model.get(), &PortDiscoveryDialogModel::firewallDone, &host,
                   [&host](const QString& text, const QString& output) {
                     QVariantMap properties;
                     properties.insert(QStringLiteral("message"), text);
                     properties.insert(QStringLiteral("output"), output);
                     host.open(UiHost::Dialog, dialogUrl("FirewallOutcomeDialog.qml"), properties);
                   });
  const RouteResult result = co_await host.openDialog(dialogUrl("PortDiscoveryDialog.qml"), withModel(model.get()));
  if (!result || !result->canConvert<int>()) co_return std::nullopt;
  co_return result->toInt();
}

QCoro::Task<> SettingsDialogs::openPasswordDialog() {
  DialogModel<PasswordSectionModel> model(
      new PasswordSectionModel(dependencies_.settings, [this](QString text) { showError(text); }));
  co_await dependencies_.host.openDialog(dialogUrl("PasswordSection.qml"), withModel(model.get()));
}

QCoro::Task<> SettingsDialogs::openAccentColorDialog() {
  DialogModel<AccentColorDialogModel> model(new AccentColorDialogModel(
      dependencies_.settings, dependencies_.platformColor, [this](QString text) { showError(text); }));
  co_await dependencies_.host.openDialog(dialogUrl("AccentColorDialog.qml"), withModel(model.get()));
}

QCoro::Task<> SettingsDialogs::openLanguageDialog() {
  DialogModel<LanguageSectionModel> model(new LanguageSectionModel(
      dependencies_.settings, dependencies_.savePicker, [this](QString text) { showError(text); }));
  co_await dependencies_.host.openDialog(dialogUrl("LanguageSection.qml"), withModel(model.get()));
}

}  // namespace pelmora
