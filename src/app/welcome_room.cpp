/*
 * Connects the welcome pages to the stored language and the completed flag. The gate model reads
 * and writes both through callbacks into the container. openWelcome() instead pushes a separate
 * page with its own model, whose end closes the page and leaves the flag alone.
 */
#include "app/welcome_room.h"

#include "core/container/app_container.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_service.h"
#include "ui/about/welcome_screen_model.h"
#include "ui/common/ui_host.h"
#include "ui/common/view_url.h"

#include <memory>

namespace pelmora {

WelcomeRoom::WelcomeRoom(WelcomeRoomDependencies dependencies)
    : dependencies_(dependencies),
      gate_(WelcomeGateModelDependencies{
          .host = dependencies.host,
          .storedLanguage = [&container = dependencies.container] { return container.settings().state().locale; },
          .applyLanguage = [&container = dependencies.container](const std::optional<QString>& tag) {
            container.settings().applyLanguageChoice(tag);
          },
          .isWelcomeCompleted = [&container = dependencies.container] { return container.persistence().isWelcomeCompleted(); },
          .setWelcomeCompleted = [&container = dependencies.container] { container.persistence().setWelcomeCompleted(); },
      }) {}

QCoro::Task<> WelcomeRoom::openWelcome() {
  // A second request while the page is still up does nothing.
  if (shownAgain_) co_return;
  // This room may be destroyed while the coroutine is suspended; the watch tells whether members
  // may still be touched afterwards.
  const LifetimeGuard::Watch alive = guard_.watch();
  AppContainer& container = dependencies_.container;
  UiHost& host = dependencies_.host;
  auto screen = std::make_unique<WelcomeScreenModel>(WelcomeScreenModelDependencies{
      .host = host,
      .storedLanguage = [&container] { return container.settings().state().locale; },
      .applyLanguage = [&container](const std::optional<QString>& tag) { container.settings().applyLanguageChoice(tag); },
      .onDone = [&host]() -> QCoro::Task<> {
        if (host.isMounted()) host.closeCurrentRoute(true);
        co_return;
      },
  });
  QVariantMap model;
  // The raw pointer is taken before the model's ownership moves to the host in the push below.
  model.insert(QStringLiteral("model"), QVariant::fromValue(screen.get()));
  const QUrl page = viewUrl(u"WelcomeScreen.qml");
  // Set before the first suspension, so a second call arriving during the push already sees it.
  shownAgain_ = true;
  // The host keeps the model until the page has faded out.
  co_await host.pushPage(page, model, UiHost::Fade, std::move(screen));
  if (alive) shownAgain_ = false;
}

}  // namespace pelmora
