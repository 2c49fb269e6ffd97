/*
 * Opens the settings dialogs and the upload sheet as coroutines. Each opening method builds a
 * fresh model over the shared dependencies, puts a raw pointer to it into the view's properties,
 * moves the ownership to the host and waits for the host's task to finish. Errors from the models
 * come back through showError, and the port dialog also turns its route's result into a port. The
 * callbacks capture this object, so it has to outlive the dialogs it opened.
 */
#include "ui/settings/settings_dialogs.h"

#include "ui/common/ui_host.h"
#include "ui/common/view_url.h"
#include "ui/settings/accent_color_dialog_model.h"
#include "ui/settings/language_section_model.h"
#include "ui/settings/password_section_model.h"
#include "ui/settings/port_discovery_dialog_model.h"
#include "ui/settings/upload_options_model.h"

#include <QPointer>
#include <QUrl>

#include <memory>

namespace pelmora {

namespace {

QVariantMap withModel(QObject* model) {
  QVariantMap properties;
  properties.insert(QStringLiteral("model"), QVariant::fromValue(model));
  return properties;
}

}  // namespace

SettingsDialogs::SettingsDialogs(SettingsDialogsDependencies dependencies) : dependencies_(dependencies) {}

// A text that arrives while the host is not mounted is dropped, not queued.
void SettingsDialogs::showError(const QString& text) {
  if (dependencies_.host.isMounted()) dependencies_.host.showErrorSnackBar(text);
}

QCoro::Task<std::optional<int>> SettingsDialogs::openPortDiscoveryDialog() {
  UiHost& host = dependencies_.host;
  auto model = std::make_unique<PortDiscoveryDialogModel>(dependencies_.settings, dependencies_.firewall);
  // The host is the context object, so Qt drops the connection when either the model or the host
  // is destroyed. This class is no QObject and gets no such tracking.
  QObject::connect(model.get(), &PortDiscoveryDialogModel::storeFailed, &host,
                   [this](const QString& reason) { showError(reason); });
  // The firewall's outcome opens over the form, which stays as typed.
  QObject::connect(model.get(), &PortDiscoveryDialogModel::firewallDone, &host,
                   [&host](const QString& text, const QString& output) {
                     // Only two strings are passed, so this dialog needs no model, and nothing
                     // waits for it.
                     QVariantMap properties;
                     properties.insert(QStringLiteral("message"), text);
                     properties.insert(QStringLiteral("output"), output);
                     host.open(UiHost::Dialog, viewUrl(u"FirewallOutcomeDialog.qml"), properties);
                   });
  // The raw pointer is taken before the call below: among the call's arguments, the order of
  // reading and moving the model would not be fixed.
  QVariantMap properties = withModel(model.get());
  const RouteResult result =
      co_await host.openDialog(viewUrl(u"PortDiscoveryDialog.qml"), std::move(properties), std::move(model));
  // Closing without a result and a result that cannot become an int both count as cancelled.
  if (!result || !result->canConvert<int>()) co_return std::nullopt;
  co_return result->toInt();
}

QCoro::Task<> SettingsDialogs::openUploadOptions() {
  auto model = std::make_unique<UploadOptionsModel>(dependencies_.settings, [this](QString text) { showError(text); });
  QVariantMap properties = withModel(model.get());
  co_await dependencies_.host.openSheet(viewUrl(u"UploadOptionsSection.qml"), std::move(properties), std::move(model));
}

QCoro::Task<> SettingsDialogs::openPasswordDialog() {
  auto model = std::make_unique<PasswordSectionModel>(dependencies_.settings, [this](QString text) { showError(text); });
  QVariantMap properties = withModel(model.get());
  co_await dependencies_.host.openDialog(viewUrl(u"PasswordSection.qml"), std::move(properties), std::move(model));
}

QCoro::Task<> SettingsDialogs::openAccentColorDialog() {
  auto model = std::make_unique<AccentColorDialogModel>(dependencies_.settings, dependencies_.platformColor,
                                                         [this](QString text) { showError(text); });
  // As in the other methods, the properties are built while the model is still owned here; after
  // the move the local pointer is null.
  QVariantMap properties = withModel(model.get());
  co_await dependencies_.host.openDialog(viewUrl(u"AccentColorDialog.qml"), std::move(properties), std::move(model));
}

QCoro::Task<> SettingsDialogs::openLanguageDialog() {
  auto model = std::make_unique<LanguageSectionModel>(dependencies_.settings, dependencies_.savePicker,
                                                       [this](QString text) { showError(text); });
  QVariantMap properties = withModel(model.get());
  co_await dependencies_.host.openDialog(viewUrl(u"LanguageSection.qml"), std::move(properties), std::move(model));
}

}  // namespace pelmora
