#include "app/about_room.h"

#include "app/app_runtime.h"
#include "core/container/app_container.h"
#include "core/network_log/network_log_service.h"
#include "core/persistence/clear_stored_data.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_service.h"
#include "discovery/discovery_stack.h"
#include "ui/home/ui_host.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>

namespace pelmora {
namespace {

const QString kPages = QStringLiteral("qrc:/qt/qml/Pelmora/Ui/");

void putOnClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

}  // namespace

AboutRoom::AboutRoom(AppContainer& container, AppRuntime& runtime, UiHost& host)
    : container(container),
      host(host),
      about(AboutModelDependencies{
          .host = host,
          .version = QCoreApplication::applicationVersion(),
          .openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); },
      }),
      networkLog(NetworkLogModelDependencies{
          .log = container.networkLog(),
          .host = host,
          .setClipboardText = putOnClipboard,
      }),
      deviceInfo(DeviceInfoModelDependencies{
          .settings = container.settings(),
          .networkState = runtime.discovery().networkState(),
          .host = host,
          .executable = QCoreApplication::applicationFilePath(),
          .arguments = container.commandLineArgs(),
          .setClipboardText = putOnClipboard,
          .clearStoredData = [&container]() { return clearStoredData(container.persistence()); },
      }),
      welcomeGate(WelcomeGateModelDependencies{
          .host = host,
          .storedLanguage = [&container] { return container.settings().state().locale; },
          .applyLanguage = [&container](const std::optional<QString>& tag) {
            container.settings().applyLanguageChoice(tag);
          },
          .isWelcomeCompleted = [&container] { return container.persistence().isWelcomeCompleted(); },
          .setWelcomeCompleted = [&container] { container.persistence().setWelcomeCompleted(); },
      }) {}

AboutRoom::~AboutRoom() = default;

QVariantMap AboutRoom::aboutPageProperties() { return {{QStringLiteral("model"), QVariant::fromValue(&about)}}; }

QCoro::Task<> AboutRoom::openNetworkLog() {
  QVariantMap models;
  models.insert(QStringLiteral("logModel"), QVariant::fromValue(&networkLog));
  models.insert(QStringLiteral("infoModel"), QVariant::fromValue(&deviceInfo));
  const QUrl page(kPages + QStringLiteral("NetworkLogPage.qml"));
  co_await host.pushPage(page, models);
}

QCoro::Task<> AboutRoom::openWelcome() {
  if (welcomeShownAgain_) co_return;
  const LifetimeGuard::Watch alive = guard_.watch();
  UiHost* const shell = &host;
  auto screen = std::make_unique<WelcomeScreenModel>(WelcomeScreenModelDependencies{
      .host = host,
      .storedLanguage = [this] { return container.settings().state().locale; },
      .applyLanguage = [this](const std::optional<QString>& tag) { container.settings().applyLanguageChoice(tag); },
      .onDone = [shell]() -> QCoro::Task<> {
        if (shell->isMounted()) shell->closeCurrentRoute(true);
        co_return;
      },
  });
  QVariantMap model;
  model.insert(QStringLiteral("model"), QVariant::fromValue(screen.get()));
  const QUrl page(kPages + QStringLiteral("WelcomeScreen.qml"));
  welcomeShownAgain_ = true;
  // The host keeps the model until the page has faded out.
  co_await host.pushPage(page, model, UiHost::Fade, std::move(screen));
  if (alive) welcomeShownAgain_ = false;
}

}  // namespace pelmora
