#pragma once

#include "core/lifetime_guard.h"
#include "ui/about/about_model.h"
#include "ui/about/device_info_model.h"
#include "ui/about/network_log_model.h"
#include "ui/about/welcome_gate_model.h"
#include "ui/about/welcome_screen_model.h"

#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>

namespace pelmora {

class AppContainer;
class AppRuntime;
class UiHost;

// The about tab, the network log and information page with its reset, and the
// welcome pages: their models over the program's services, and the two pages the
// settings page opens.
struct AboutRoom {
  AboutRoom(AppContainer& container, AppRuntime& runtime, UiHost& host);
  ~AboutRoom();

  // What the about page pushed on its own is given.
  QVariantMap aboutPageProperties();
  // The settings page's network log row.
  QCoro::Task<> openNetworkLog();
  // The settings page's welcome row: the pages once more, closing themselves at the
  // end; the stored flag stays as it is.
  QCoro::Task<> openWelcome();

  AppContainer& container;
  UiHost& host;
  AboutModel about;
  NetworkLogModel networkLog;
  DeviceInfoModel deviceInfo;
  WelcomeGateModel welcomeGate;

 private:
  bool welcomeShownAgain_ = false;
  LifetimeGuard guard_;
};

}  // namespace pelmora
