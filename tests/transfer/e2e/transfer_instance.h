#pragma once

// Complete instances of the program for tests with two of them on loopback: each is
// built by the program's own wiring, and only its users are scripted.

#include "../server/https_test_support.h"

#include "app/app_runtime.h"
#include "core/container/app_container.h"
#include "core/container/block_on.h"
#include "core/favorites/favorites_service.h"
#include "core/network_log/network_log_service.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_service.h"
#include "transfer/client/peer_http_clients.h"
#include "transfer/client/tls_fingerprint_registry.h"
#include "transfer/history/receive_history_notifier.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "transfer/pairing/pairing_request_handler.h"
#include "transfer/pairing/pairing_requester.h"
#include "transfer/receive/receive_controller.h"
#include "transfer/receive/receive_prompts.h"
#include "transfer/receive/receive_session_notifier.h"
#include "transfer/send/send_controller.h"
#include "transfer/server/api_router.h"

#include <QDirIterator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <deque>

namespace pelmora::test {

// Time for the waits of the code under test, moved on by the test.
class ManualClock : public QObject {
  Q_OBJECT

 public:
  Delay delay() {
    return [this](std::chrono::milliseconds duration) -> QCoro::Task<> {
      requested.push_back(duration);
      const auto until = now + duration;
      while (now < until) co_await qCoro(this, &ManualClock::advanced);
    };
  }

  void advance(std::chrono::milliseconds step) {
    now += step;
    emit advanced();
  }

  std::chrono::milliseconds now{0};
  std::vector<std::chrono::milliseconds> requested;

 signals:
  void advanced();
};

// The sending user: answers from queues, records what it was shown.
class ScriptedSendPrompts : public SendPrompts {
 public:
  bool isMounted() const override { return mounted; }
  void showNotice(const UserNotice& notice) override { notices.push_back(notice); }

  QCoro::Task<bool> confirmPairing(QString name) override {
    pairingQuestions.push_back(name);
    co_return confirmPairingAnswer;
  }
  QCoro::Task<std::optional<QString>> askPassword(PasswordPrompt prompt) override {
    passwordPrompts.push_back(prompt);
    if (whileAskingPassword) co_await whileAskingPassword();
    if (passwordAnswers.empty()) co_return std::nullopt;
    auto answer = passwordAnswers.front();
    passwordAnswers.pop_front();
    co_return answer;
  }
  QCoro::Task<std::optional<bool>> askOverwrite(QString names) override {
    overwriteQuestions.push_back(names);
    co_return overwriteAnswer;
  }
  QCoro::Task<bool> askCancelSession(QString alias, QString sessionId) override {
    cancelQuestions.push_back(alias + QLatin1Char('/') + sessionId);
    co_return cancelAnswer;
  }
  QCoro::Task<bool> showUploadSummary(UploadSummary summary) override {
    summaries.push_back(summary);
    co_return summaryAnswer;
  }

  QStringList noticeKeys() const {
    QStringList keys;
    for (const UserNotice& notice : notices) keys << (notice.text.key.isEmpty() ? notice.text.plain : notice.text.key);
    return keys;
  }

  bool mounted = true;
  bool confirmPairingAnswer = true;
  std::deque<std::optional<QString>> passwordAnswers;
  // What happens in the world while the user types.
  std::function<QCoro::Task<>()> whileAskingPassword;
  std::optional<bool> overwriteAnswer;
  bool cancelAnswer = false;
  bool summaryAnswer = false;

  std::vector<UserNotice> notices;
  QStringList pairingQuestions;
  std::vector<PasswordPrompt> passwordPrompts;
  QStringList overwriteQuestions;
  QStringList cancelQuestions;
  std::vector<UploadSummary> summaries;
};

// The receiving user's screens, for incoming files and pairing requests.
class ScriptedReceivePrompts : public ReceivePrompts, public PairingPrompts {
 public:
  void showNotice(const UserNotice& notice) override { notices.push_back(notice); }
  bool hasNavigator() const override { return navigator; }

  QCoro::Task<> showPairingRequest(PendingPairing request, FavoriteDevice pending) override {
    pairingPages.push_back(pending);
    if (onPairingPage) onPairingPage(request, pending);
    co_return;
  }

  bool navigator = true;
  // The user on the pairing request page; leaving it unset closes the page unanswered.
  std::function<void(const PendingPairing&, const FavoriteDevice&)> onPairingPage;

  std::vector<UserNotice> notices;
  std::vector<FavoriteDevice> pairingPages;
};

// The user's window: whether a screen is mounted and in front.
class ScriptedWindow : public WindowControl {
 public:
  bool isDesktopPlatform() const override { return true; }
  bool isMounted() const override { return mounted; }
  bool isInForeground() const override { return foreground; }
  QCoro::Task<> showAndFocusWindow() override {
    ++raised;
    co_return;
  }

  bool mounted = true;
  bool foreground = true;
  int raised = 0;
};

// A TCP port nothing listens on right now.
inline int freeTcpPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::AnyIPv4, 0);
  return probe.serverPort();
}

// One running program as `main` builds it (AppRuntime over a container), over a support
// folder and a port of its own, with scripted users in place of the screens.
class TransferInstance {
 public:
  TransferInstance(const QString& alias, int identityNumber, int port = freeTcpPort())
      : alias_(alias), identityNumber_(identityNumber) {
    PersistenceStartup startup;
    startup.supportFolder = dir_.path();
    // Key generation is slow: the numbered test identity is stored as if start-up made it.
    startup.ensureIdentity = [this](PersistenceService& persistence) -> QCoro::Task<> {
      const StoredSecurityContext& own = identity();
      co_await persistence.writePrivateKey(own.privateKey);
      persistence.setCertificate(own.certificate);
      persistence.setFingerprint(own.certificateHash);
    };
    persistence_ = blockOn(PersistenceService::init(std::move(startup)));
    container_ = std::make_unique<AppContainer>(AppContainerOverrides{persistence_, {}, {}, {}});
    container_->settings().setDeviceName(alias);
    container_->settings().setPort(port);
    container_->get<TlsFingerprintRegistry>().setClock(
        [this] { return std::chrono::steady_clock::now() + pinClockOffset; });

    runtime_ = std::make_unique<AppRuntime>(*container_, &window);
    prompts_ = runtime_->installPrompts(RuntimePrompts{&sendPrompts, &receivePrompts, &receivePrompts});
    runtime_->send().setDelay(clock.delay());
    runtime_->pairing().setDelay(clock.delay());
    runTask(runtime_->runStartupTasks(), 60000);
    if (!runtime_->server().state()) throw std::runtime_error("the server of " + alias.toStdString() + " did not start");
  }

  ~TransferInstance() {
    if (runtime_ && runtime_->server().state()) runTask(runtime_->server().stopServer());
    prompts_.reset();
    runtime_.reset();
    container_.reset();
  }

  // The program's way out at once, whatever runs: the runtime goes, the container stays
  // until the instance does.
  void endRuntime() { runtime_.reset(); }

  QCoro::Task<> stopServer() { co_await runtime_->server().stopServer(); }

  const StoredSecurityContext& identity() const { return pelmora::test::identity(identityNumber_); }
  QString fingerprint() const { return identity().certificateHash; }
  int port() const { return container_->settings().state().port; }

  // This instance as its peers on loopback see it.
  Device ownDevice() const {
    return Device{QStringLiteral("127.0.0.1"), port(), fingerprint(), alias_, QStringLiteral("Linux"),
                  DeviceType::linux};
  }

  static RegisterDto registerDtoOf(const Device& device) {
    return RegisterDto{device.alias, device.deviceModel, device.deviceType, device.fingerprint, qint64(device.port),
                       protocolVersion};
  }

  // The pairing page's user: stores the record and answers, as the page does.
  void approvePairingRequests() {
    receivePrompts.onPairingPage = [this](const PendingPairing& request, const FavoriteDevice& pending) {
      container_->favorites().addFavorite(pending);
      runtime_->pairing().answerPairingRequest(request, true);
    };
  }
  void declinePairingRequests() {
    receivePrompts.onPairingPage = [this](const PendingPairing& request, const FavoriteDevice&) {
      runtime_->pairing().answerPairingRequest(request, false);
    };
  }

  std::optional<FavoriteDevice> favoriteOf(const TransferInstance& peer) const {
    return container_->favorites().find(peer.fingerprint());
  }

  QStringList networkLog() const {
    QStringList lines;
    for (const LogEntry& entry : container_->networkLog().state()) lines << entry.log;
    return lines;
  }
  QStringList statsLines() const { return networkLog().filter(QStringLiteral("[STATS]")); }

  QString inbox() const { return persistence_->defaultDestination(); }
  // Every file below the inbox, hidden ones included, relative to it.
  QStringList inboxFiles() const {
    QStringList files;
    QDirIterator it(inbox(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(inbox()).relativeFilePath(it.next());
    files.sort();
    return files;
  }

  QString writeSourceFile(const QString& name, const QByteArray& content) {
    const QString path = QDir(sources_.path()).filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(content);
    return path;
  }

  AppContainer& container() { return *container_; }
  AppRuntime& runtime() { return *runtime_; }
  SendController& send() { return runtime_->send(); }
  ReceiveController& receive() { return runtime_->receive(); }
  PairingRequestHandler& pairing() { return runtime_->pairing(); }
  PairingRequester& pairingRequester() { return runtime_->pairingRequester(); }
  std::optional<PendingPairing> pendingPairing() const { return runtime_->pairingSlot().pendingPairing(); }
  SelectedFilesNotifier& selectedFiles() { return container_->get<SelectedFilesNotifier>(); }
  ReceiveSessionNotifier& receiveSession() { return runtime_->receive().sessions(); }

  ManualClock clock;
  // Moves the clock of the fingerprint pins on, so they can expire at once.
  std::chrono::seconds pinClockOffset{0};
  ScriptedSendPrompts sendPrompts;
  ScriptedReceivePrompts receivePrompts;
  ScriptedWindow window;

 private:
  QString alias_;
  int identityNumber_;
  QTemporaryDir dir_;
  QTemporaryDir sources_;
  std::shared_ptr<PersistenceService> persistence_;
  std::unique_ptr<AppContainer> container_;
  std::unique_ptr<AppRuntime> runtime_;
  Subscription prompts_;
};

}  // namespace pelmora::test
