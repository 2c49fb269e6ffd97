#pragma once

#include "ui/home/home_page_model.h"
#include "ui/home/home_tab.h"

#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace pelmora {

class AppContainer;
class AppRuntime;
class UiHost;

struct HomeRoomDependencies {
  AppContainer& container;
  AppRuntime& runtime;
  UiHost& host;
  // The other rooms' parts of the home page: where dropped files go, what the send and
  // devices tabs' floating buttons open, and what a tab's page pushed on its own is
  // given besides `standalone`.
  std::function<void(QStringList)> addDroppedFiles;
  std::function<void()> openUploadOptions;
  std::function<void()> openNearbyDevices;
  std::function<QVariantMap(HomeTab)> tabPageProperties;
};

// The home page over the running program: the selected tab, the server-error
// indication with its restart, the inbox badge, the floating buttons and the drop
// region.
class HomeRoom {
 public:
  explicit HomeRoom(HomeRoomDependencies dependencies);
  HomeRoom(const HomeRoom&) = delete;
  HomeRoom& operator=(const HomeRoom&) = delete;

  HomePageModel& model() { return model_; }

 private:
  HomePageModel model_;
};

}  // namespace pelmora
