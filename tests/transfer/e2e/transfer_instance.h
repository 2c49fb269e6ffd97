#pragma once

// One complete instance of the transfer engine for tests with two of them on loopback:
// its own support folder and store, container, identity, HTTPS server on a port of its
// own, receive side, pairing route and send controller; the users are scripted.

#include "../server/https_test_support.h"

#include "core/container/app_container.h"
#include "core/container/block_on.h"
#include "core/favorites/favorites_service.h"
#include "core/network_log/network_log_service.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_service.h"
#include "transfer/history/receive_history_notifier.h"
#include "transfer/history/transfer_progress_notifier.h"
#include "transfer/pairing/pairing_request_handler.h"
#include "transfer/receive/receive_controller.h"
#include "transfer/receive/receive_session_notifier.h"
#include "transfer/send/peer_http_clients.h"
#include "transfer/send/send_controller.h"
#include "transfer/server/api_router.h"

#include <QDirIterator>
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
    if (whileAskingPassword) {
      whileAskingPassword();
      co_await QCoro::sleepFor(std::chrono::milliseconds(200));  // the user takes a while
    }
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
  std::function<void()> whileAskingPassword;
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
  bool isMounted() const override { return mounted; }
  void showNotice(const UserNotice& notice) override { notices.push_back(notice); }
  WindowState windowState() const override { return window; }
  void showAndFocusWindow() override { ++windowRaised; }
  bool hasNavigator() const override { return navigator; }

  QCoro::Task<> showPairingRequest(FavoriteDevice pending) override {
    pairingPages.push_back(pending);
    if (onPairingPage) onPairingPage(pending);
    co_return;
  }

  bool mounted = true;
  bool navigator = true;
  WindowState window{false, true, true};
  // The user on the pairing request page; leaving it unset closes the page unanswered.
  std::function<void(const FavoriteDevice&)> onPairingPage;

  std::vector<UserNotice> notices;
  std::vector<FavoriteDevice> pairingPages;
  int windowRaised = 0;
};

// Where the running server keeps its pending pairing request.
class ServerSlots : public PendingPairingSlot {
 public:
  bool hasServer() const override { return true; }
  std::optional<PendingPairing> pendingPairing() const override { return pending_; }
  void setPendingPairing(std::optional<PendingPairing> pending) override { pending_ = std::move(pending); }

 private:
  std::optional<PendingPairing> pending_;
};

class TransferInstance {
 public:
  TransferInstance(const QString& alias, int identityNumber) : alias_(alias), identityNumber_(identityNumber) {
    persistence_ = blockOn(PersistenceService::init(PersistenceStartup{dir_.path(), {}, {}, {}, {}}));
    container_ = std::make_unique<AppContainer>(AppContainerOverrides{persistence_, {}, {}, {}});
    container_->settings().setDeviceName(alias);
    clients_ = std::make_unique<PeerHttpClients>(identity(), registry_);

    SendControllerDeps deps{container_->networkLog(),
                            container_->favorites(),
                            container_->settings(),
                            container_->get<TransferProgressNotifier>(),
                            container_->get<SelectedFilesNotifier>(),
                            *clients_,
                            registry_,
                            [this] { return ownDevice(); }};
    send_ = std::make_unique<SendController>(deps);
    send_->setPrompts(&sendPrompts);
    send_->setDelay(clock.delay());

    ReceiveControllerHooks hooks;
    hooks.prompts = &receivePrompts;
    hooks.peerClients = clients_.get();
    hooks.fingerprints = &registry_;
    hooks.sendSessions = [this] { return send_->state(); };
    hooks.onCanceledByReceiver = [this](const QString& id) { send_->onCanceledByReceiver(id); };
    receive_ = std::make_unique<ReceiveController>(*container_, std::move(hooks));

    pairing_ = std::make_unique<PairingRequestHandler>(PairingRequestDeps{
        container_->networkLog(), container_->favorites(), container_->settings(), serverSlots, {}});
    pairing_->setPrompts(&receivePrompts);
    pairing_->setDelay(clock.delay());
    startServer(identityNumber);
  }

  ~TransferInstance() {
    server_.reset();
    pairing_.reset();
    receive_.reset();
    send_.reset();
    clients_.reset();
    container_.reset();
  }

  // (Re)starts the server on the same port, with another identity when given.
  void startServer(int identityNumber) {
    const quint16 port = server_ ? server_->port() : 0;
    server_.reset();
    identityNumber_ = identityNumber;
    auto router = std::make_shared<ApiRouter>();
    server_ = std::make_unique<HttpsServer>(
        router, HttpsServer::serverConfiguration(sslKeyOf(identity()), sslCertificateOf(identity())));
    server_->listen(QHostAddress::LocalHost, port);
    // Bound with the port the server got, as a start binds the configured one.
    receive_->registerRoutes(*router);
    pairing_->registerRoute(*router, registerDtoOf(ownDevice()));
  }

  const StoredSecurityContext& identity() const { return pelmora::test::identity(identityNumber_); }
  QString fingerprint() const { return fingerprintOf(sslCertificateOf(identity())); }

  // This instance as its peers see it on the network.
  Device ownDevice() const {
    return Device{QStringLiteral("127.0.0.1"), server_ ? int(server_->port()) : 0, fingerprint(), alias_,
                  QStringLiteral("Linux"), DeviceType::linux};
  }

  static RegisterDto registerDtoOf(const Device& device) {
    return RegisterDto{device.alias, device.deviceModel, device.deviceType, device.fingerprint, qint64(device.port),
                       protocolVersion};
  }

  // The pairing page's user: stores the record and answers, as the page does.
  void approvePairingRequests() {
    receivePrompts.onPairingPage = [this](const FavoriteDevice& pending) {
      container_->favorites().addFavorite(pending);
      pairing_->answerPairingRequest(true);
    };
  }
  void declinePairingRequests() {
    receivePrompts.onPairingPage = [this](const FavoriteDevice&) { pairing_->answerPairingRequest(false); };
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
  SendController& send() { return *send_; }
  ReceiveController& receive() { return *receive_; }
  PairingRequestHandler& pairing() { return *pairing_; }
  SelectedFilesNotifier& selectedFiles() { return container_->get<SelectedFilesNotifier>(); }
  ReceiveSessionNotifier& receiveSession() { return receive_->sessions(); }
  TlsFingerprintRegistry& registry() { return registry_; }

  ManualClock clock;
  // Moves the clock of the fingerprint pins on, so they can expire at once.
  std::chrono::seconds pinClockOffset{0};
  ScriptedSendPrompts sendPrompts;
  ScriptedReceivePrompts receivePrompts;
  ServerSlots serverSlots;

 private:
  QString alias_;
  int identityNumber_;
  QTemporaryDir dir_;
  QTemporaryDir sources_;
  std::shared_ptr<PersistenceService> persistence_;
  std::unique_ptr<AppContainer> container_;
  TlsFingerprintRegistry registry_{[this] { return std::chrono::steady_clock::now() + pinClockOffset; }};
  std::unique_ptr<PeerHttpClients> clients_;
  std::unique_ptr<SendController> send_;
  std::unique_ptr<ReceiveController> receive_;
  std::unique_ptr<PairingRequestHandler> pairing_;
  std::unique_ptr<HttpsServer> server_;
};

}  // namespace pelmora::test
