/*
 * Builds the parts in the order they depend on each other: container, runtime, room, then the
 * dialog models, which all get the container's one SettingsService. The fixture owns everything it
 * builds; the host belongs to the caller.
 */
#pragma once

// The settings room over the program's own wiring (a container over a temporary store
// and the runtime, nothing started), with each settings dialog's model over it, for
// views that need them.

#include "../container_fixture.h"

#include "app/app_runtime.h"
#include "app/settings_room.h"
#include "ui/common/ui_host.h"
#include "ui/settings/accent_color_dialog_model.h"
#include "ui/settings/language_section_model.h"
#include "ui/settings/password_section_model.h"
#include "ui/settings/port_discovery_dialog_model.h"
#include "ui/settings/upload_options_model.h"

#include <QTemporaryDir>

#include <memory>

namespace pelmora::test {

class SettingsFixture {
 public:
  explicit SettingsFixture(UiHost& host) {
    container = containerOverStore(support_.path());
    runtime = std::make_unique<AppRuntime>(*container);
    room = std::make_unique<SettingsRoom>(
        SettingsRoomDependencies{.container = *container, .runtime = *runtime, .host = host});
    SettingsService& settings = container->settings();
    portDiscoveryDialog = std::make_unique<PortDiscoveryDialogModel>(settings, nullptr);
    passwordSection = std::make_unique<PasswordSectionModel>(settings, nullptr);
    accentColorDialog = std::make_unique<AccentColorDialogModel>(settings, std::nullopt, nullptr);
    languageSection = std::make_unique<LanguageSectionModel>(settings, nullptr, nullptr);
    uploadOptions = std::make_unique<UploadOptionsModel>(settings, nullptr);
  }

  // The name a fixture file uses for each model ("@settingsPage", ...), or null.
  QObject* named(const QString& name) {
    // The pointers handed out here stay owned by the fixture, so a caller must not delete them or
    // keep them longer than the fixture lives.
    if (name == QStringLiteral("@settingsPage")) return &room->model();
    if (name == QStringLiteral("@portDiscoveryDialog")) return portDiscoveryDialog.get();
    if (name == QStringLiteral("@passwordSection")) return passwordSection.get();
    if (name == QStringLiteral("@accentColorDialog")) return accentColorDialog.get();
    if (name == QStringLiteral("@languageSection")) return languageSection.get();
    if (name == QStringLiteral("@uploadOptions")) return uploadOptions.get();
    return nullptr;
  }

 private:
  // Declared ahead of the public members because members are destroyed in reverse order: the
  // folder goes only after the models, room, runtime and container are gone. Moved below them, it
  // would be removed while the container over it is still alive.
  QTemporaryDir support_;

 public:
  // The order from here on matters too: the models and the room go first, then the runtime, then
  // the container they were built over.
  std::unique_ptr<AppContainer> container;
  std::unique_ptr<AppRuntime> runtime;
  std::unique_ptr<SettingsRoom> room;
  std::unique_ptr<PortDiscoveryDialogModel> portDiscoveryDialog;
  std::unique_ptr<PasswordSectionModel> passwordSection;
  std::unique_ptr<AccentColorDialogModel> accentColorDialog;
  std::unique_ptr<LanguageSectionModel> languageSection;
  std::unique_ptr<UploadOptionsModel> uploadOptions;
};

}  // namespace pelmora::test
