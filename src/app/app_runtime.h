#pragma once

#include "core/container/app_container.h"
#include "core/lifetime_guard.h"
#include "core/models/user_text.h"
#include "core/subscription.h"
#include "core/window_control.h"
#include "discovery/discovery_stack.h"
#include "transfer/pairing/pairing_request_handler.h"
#include "transfer/pairing/pairing_requester.h"
#include "transfer/pairing/server_pairing_slot.h"
#include "transfer/receive/receive_controller.h"
#include "transfer/send/send_controller.h"
#include "transfer/server/server_restart.h"
#include "transfer/server/server_service.h"

#include <functional>
#include <memory>

namespace pelmora {

// This process's window as far as the engine asks for it. The program has no window of
// its own yet, so a `show` request from a second start is only recorded in the log, and
// no screen is there to show notices.
class HeadlessWindow : public WindowControl {
 public:
  bool isDesktopPlatform() const override { return true; }
  bool isMounted() const override { return false; }
  bool isInForeground() const override { return false; }
  QCoro::Task<> showAndFocusWindow() override;
};

// The screens' side of the engine: its questions to the user and its notices. Each left
// empty means nobody can be asked: nothing is shown, and a pairing request is declined.
struct RuntimePrompts {
  SendPrompts* send = nullptr;
  ReceivePrompts* receive = nullptr;
  PairingPrompts* pairing = nullptr;
};

// Every long-lived service of the running program, built in dependency order over the
// container and torn down in reverse: discovery first (the server's routes hand peers
// to it), then the server with the receive, pairing and send sides.
class AppRuntime {
 public:
  // `window` is the screens' window; none is the headless one.
  explicit AppRuntime(AppContainer& container, WindowControl* window = nullptr);
  ~AppRuntime();
  AppRuntime(const AppRuntime&) = delete;
  AppRuntime& operator=(const AppRuntime&) = delete;

  // The work after start-up: network state, HTTPS server, the first discovery scan.
  // A server that cannot start is logged and shown through `showNotice` (when the
  // screens can show it); discovery goes on without it.
  QCoro::Task<> runStartupTasks(std::function<void(UserNotice)> showNotice = {});

  // The one way the screens (or a test's user) are asked: each prompt given stands
  // until the returned subscription ends; the others stay as they are. A subscription
  // that outlives the runtime ends as nothing.
  Subscription installPrompts(RuntimePrompts prompts);

  ServerService& server() { return *server_; }
  // The restart after a change of name, port or discovery settings.
  ServerRestart& serverRestart() { return *serverRestart_; }
  DiscoveryStack& discovery() { return *discovery_; }
  ReceiveController& receive() { return *receive_; }
  SendController& send() { return *send_; }
  PairingRequestHandler& pairing() { return *pairing_; }
  PairingRequester& pairingRequester() { return *pairingRequester_; }
  const PendingPairingSlot& pairingSlot() const { return *pairingSlot_; }

 private:
  AppContainer& container_;
  LifetimeGuard lifetime_;
  HeadlessWindow window_;
  std::unique_ptr<DiscoveryStack> discovery_;
  std::unique_ptr<ServerService> server_;
  std::unique_ptr<ServerRestart> serverRestart_;
  std::unique_ptr<ServerPairingSlot> pairingSlot_;
  std::unique_ptr<PairingRequestHandler> pairing_;
  std::unique_ptr<PairingRequester> pairingRequester_;
  std::unique_ptr<SendController> send_;
  std::unique_ptr<ReceiveController> receive_;
  Subscription serverListener_;
};

}  // namespace pelmora
