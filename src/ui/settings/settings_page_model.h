#pragma once

#include "core/container/app_container.h"
#include "core/notifier.h"
#include "core/settings/settings_state.h"
#include "transfer/server/server_restart.h"
#include "ui/settings/device_name_editor.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace pelmora {

class AutostartEntry;
class SettingsService;

// What the settings page is built over, as the application wires it. The dialogs are
// functions until the shell's host opens them.
struct SettingsPageModelDependencies {
  SettingsService& settings;
  Notifier<std::optional<ServerState>>& server;
  // A name or port change restarts the server through it.
  ServerRestart& serverRestart;
  AutostartEntry& autostart;
  std::optional<DynamicColors> dynamicColors;
  bool desktop = true;
  // The error snack bar.
  std::function<void(QString)> showError;
  AskText askText;
  // The port and discovery dialog; it stores what it edits and answers the stored port,
  // or none when cancelled.
  std::function<QCoro::Task<std::optional<int>>()> openPortDiscoveryDialog;
  // The rows' other dialogs; each stores what it edits.
  std::function<QCoro::Task<>()> openPasswordDialog = {};
  std::function<QCoro::Task<>()> openAccentColorDialog = {};
  std::function<QCoro::Task<>()> openLanguageDialog = {};
  // Pages of other rooms; a row whose function is unset is not shown.
  std::function<void()> openNetworkLog = {};
  std::function<void()> openWelcome = {};
};

// The settings page's rows: each shown value, and each row's action. Every change goes
// through SettingsService; the page keeps no settings of its own.
class SettingsPageModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application builds the settings page's model")
  Q_PROPERTY(bool passwordSet READ passwordSet NOTIFY settingsChanged FINAL)
  Q_PROPERTY(QString passwordSubtitle READ passwordSubtitle NOTIFY settingsChanged FINAL)
  Q_PROPERTY(bool gridView READ gridView NOTIFY settingsChanged FINAL)
  Q_PROPERTY(bool filePreviews READ filePreviews NOTIFY settingsChanged FINAL)
  Q_PROPERTY(bool deleteSaved READ deleteSaved NOTIFY settingsChanged FINAL)
  Q_PROPERTY(bool overwriteExisting READ overwriteExisting NOTIFY settingsChanged FINAL)
  Q_PROPERTY(bool uploadInfo READ uploadInfo NOTIFY settingsChanged FINAL)
  Q_PROPERTY(QString deviceName READ deviceName NOTIFY settingsChanged FINAL)
  Q_PROPERTY(QString portText READ portText NOTIFY settingsChanged FINAL)
  Q_PROPERTY(bool hideUnpaired READ hideUnpaired NOTIFY settingsChanged FINAL)
  Q_PROPERTY(bool blockUnpaired READ blockUnpaired NOTIFY settingsChanged FINAL)
  Q_PROPERTY(QString languageSubtitle READ languageSubtitle NOTIFY settingsChanged FINAL)
  Q_PROPERTY(int themeModeIndex READ themeModeIndex NOTIFY settingsChanged FINAL)
  Q_PROPERTY(QString themeModeName READ themeModeName NOTIFY settingsChanged FINAL)
  Q_PROPERTY(QColor accentColor READ accentColor NOTIFY settingsChanged FINAL)
  Q_PROPERTY(QString accentSubtitle READ accentSubtitle NOTIFY settingsChanged FINAL)
  Q_PROPERTY(bool autostart READ autostart NOTIFY settingsChanged FINAL)
  Q_PROPERTY(bool closeToTray READ closeToTray NOTIFY settingsChanged FINAL)
  Q_PROPERTY(bool desktop READ desktop CONSTANT FINAL)
  Q_PROPERTY(QString feedbackUrl READ feedbackUrl CONSTANT FINAL)
  Q_PROPERTY(QString homepageUrl READ homepageUrl CONSTANT FINAL)
  Q_PROPERTY(bool serverRunning READ serverRunning NOTIFY serverChanged FINAL)
  Q_PROPERTY(bool hasNetworkLog READ hasNetworkLog CONSTANT FINAL)
  Q_PROPERTY(bool hasWelcome READ hasWelcome CONSTANT FINAL)

 public:
  explicit SettingsPageModel(SettingsPageModelDependencies dependencies, QObject* parent = nullptr);
  ~SettingsPageModel() override;

  bool passwordSet() const;
  QString passwordSubtitle() const;
  bool gridView() const { return settings().gridView; }
  bool filePreviews() const { return settings().filePreviews; }
  bool deleteSaved() const { return settings().deleteSaved; }
  bool overwriteExisting() const { return settings().overwriteExisting; }
  bool uploadInfo() const { return settings().uploadInfo; }
  QString deviceName() const { return settings().deviceName; }
  QString portText() const { return QString::number(settings().port); }
  bool hideUnpaired() const { return settings().hideUnpaired; }
  bool blockUnpaired() const { return settings().blockUnpaired; }
  QString languageSubtitle() const;
  int themeModeIndex() const;
  QString themeModeName() const;
  // The stored colour, else the platform's, else the product's own teal.
  QColor accentColor() const;
  // The desktop's accent colour changed.
  void setDynamicColors(std::optional<DynamicColors> colors);
  QString accentSubtitle() const;
  bool autostart() const { return settings().autostart; }
  bool closeToTray() const { return settings().closeToTray; }
  bool desktop() const { return dependencies_.desktop; }
  static QString feedbackUrl();
  static QString homepageUrl();
  bool serverRunning() const;
  bool hasNetworkLog() const { return bool(dependencies_.openNetworkLog); }
  bool hasWelcome() const { return bool(dependencies_.openWelcome); }

  // The switch rows; a failed store write is shown, and the switch follows the state.
  Q_INVOKABLE void setFilePreviews(bool on);
  Q_INVOKABLE void setDeleteSaved(bool on);
  Q_INVOKABLE void setOverwriteExisting(bool on);
  Q_INVOKABLE void setUploadInfo(bool on);
  Q_INVOKABLE void setHideUnpaired(bool on);
  Q_INVOKABLE void setBlockUnpaired(bool on);
  Q_INVOKABLE void setCloseToTray(bool on);
  // One switch for the inbox's layout and the layout of the files to upload.
  Q_INVOKABLE void toggleGridView(bool on);
  Q_INVOKABLE void toggleAutostart(bool on);
  // The theme row: a button, or a tap elsewhere on the row.
  Q_INVOKABLE void selectThemeMode(int index);
  Q_INVOKABLE void cycleThemeMode();
  Q_INVOKABLE void editDeviceName();
  Q_INVOKABLE void openPortDiscoveryDialog();
  Q_INVOKABLE void openPasswordDialog();
  Q_INVOKABLE void openAccentColorDialog();
  Q_INVOKABLE void openLanguageDialog();
  Q_INVOKABLE void openNetworkLog();
  Q_INVOKABLE void openWelcome();

  // The same actions, awaitable.
  QCoro::Task<> runToggleAutostart(bool on);
  // The window frame follows by itself (the window watcher), as the theme does: at once.
  void changeThemeMode(ThemeMode mode);
  QCoro::Task<> runEditDeviceName();
  QCoro::Task<> runOpenPortDiscoveryDialog();
  // Restarts the server with the name and port (the stored ones where none is given)
  // and looks for devices afresh; a failure is shown.
  QCoro::Task<> restartWithNameAndPort(std::optional<QString> name = std::nullopt,
                                       std::optional<int> port = std::nullopt);

 signals:
  void settingsChanged();
  void serverChanged();

 private:
  const SettingsState& settings() const;
  void guarded(const std::function<void()>& change);
  void showError(const QString& text);
  QCoro::Task<> restart(ServerRestartRequest request);
  QCoro::Task<> rediscover(bool dnsSdChanged);

  SettingsPageModelDependencies dependencies_;
  Subscription settingsListener_;
  Subscription serverListener_;
  Subscription localeListener_;
};

}  // namespace pelmora
