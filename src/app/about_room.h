#pragma once

#include "ui/about/about_model.h"

#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace pelmora {

class AppContainer;
class AppRuntime;
class UiHost;

struct AboutRoomDependencies {
  AppContainer& container;
  AppRuntime& runtime;
  UiHost& host;
};

// The about tab, and the network log and information page with its reset that the
// settings page opens.
class AboutRoom {
 public:
  explicit AboutRoom(AboutRoomDependencies dependencies);
  AboutRoom(const AboutRoom&) = delete;
  AboutRoom& operator=(const AboutRoom&) = delete;

  AboutModel& model() { return about_; }

  // The settings page's network log row: the page over models of its own, which go
  // with it.
  QCoro::Task<> openNetworkLog();

 private:
  AboutRoomDependencies dependencies_;
  AboutModel about_;
};

}  // namespace pelmora
