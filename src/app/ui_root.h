#pragma once

#include "app/about_room.h"
#include "app/devices_room.h"
#include "app/home_room.h"
#include "app/inbox_room.h"
#include "app/send_room.h"
#include "app/settings_room.h"
#include "app/welcome_room.h"
#include "core/subscription.h"
#include "ui/common/image_cache.h"
#include "ui/common/portal_accent_color.h"
#include "ui/common/portal_color_scheme.h"
#include "ui/common/ui_host.h"
#include "ui/home/tab_models.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStringList>

#include <memory>

namespace pelmora {

class AppContainer;
class AppRuntime;
class Theme;

struct UiRootDependencies {
  AppContainer& container;
  AppRuntime& runtime;
  InboxDesktop inboxDesktop = {};
};

// The screens over the running program: the host and the rooms built over the
// runtime's services, handed to the application root as its required properties.
class UiRoot {
 public:
  explicit UiRoot(UiRootDependencies dependencies);
  ~UiRoot();
  UiRoot(const UiRoot&) = delete;
  UiRoot& operator=(const UiRoot&) = delete;

  // Loads the application root, hidden. A load error is logged on "Init", naming what
  // is missing, and false is returned.
  bool load();
  // Null before load.
  QQuickWindow* window() const { return window_; }
  UiHost& host() { return host_; }
  // The desktop's light or dark preference, which the theme follows in system mode.
  SystemColorScheme& systemColors() { return *systemColors_; }
  // The home page's model.
  HomePageModel& home() { return home_->model(); }
  TabModels& tabs() { return tabs_; }
  SettingsRoom& settingsRoom() { return *settingsRoom_; }
  SendRoom& send() { return *sendRoom_; }
  DevicesRoom& devices() { return *devices_; }
  AboutRoom& about() { return *about_; }
  WelcomeRoom& welcome() { return *welcome_; }

 private:
  void feedTheme();
  QCoro::Task<> addDroppedFiles(QStringList paths);
  QVariantMap tabPageProperties(HomeTab tab);

  UiRootDependencies dependencies_;
  UiHost host_;
  TabModels tabs_;
  std::unique_ptr<WelcomeRoom> welcome_;
  std::unique_ptr<AboutRoom> about_;
  std::unique_ptr<SettingsRoom> settingsRoom_;
  std::unique_ptr<SendRoom> sendRoom_;
  std::unique_ptr<HomeRoom> home_;
  std::unique_ptr<InboxRoom> inbox_;
  std::unique_ptr<DevicesRoom> devices_;
  std::unique_ptr<PortalColorScheme> systemColors_;
  // Starts from the dynamic colours read at start-up.
  std::unique_ptr<PortalAccentColor> accentColor_;
  std::shared_ptr<ImageCache> imageCache_ = std::make_shared<ImageCache>();
  std::unique_ptr<QQmlApplicationEngine> engine_;
  QPointer<QQuickWindow> window_;
  QPointer<Theme> theme_;
  Subscription settingsListener_;
};

}  // namespace pelmora
