#pragma once

#include "core/lifetime_guard.h"
#include "ui/about/welcome_gate_model.h"

#include <qcoro/qcorotask.h>

namespace pelmora {

class AppContainer;
class UiHost;

struct WelcomeRoomDependencies {
  AppContainer& container;
  UiHost& host;
};

// The welcome pages: the gate that shows them before the home page until they were
// completed once, and the settings page's way to see them again.
class WelcomeRoom {
 public:
  explicit WelcomeRoom(WelcomeRoomDependencies dependencies);
  WelcomeRoom(const WelcomeRoom&) = delete;
  WelcomeRoom& operator=(const WelcomeRoom&) = delete;

  WelcomeGateModel& model() { return gate_; }

  // The settings page's welcome row: the pages once more, closing themselves at the
  // end; the stored flag stays as it is.
  QCoro::Task<> openWelcome();

 private:
  WelcomeRoomDependencies dependencies_;
  WelcomeGateModel gate_;
  bool shownAgain_ = false;
  LifetimeGuard guard_;
};

}  // namespace pelmora
