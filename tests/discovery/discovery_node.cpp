// One instance of the program's discovery for the multi-host tests: the real settings,
// paired devices, HTTPS server with its info and hello routes, peer clients, multicast,
// nearby devices and discovery controller, started the way start-up starts them. It
// runs inside a network namespace of the test (ip netns exec) and is driven by lines on
// standard input; what it sees goes to standard output as one JSON object a line.
//
// The keyring and the DNS-SD daemon are left out (an in-memory keyring, no DNS-SD);
// a transfer in progress is stood in for by the "busy" command.

#include "../core/fake_keyring.h"
#include "core/container/block_on.h"
#include "core/favorites/favorites_service.h"
#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_service.h"
#include "core/window_control.h"
#include "discovery/discovery_stack.h"
#include "discovery/error_text.h"
#include "transfer/security/security_context.h"
#include "transfer/client/peer_http_clients.h"
#include "transfer/server/server_service.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <QCoro/QCoroTimer>

#include <cstdio>
#include <unistd.h>

using namespace pelmora;

namespace {

// Flushing after each line is essential: standard output is fully buffered when it goes to a pipe,
// and the test would wait for events still sitting in the buffer. dump() without an indent keeps
// the object on one line, as line breaks inside strings are escaped.
void emitLine(const Json& event) {
  const std::string text = event.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

Json devicesJson(const NearbyDevicesState& state) {
  // Starting from an explicit array makes an empty device list come out as [] and not as null.
  Json devices = Json::array();
  for (const auto& [address, device] : state.devices) devices.push_back(toMap(device));
  return devices;
}

// Claims a desktop platform but a window that is neither mounted nor in front. Requests to show it
// complete at once, so a host without a display can serve them.
class NoWindow : public WindowControl {
 public:
  bool isDesktopPlatform() const override { return true; }
  bool isMounted() const override { return false; }
  bool isInForeground() const override { return false; }
  QCoro::Task<> showAndFocusWindow() override { co_return; }
};

// DNS-SD is tested on its own against a real daemon; these hosts have none.
class NoDnsSd : public DnsSdControl {
 public:
  QCoro::Task<> startAdvertising(int) override { co_return; }
  QCoro::Task<> stopAdvertising() override { co_return; }
  QCoro::Task<> startBrowse() override { co_return; }
  QCoro::Task<> stopBrowse() override { co_return; }
};

struct Options {
  QString name = QStringLiteral("Node");
  bool multicast = true;
  bool fullNetScan = false;
  std::optional<QString> range;
};

// Starts at 1 to skip the program name and passes over unknown arguments. An option with a value
// consumes the next argument too, so in "--name --range" the second word is the name and not an
// option.
Options parseOptions(const QStringList& arguments) {
  Options options;
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // value() gives an empty string past the end of the list, where operator[] would be out of
    // bounds.
    const QString value = arguments.value(i + 1);
    if (argument == "--name") options.name = value, ++i;
    else if (argument == "--range") options.range = value, ++i;
    else if (argument == "--no-multicast") options.multicast = false;
    else if (argument == "--full-net-scan") options.fullNetScan = true;
  }
  return options;
}

// The constructor just keeps the options; start() creates the services. handle() uses them without
// checking, so it must wait until start() has finished. Callbacks capture this, so a node must not
// be moved or copied.
class Node {
 public:
  explicit Node(Options options) : options_(std::move(options)) {}

  QCoro::Task<> start() {
    PersistenceStartup startup;
    startup.supportFolder = folder_.path();
    startup.keyring = std::make_shared<FakeKeyring>();
    persistence_ = co_await PersistenceService::init(std::move(startup));
    settings_ = std::make_unique<SettingsService>(*persistence_);
    favorites_ = std::make_unique<FavoritesService>(*persistence_);
    // The options go through the normal setters before discovery and the server are built, so both
    // start with them in place.
    settings_->setDeviceName(options_.name);
    settings_->setMulticastScan(options_.multicast);
    settings_->setMdnsScan(false);
    settings_->setFullNetScan(options_.fullNetScan);
    settings_->setScanIpRange(options_.range);

    identity_ = generateSecurityContext(QStringLiteral("Pelmora"));
    clients_ = std::make_unique<PeerHttpClients>(identity_, registry_);
    const DeviceInfo info{DeviceType::linux, QStringLiteral("Linux")};
    // Discovery and the server need each other. The stack is built first and asks for the server
    // through a callback, which answers with no value while server_ is still null; the server then
    // receives its access to the finished stack.
    stack_ = std::make_unique<DiscoveryStack>(DiscoveryStackDependencies{
        .settings = *settings_,
        .favorites = *favorites_,
        .networkLog = networkLog_,
        .probeClient = clients_->quickClient(),
        .fingerprint = identity_.certificateHash,
        .deviceInfo = info,
        .runningServer = [this] { return server_ ? runningServerOf(server_->state()) : std::nullopt; },
        .busyFingerprints = [this] { return busy_; },
        .clock = [this] { return std::chrono::system_clock::now() + offset_; },
        .makeDnsSd = [](DiscoveryHost&, NetworkStateNotifier&, NearbyDevicesNotifier&) {
          return std::unique_ptr<DnsSdControl>(new NoDnsSd);
        }});
    server_ = std::make_unique<ServerService>(ServerServiceDependencies{
        .settings = *settings_,
        .identity = identity_,
        .discovery = stack_->serverAccess(),
        .presence = PresenceRoutesDependencies{.favorites = *favorites_,
                                               .networkLog = networkLog_,
                                               .discovery = stack_->serverAccess(),
                                               .window = window_,
                                               .deviceInfo = info,
                                               .singleInstanceToken = QStringLiteral("node-single-instance-token")},
    });

    // The listeners are attached before the network is read and the server starts, so changes made
    // during start-up are reported as well.
    reports_.push_back(stack_->nearbyDevices().listen([](const NearbyDevicesState&, const NearbyDevicesState& next) {
      emitLine(Json{{"event", "devices"}, {"devices", devicesJson(next)}});
    }));
    reports_.push_back(networkLog_.listen([](const auto&, const NetworkLogLines& next) {
      // Only the newest entry is sent. The check for an empty list is needed because back() on one
      // is undefined.
      if (!next.empty()) emitLine(Json{{"event", "log"}, {"text", next.back().log.toStdString()}});
    }));
    reports_.push_back(stack_->networkState().listen([](const NetworkState&, const NetworkState& next) {
      emitLine(Json{{"event", "network"}, {"state", toMap(next)}});
    }));

    // As start-up does: the application root restarts discovery on network changes,
    // then the start-up tasks read the network, start the server and scan.
    stack_->restartOnNetworkChanges();
    co_await stack_->networkState().init();
    co_await server_->startServerFromSettings();
    co_await stack_->controller().smartScan(true);
    // Sent once the first scan has been awaited, so the test can hold its commands until then.
    // Port 0 means that the server has no running state.
    emitLine(Json{{"event", "ready"},
                  {"fingerprint", identity_.certificateHash.toStdString()},
                  {"port", server_->state() ? server_->state()->port : 0}});
  }

  // The line is taken by value because the coroutine can be suspended long after the caller's
  // string is gone. Missing words read as empty strings, so a bare "advance" moves the clock by 0
  // seconds. A command that throws skips the "done" line, and guarded() reports an error instead.
  QCoro::Task<> handle(QString line) {
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    const QString command = words.value(0);
    auto& nearby = stack_->nearbyDevices();
    if (command == "smart-scan") {
      co_await stack_->controller().smartScan(words.contains("reconfigured"), words.contains("force"));
    } else if (command == "quick-scan") {
      co_await stack_->controller().quickScan(words.contains("force"));
    } else if (command == "stop-server") {
      co_await server_->stopServer();
    } else if (command == "start-server") {
      co_await server_->startServerFromSettings();
    } else if (command == "announce-exit") {
      co_await nearby.announceExit();
    } else if (command == "advance") {
      // Offsets add up: "advance 60" sent twice puts the discovery clock 120 seconds ahead. Only
      // readers of that clock notice; real timers keep their pace.
      offset_ += std::chrono::seconds(words.value(1).toInt());
    } else if (command == "heartbeat") {
      // The pass runs on its own, so it is polled every 10 ms and "done" comes after it has ended.
      // Sleeping with co_await leaves the event loop free, without which the pass could not
      // progress.
      nearby.heartbeats().schedule();
      while (nearby.heartbeats().isPassRunning()) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    } else if (command == "ask") {
      // The add-device dialog's question: who is there, and please look me up.
      const auto device = co_await stack_->tcpClient().fetchInfo(true, words.value(1), words.value(2).toInt(), std::nullopt);
      emitLine(Json{{"event", "asked"}, {"found", device.has_value()}});
    } else if (command == "busy") {
      // No command takes a fingerprint out again, so a peer stays busy until the process ends.
      busy_.insert(words.value(1));
    } else if (command == "state") {
      emitLine(Json{{"event", "devices"}, {"devices", devicesJson(nearby.state())}});
    } else if (command == "quit") {
      // quit() merely asks the event loop to stop, so the "done" line below is still written.
      QCoreApplication::quit();
    }
    emitLine(Json{{"event", "done"}, {"command", command.toStdString()}});
  }

 private:
  Options options_;
  QTemporaryDir folder_;
  std::shared_ptr<PersistenceService> persistence_;
  std::unique_ptr<SettingsService> settings_;
  std::unique_ptr<FavoritesService> favorites_;
  NetworkLogService networkLog_;
  StoredSecurityContext identity_;
  TlsFingerprintRegistry registry_;
  std::unique_ptr<PeerHttpClients> clients_;
  NoWindow window_;
  std::unique_ptr<DiscoveryStack> stack_;
  std::unique_ptr<ServerService> server_;
  // Members are destroyed in reverse order, so the subscriptions go before the services they
  // listen to, the server before the stack it uses, and the stack before the settings.
  std::vector<Subscription> reports_;
  std::set<QString> busy_;
  std::chrono::seconds offset_{0};
};

// Nobody awaits the task handed back to runPending, so an exception would otherwise be lost there.
// Here it becomes an "error" event naming the command.
QCoro::Task<> guarded(QCoro::Task<> task, QString what) {
  try {
    co_await task;
  } catch (...) {
    emitLine(Json{{"event", "error"}, {"what", what.toStdString()}, {"error", currentErrorText().toStdString()}});
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  setRootLogLevel(LogLevel::all);
  // Log lines go to standard error; standard output carries the events.
  setRootLogListener([](const LogRecord& record) {
    const QByteArray line = formatLogRecord(record).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
  });

  Node node(parseOptions(app.arguments()));
  bool started = false;
  QByteArray pending;
  // Commands that came before the start finished wait for it.
  const auto runPending = [&] {
    // Handles complete lines and keeps the rest: after "state\nqu" it runs "state" and leaves "qu"
    // for the next read. Keeping bytes rather than text also protects a UTF-8 character split
    // between two reads.
    for (qsizetype end; started && (end = pending.indexOf('\n')) >= 0;) {
      const QString line = QString::fromUtf8(pending.left(end)).trimmed();
      pending.remove(0, end + 1);
      // The task is not awaited, so the next command can begin while this one is suspended.
      // Answers may therefore arrive in another order than the commands.
      guarded(node.handle(line), line);
    }
  };
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[4096];
    const ssize_t length = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Zero means end of input and a negative length an error. The notifier is switched off because
    // a closed input stays readable and would keep firing until the loop ends.
    if (length <= 0) {
      // The test has gone: so does this host.
      input.setEnabled(false);
      QCoreApplication::quit();
      return;
    }
    pending.append(buffer, length);
    runPending();
  });
  // State is passed as parameters and not captured, because the lambda object is gone after this
  // statement while its coroutine still runs. Parameters live on in the coroutine's frame, and the
  // two references point to locals of main that outlast the event loop.
  [](Node& node, bool& started, std::function<void()> runPending) -> QCoro::Task<> {
    co_await guarded(node.start(), QStringLiteral("start"));
    started = true;
    runPending();
  }(node, started, runPending);
  return app.exec();
}
