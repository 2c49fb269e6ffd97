#pragma once

#include "core/notifier.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace pelmora {

class ServerRestart;
class SettingsService;
class UiHost;
struct ServerState;

// A one-field text dialog: its text without outer blanks when confirmed, none when
// cancelled or dismissed.
using AskText = std::function<QCoro::Task<std::optional<QString>>(QString title, QString initialText)>;

// The text dialog through the shell's host; none at once while no root is mounted.
QCoro::Task<std::optional<QString>> askTextInDialog(UiHost& host, QString title, QString initialText);

struct DeviceNameEditorDependencies {
  SettingsService& settings;
  Notifier<std::optional<ServerState>>& server;
  ServerRestart& serverRestart;
  AskText askText;
  std::function<void(QString)> showError;
};

// The device name's edit, from the settings page and from the devices tab's header:
// the name is asked for, stored, and the server restarted so that peers hear it.
class DeviceNameEditor {
 public:
  // Whether an unchanged name still counts: the settings page starts a stopped
  // server with it, the devices tab does nothing.
  enum class UnchangedName { ignored, startsStoppedServer };

  explicit DeviceNameEditor(DeviceNameEditorDependencies dependencies);

  // Asks for the name and stores it when it is one to apply; answers it then. A blank
  // answer, a cancel or an unchanged name (as the rule says) answer none. Throws when
  // the store cannot be written.
  QCoro::Task<std::optional<QString>> askAndStore(UnchangedName rule);

  // The devices tab's edit: restarts the server with the new name on the stored port
  // and looks for devices afresh, the multicast listener kept. A failure is shown.
  QCoro::Task<> editDeviceNameAndRestart();

 private:
  DeviceNameEditorDependencies dependencies_;
};

// The devices tab's header calls this with the shell's host and the services.
QCoro::Task<> editDeviceNameAndRestart(UiHost& host, SettingsService& settings,
                                       Notifier<std::optional<ServerState>>& server, ServerRestart& serverRestart);

}  // namespace pelmora
