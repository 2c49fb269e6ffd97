// A second device for the desktop tests: the engine of the program, wired as the
// program wires it (AppContainer, AppRuntime) but without screens, over a support
// folder of its own, named "Peer" or by `--name ALIAS`. It runs inside a network
// namespace of the test (or of a shot) and is driven by lines on standard input:
//   send <fingerprint> <pairing id> <folder>  sends the folder's files to that nearby
//                                              device, paired under that id there
//   send <fingerprint> <folder>               the same, under the id stored by `pair`
//   pair <fingerprint>                        asks that nearby device to pair, as its
//                                              add-device dialog would, unconfirmed
//   pairing approve|decline                   answers every pairing request that reaches
//                                              it so from now on (until then each is
//                                              declined at once: nobody is there to ask)
//   password <text>                           the inbox password senders must give (all
//                                              digits: a PIN); without text, none
// A device not yet nearby is waited for up to 30 s. It tells on standard output, one
// line each:
//   ready <fingerprint>, seen <fingerprint>, gone <fingerprint>,
//   sent <finished> <failed>, log <network log line>,
//   paired <pairing id> <record id> (that device approved: the id to send under, and
//                                    the id of this side's record of it),
//   unpaired (declined, failed or never seen: the log lines tell why),
//   canceled-by-receiver (that device canceled a send under way),
//   inbox <folder> (before ready: where received files land; a test may put files there),
//   pairing-request <fingerprint> (a request reached it), approved <fingerprint> (it
//   stored the requester and said yes), password set|cleared

#include "../core/fake_keyring.h"
#include "app/app_runtime.h"
#include "app/heap_tuning.h"
#include "core/container/block_on.h"
#include "core/favorites/favorites_service.h"
#include "core/network_log/network_log_service.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_service.h"
#include "transfer/security/security_context_service.h"
#include "transfer/send/selected_files_notifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <unistd.h>

using namespace pelmora;

namespace {

// A task left to run on its own; its frame goes when it ends.
void detach(QCoro::Task<>) {}

void say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

std::set<QString> fingerprintsOf(const NearbyDevicesState& state) {
  std::set<QString> fingerprints;
  for (const auto& [address, device] : state.devices) fingerprints.insert(device.fingerprint);
  return fingerprints;
}

// A command may come before discovery found the device it names.
constexpr std::chrono::milliseconds nearbyWait{30000};
constexpr std::chrono::milliseconds nearbyPoll{100};

QCoro::Task<std::optional<Device>> nearbyDevice(AppRuntime& runtime, QString fingerprint) {
  QElapsedTimer waited;
  waited.start();
  while (true) {
    std::optional<Device> device = runtime.discovery().nearbyDevices().deviceByFingerprint(fingerprint);
    if (device || waited.elapsed() >= nearbyWait.count()) co_return device;
    co_await QCoro::sleepFor(nearbyPoll);
  }
}

QCoro::Task<> pair(AppContainer& container, AppRuntime& runtime, QStringList words) {
  const std::optional<Device> device = co_await nearbyDevice(runtime, words.value(1));
  if (!device) {
    say(QStringLiteral("unpaired"));
    co_return;
  }
  co_await runtime.pairingRequester().requestPairing(*device, false);
  const std::optional<FavoriteDevice> stored = container.favorites().find(device->fingerprint);
  say(stored && stored->pairId ? QStringLiteral("paired %1 %2").arg(*stored->pairId, stored->id)
                               : QStringLiteral("unpaired"));
}

QCoro::Task<> send(AppContainer& container, AppRuntime& runtime, QStringList words) {
  const std::optional<Device> device = co_await nearbyDevice(runtime, words.value(1));
  if (!device) {
    say(QStringLiteral("sent 0 0 unknown device"));
    co_return;
  }
  FavoriteDevice paired;
  paired.id = QStringLiteral("peerpeerpeerpeerpeerpeerpeerpeer");
  paired.fingerprint = device->fingerprint;
  paired.ip = device->ip;
  paired.port = device->port;
  paired.alias = device->alias;
  paired.deviceType = device->deviceType;
  paired.pairId = words.value(2);
  QString folder = words.value(3);
  if (words.size() == 3) {
    const std::optional<FavoriteDevice> stored = container.favorites().find(device->fingerprint);
    if (stored) paired = *stored;
    folder = words.value(2);
  }

  std::vector<QString> paths;
  QDirIterator files(folder, QDir::Files);
  while (files.hasNext()) paths.push_back(files.next());
  std::sort(paths.begin(), paths.end());
  auto& selected = container.get<SelectedFilesNotifier>();
  // Each send is of its folder alone, not of what earlier ones picked.
  selected.clear();
  co_await selected.addFiles<QString>(paths, crossFileFromPath);
  co_await runtime.send().startSend(paired, selected.state(), *device);

  int finished = 0;
  int failed = 0;
  for (const LogEntry& entry : container.networkLog().state()) {
    if (!entry.log.startsWith(QStringLiteral("[STATS]"))) continue;
    const QStringList stats = entry.log.split(QLatin1Char(' '));
    for (int i = 1; i < stats.size(); ++i) {
      if (stats[i].startsWith(QStringLiteral("ok"))) finished = stats[i - 1].toInt();
      if (stats[i].startsWith(QStringLiteral("failed"))) failed = stats[i - 1].toInt();
    }
  }
  say(QStringLiteral("sent %1 %2").arg(finished).arg(failed));
}

// The user a test plays: answers pairing requests as scripted, with a window that is
// always there to be asked on.
class ScriptedScreen : public WindowControl, public PairingPrompts {
 public:
  explicit ScriptedScreen(FavoritesService& favorites) : favorites_(favorites) {}
  void setRuntime(AppRuntime& runtime) { runtime_ = &runtime; }
  void setPairingAnswer(bool approve) { pairingAnswer_ = approve; }

  bool isDesktopPlatform() const override { return true; }
  bool isMounted() const override { return true; }
  bool isInForeground() const override { return true; }
  QCoro::Task<> showAndFocusWindow() override { co_return; }

  bool hasNavigator() const override { return pairingAnswer_.has_value(); }
  QCoro::Task<> showPairingRequest(PendingPairing request, FavoriteDevice pending) override {
    say(QStringLiteral("pairing-request ") + pending.fingerprint);
    const bool approve = pairingAnswer_.value_or(false);
    // Stored before the answer, as the pairing page does on Approve.
    if (approve) {
      favorites_.addFavorite(pending);
      say(QStringLiteral("approved ") + pending.fingerprint);
    }
    if (runtime_) runtime_->pairing().answerPairingRequest(request, approve);
    co_return;
  }

 private:
  FavoritesService& favorites_;
  AppRuntime* runtime_ = nullptr;
  std::optional<bool> pairingAnswer_;
};

void setPassword(AppContainer& container, const QStringList& words) {
  const QString password = words.mid(1).join(QLatin1Char(' '));
  container.settings().setPassword(password.isEmpty() ? std::nullopt : std::optional<QString>(password));
  say(password.isEmpty() ? QStringLiteral("password cleared") : QStringLiteral("password set"));
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  // As the program tunes it at start-up: without it each read of an upload faults its
  // heap pages in again, and a large file to this device crawls at a tenth of the rate.
  keepHeapPagesAcrossReads();
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  QTemporaryDir support;
  PersistenceStartup startup;
  startup.supportFolder = support.path();
  startup.keyring = std::make_shared<FakeKeyring>();
  startup.ensureIdentity = [](PersistenceService& persistence) {
    return ensureSecurityContext(persistence, QStringLiteral("Pelmora"));
  };
  AppContainer container(AppContainerOverrides{blockOn(PersistenceService::init(std::move(startup))), {}, {}, {}});
  const QStringList arguments = app.arguments();
  const qsizetype nameAt = arguments.indexOf(QLatin1String("--name"));
  const QString name = nameAt >= 0 ? arguments.value(nameAt + 1) : QString();
  container.settings().setDeviceName(name.isEmpty() ? QStringLiteral("Peer") : name);
  ScriptedScreen screen(container.favorites());
  AppRuntime runtime(container, &screen);
  const Subscription prompts = runtime.installPrompts(RuntimePrompts{.pairing = &screen});
  screen.setRuntime(runtime);

  const Subscription tellSeen = runtime.discovery().nearbyDevices().listen([](const NearbyDevicesState& previous, const NearbyDevicesState& next) {
    const auto before = fingerprintsOf(previous);
    const auto after = fingerprintsOf(next);
    for (const QString& fingerprint : after) {
      if (!before.contains(fingerprint)) say(QStringLiteral("seen ") + fingerprint);
    }
    for (const QString& fingerprint : before) {
      if (!after.contains(fingerprint)) say(QStringLiteral("gone ") + fingerprint);
    }
  });
  const Subscription tellLog = container.networkLog().listen([](const auto&, const NetworkLogLines& next) {
    if (!next.empty()) say(QStringLiteral("log ") + next.back().log);
  });
  const Subscription tellCanceled = runtime.send().listen([](const SendSessionMap& previous, const SendSessionMap& next) {
    for (const auto& [id, session] : next) {
      const SendSessionState* before = previous.find(id);
      if (session.status == SessionStatus::canceledByReceiver &&
          (!before || before->status != SessionStatus::canceledByReceiver)) {
        say(QStringLiteral("canceled-by-receiver"));
      }
    }
  });

  blockOn(runtime.runStartupTasks());
  say(QStringLiteral("inbox ") + container.persistence().defaultDestination());
  say(QStringLiteral("ready ") + container.persistence().getFingerprint().value_or(QString()));

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char line[4096];
    if (!std::fgets(line, sizeof line, stdin)) {
      QCoreApplication::quit();
      return;
    }
    const QStringList words = QString::fromUtf8(line).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.value(0) == QLatin1String("send")) detach(send(container, runtime, words));
    if (words.value(0) == QLatin1String("pair")) detach(pair(container, runtime, words));
    if (words.value(0) == QLatin1String("pairing")) screen.setPairingAnswer(words.value(1) == QLatin1String("approve"));
    if (words.value(0) == QLatin1String("password")) setPassword(container, words);
  });
  return app.exec();
}
