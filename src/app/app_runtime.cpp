/*
 * Builds the engine's long-lived services and wires them to each other, then starts them in a
 * separate step. The constructor creates discovery, server, pairing, send and receive in that
 * order and joins them with callbacks that read the members when called, which lets an early
 * service refer to a later one. Prompts come and go through installPrompts() while the services
 * stay. runStartupTasks() must follow construction, since it brings up the network state and the
 * server and runs the first scan.
 */
#include "app/app_runtime.h"

#include "core/favorites/favorites_service.h"
#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_service.h"
#include "transfer/client/peer_http_clients.h"
#include "transfer/client/tls_fingerprint_registry.h"
#include "transfer/history/receive_history_notifier.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "transfer/security/security_context_service.h"
#include "transfer/send/selected_files_notifier.h"
#include "transfer/server/api_router.h"

namespace pelmora {

namespace {
const Logger log("Init");
}

// Ends without suspending, so a caller that awaits it goes on at once.
QCoro::Task<> HeadlessWindow::showAndFocusWindow() {
  log.info(QStringLiteral("Another start of Pelmora asked to show the window"));
  co_return;
}

AppRuntime::AppRuntime(AppContainer& container, WindowControl* screensWindow) : container_(container) {
  // One copy of the identity serves both sides: discovery gets its certificate hash as the
  // fingerprint and the server gets the whole of it, so the two agree on who this device is.
  const StoredSecurityContext identity = container.get<SecurityContextService>().state();
  // Shared by several services below: discovery probes with the quick client, pairing requests go
  // out through the long one, and send and receive take the whole set.
  auto& peerClients = container.get<PeerHttpClients>();
  auto& fingerprints = container.get<TlsFingerprintRegistry>();
  // The screens' window once they exist; until then this process has no window to show.
  WindowControl& window = screensWindow ? *screensWindow : window_;

  // The callbacks test `server_`, `receive_` and `send_` because these are still null while
  // discovery is being built, and are null again when it is destroyed last. Without a server the
  // answer is nullopt.
  discovery_ = std::make_unique<DiscoveryStack>(DiscoveryStackDependencies{
      .settings = container.settings(),
      .favorites = container.favorites(),
      .networkLog = container.networkLog(),
      .probeClient = peerClients.quickClient(),
      .fingerprint = identity.certificateHash,
      .deviceInfo = container.deviceRawInfo(),
      .runningServer = [this] { return server_ ? runningServerOf(server_->state()) : std::nullopt; },
      .busyFingerprints =
          [this] {
            // A missing receive side counts as no session and a missing send side as an empty map,
            // so no fingerprint is taken as busy on their account.
            return busyFingerprintsOf(receive_ ? receive_->session() : nullptr,
                                      send_ ? send_->state() : SendSessionMap{});
          },
      .addressSources = NetworkAddressSources::system(),
      .clock = systemWallClock(),
  });

  // Only built here. It starts listening in runStartupTasks(), after the address test and the
  // extra routes below have been set.
  server_ = std::make_unique<ServerService>(ServerServiceDependencies{
      .settings = container.settings(),
      .identity = identity,
      .discovery = discovery_->serverAccess(),
      .presence =
          PresenceRoutesDependencies{
              .favorites = container.favorites(),
              .networkLog = container.networkLog(),
              .discovery = discovery_->serverAccess(),
              .window = window,
              .deviceInfo = container.deviceRawInfo(),
              .singleInstanceToken = container.persistence().getInstanceToken(),
          },
  });
  // The states handed to the listener are ignored: onServerChanged() takes none, and discovery can
  // read the current one through its `runningServer` callback.
  serverListener_ = server_->listen([this](const auto&, const auto&) { discovery_->onServerChanged(); });
  // Takes the server by reference but reaches discovery through callbacks, each looking up the
  // nearby devices or the controller at the moment it runs.
  serverRestart_ = std::make_unique<ServerRestart>(ServerRestartDependencies{
      .settings = container.settings(),
      .server = *server_,
      .clearNearbyDevices = [this] { discovery_->nearbyDevices().clearDevices(); },
      .applyMulticastSettings = [this]() -> QCoro::Task<> {
        // The result is dropped on purpose, because this step has to be a task without a value.
        const bool applied = co_await discovery_->nearbyDevices().applyMulticastSettings();
        Q_UNUSED(applied);
      },
      .restartDiscovery = [this]() -> QCoro::Task<> { co_await discovery_->controller().requestRestart(); },
      .smartScanReconfigured = [this] { discovery_->controller().smartScan(true); },
      .quickScan = [this] { discovery_->controller().quickScan(); },
  });

  // Asked anew at each call, so the pairing and receive sides follow a change of the setting or
  // network without being told.
  const auto isDiscoverable = [this] { return discovery_->nearbyDevices().isDiscoverable(); };

  // The slot works on the server's own state and the handler keeps a reference to the slot, so the
  // slot has to come first.
  pairingSlot_ = std::make_unique<ServerPairingSlot>(ServerPairingSlotDependencies{.server = server_->stateAccess()});
  pairing_ = std::make_unique<PairingRequestHandler>(PairingRequestHandlerDependencies{
      .networkLog = container.networkLog(),
      .favorites = container.favorites(),
      .settings = container.settings(),
      .slot = *pairingSlot_,
      .window = window,
      .isDiscoverable = isDiscoverable,
  });

  // A peer that refuses the connection is checked once more before it is called offline.
  const DeviceVerifier verifyDevice = [this](Device device) {
    return discovery_->nearbyDevices().verifyDevice(std::move(device));
  };
  // Must exist before the send side, which takes it by reference to pair with a peer.
  pairingRequester_ = std::make_unique<PairingRequester>(PairingRequesterDependencies{
      .networkLog = container.networkLog(),
      .favorites = container.favorites(),
      .fingerprints = fingerprints,
      .client = peerClients.longClient(),
      .ownDevice = [this] { return discovery_->ownDevice(); },
      .verifyDevice = verifyDevice,
  });

  send_ = std::make_unique<SendController>(SendControllerDependencies{
      .networkLog = container.networkLog(),
      .settings = container.settings(),
      .progress = container.get<TransferProgressNotifier>(),
      .selectedFiles = container.get<SelectedFilesNotifier>(),
      .clients = peerClients,
      .fingerprints = fingerprints,
      .pairing = *pairingRequester_,
      .verifyDevice = verifyDevice,
  });

  // Built after the send side because its last two callbacks use `send_` without a null test. They
  // let it see the outgoing sessions and pass on a cancel by the receiver, named by the session's
  // id.
  receive_ = std::make_unique<ReceiveController>(ReceiveControllerDependencies{
      .favorites = container.favorites(),
      .settings = container.settings(),
      .persistence = container.persistence(),
      .progress = container.get<TransferProgressNotifier>(),
      .history = container.get<ReceiveHistoryNotifier>(),
      .networkLog = container.networkLog(),
      .window = window,
      .peerClients = peerClients,
      .fingerprints = fingerprints,
      .isDiscoverable = isDiscoverable,
      .sendSessions = [this] { return send_->state(); },
      .onCanceledByReceiver = [this](const QString& id) { send_->onCanceledByReceiver(id); },
  });
  receive_->attachTo(*server_);

  // A stranger holding many addresses must not crowd out a paired device. Before the
  // handshake only its address is known: the one it was last seen at.
  server_->setPairedAddressTest([&favorites = container.favorites()](const QHostAddress& address) {
    // Read at each call, so a device paired or unpaired a moment ago counts at once. A favorite
    // without a pairId never matches, even at the same address. The tolerant comparison also takes
    // an IPv4 address and its IPv4-mapped IPv6 form as equal, as a dual-stack socket may report
    // the latter.
    const auto& devices = favorites.state();
    return std::any_of(devices.begin(), devices.end(), [&](const FavoriteDevice& device) {
      return device.pairId && QHostAddress(device.ip).isEqual(address, QHostAddress::TolerantConversion);
    });
  });
  // The pairing route also needs this device's own register data, which is made from the binding
  // handed in with the router.
  server_->setAdditionalRoutes([this](ApiRouter& router, const RouteBinding& binding) {
    receive_->registerRoutes(router);
    pairing_->registerRoute(router, server_->presenceRoutes().ownRegisterDto(binding));
  });
  // Comes last, when the services that discovery's callbacks look at exist.
  discovery_->restartOnNetworkChanges();
}

AppRuntime::~AppRuntime() {
  // First of all, so that a prompt subscription ended from here on finds the runtime gone and
  // touches none of the services below.
  lifetime_.end();
  // Discovery hears nothing more of a server on its way out.
  serverListener_.reset();
  // Users go before what they use: receive calls into send, send holds the pairing requester, the
  // restart holds the server, and the server holds its access to discovery.
  receive_.reset();
  send_.reset();
  pairingRequester_.reset();
  pairing_.reset();
  serverRestart_.reset();
  server_.reset();
  discovery_.reset();
}

Subscription AppRuntime::installPrompts(RuntimePrompts prompts) {
  // Both sides take the same send prompts, so they are set and cleared as a pair.
  if (prompts.send) {
    send_->setPrompts(prompts.send);
    pairingRequester_->setPrompts(prompts.send);
  }
  if (prompts.receive) receive_->setPrompts(prompts.receive);
  if (prompts.pairing) pairing_->setPrompts(prompts.pairing);
  // The copy of `prompts` remembers which kinds this call set. After a call with only `pairing`,
  // ending the subscription clears the pairing prompts and leaves send and receive alone. It sets
  // null and does not bring back an earlier prompt, so each kind expects one installer at a time.
  return Subscription([this, prompts, alive = lifetime_.watch()] {
    if (!alive) return;
    if (prompts.send) {
      send_->setPrompts(nullptr);
      pairingRequester_->setPrompts(nullptr);
    }
    if (prompts.receive) receive_->setPrompts(nullptr);
    if (prompts.pairing) pairing_->setPrompts(nullptr);
  });
}

QCoro::Task<> AppRuntime::runStartupTasks(std::function<void(UserNotice)> showNotice) {
  const auto show = [&](UserNotice notice) {
    if (showNotice) showNotice(std::move(notice));
  };
  // Outside the try block, like the scan at the end: a failure in either ends the tasks and
  // reaches the caller.
  co_await discovery_->networkState().init();
  try {
    co_await server_->startServerFromSettings();
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Starting the server failed"), QString::fromUtf8(error.what()));
    show(UserNotice{.kind = UserNotice::Kind::error, .text = UserText::plainText(QString::fromUtf8(error.what()))});
  }
  // Checked whether or not the server started, so the user learns of the new port in both cases.
  if (container_.persistence().portMigrated()) {
    log.info(QStringLiteral("Network port changed from %1 to %2")
                 .arg(PersistenceService::legacyDefaultPort)
                 .arg(ServerService::defaultPort));
    show(UserNotice{.text = UserText::fromKey(QStringLiteral("portMigratedNotice"))});
  }
  co_await discovery_->controller().smartScan(true);
}

}  // namespace pelmora
