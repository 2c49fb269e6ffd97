/*
 * Builds the rooms over the container and the runtime, shows them through a QML engine and keeps
 * the theme up to date. The constructor makes the models while no engine exists; load() then
 * creates the engine, passes the models in as initial properties and takes the window from the
 * result. Rooms reach one another through callbacks that capture this object, and tabs_ gathers
 * pointers to the models behind the tabs. QML works on objects owned here, so the order of tearing
 * down matters as much as the order of building.
 */
#include "app/ui_root.h"

#include "app/app_runtime.h"
#include "core/container/app_container.h"
#include "core/logging/logger.h"
#include "core/settings/settings_service.h"
#include "ui/common/detached_task.h"
#include "ui/common/portal_accent_color.h"
#include "ui/common/portal_color_scheme.h"
#include "ui/common/theme.h"
#include "ui/common/thumbnail_provider.h"
#include "ui/common/view_url.h"

#include <QQmlComponent>
#include <QQmlEngineExtensionPlugin>
#include <QQmlError>

// References the statically linked plugin, so that the linker keeps it and its QML types get
// registered.
Q_IMPORT_QML_PLUGIN(Pelmora_UiPlugin)

namespace pelmora {

namespace {

const Logger log("Init");

QString describe(const QList<QQmlError>& errors) {
  QStringList lines;
  for (const QQmlError& error : errors) lines << error.toString();
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

UiRoot::UiRoot(UiRootDependencies dependencies)
    : dependencies_(dependencies), systemColors_(std::make_unique<PortalColorScheme>()) {
  AppContainer& container = dependencies_.container;
  AppRuntime& runtime = dependencies_.runtime;
  const auto& dynamicColors = container.dynamicColors();
  accentColor_ = std::make_unique<PortalAccentColor>(
      QDBusConnection::sessionBus(), dynamicColors ? std::optional<QRgb>(dynamicColors->lightPrimary) : std::nullopt);
  welcome_ = std::make_unique<WelcomeRoom>(WelcomeRoomDependencies{.container = container, .host = host_});
  about_ = std::make_unique<AboutRoom>(AboutRoomDependencies{.container = container, .runtime = runtime, .host = host_});
  tabs_.setAbout(&about_->model());
  settingsRoom_ = std::make_unique<SettingsRoom>(SettingsRoomDependencies{
      .container = container,
      .runtime = runtime,
      .host = host_,
      .openNetworkLog = [this] { runDetached(log, QStringLiteral("The network log failed"), [this] { return about_->openNetworkLog(); }); },
      .openWelcome = [this] { runDetached(log, QStringLiteral("The welcome pages failed"), [this] { return welcome_->openWelcome(); }); },
  });
  tabs_.setSettings(&settingsRoom_->model());
  sendRoom_ = std::make_unique<SendRoom>(SendRoomDependencies{.container = container, .runtime = runtime, .host = host_});
  tabs_.setSend(&sendRoom_->model());
  // These callbacks look up the rooms when they run, not now: devices_ is still null here and is
  // filled only at the end of the constructor, so HomeRoom must not call openNearbyDevices while
  // it is being built.
  home_ = std::make_unique<HomeRoom>(HomeRoomDependencies{
      .container = container,
      .runtime = runtime,
      .host = host_,
      .addDroppedFiles = [this](QStringList paths) {
        runDetached(log, QStringLiteral("Adding the dropped files failed"), [this, paths] { return addDroppedFiles(paths); });
      },
      .openUploadOptions = [this] { settingsRoom_->openUploadOptions(); },
      .openNearbyDevices = [this] { devices_->openNearbyDevices(); },
      .tabPageProperties = [this](HomeTab tab) { return tabPageProperties(tab); },
  });
  // Takes a reference to the home model, so home_ must exist first. Members are destroyed in
  // reverse order and the destructor drops inbox_ early, so the reference stays valid for the
  // room's whole life.
  inbox_ = std::make_unique<InboxRoom>(InboxRoomDependencies{
      .container = container,
      .runtime = runtime,
      .host = host_,
      .home = home_->model(),
      .openPasswordDialog = [this] { return settingsRoom_->openPasswordDialog(); },
      .desktop = dependencies_.inboxDesktop,
  });
  tabs_.setInbox(&inbox_->model());
  devices_ = std::make_unique<DevicesRoom>(DevicesRoomDependencies{.container = container, .runtime = runtime, .host = host_});
  tabs_.setDevices(&devices_->model());
}

// The host lets go first. The tab's pointer is cleared before the inbox room dies, because the QML
// tree is still alive at that point and would otherwise be left with a dangling model. The engine
// goes next, while the other rooms' models that its objects use still exist.
UiRoot::~UiRoot() {
  host_.tearDown();
  tabs_.setInbox(nullptr);
  inbox_.reset();
  engine_.reset();
}

// A tab's page pushed on its own (settings and about on narrow windows) gets its model.
QVariantMap UiRoot::tabPageProperties(HomeTab tab) {
  // Only these two pages get a model here; for any other tab the map is empty and the page is
  // created without extra properties.
  if (tab == HomeTab::settings) return {{QStringLiteral("model"), QVariant::fromValue(&settingsRoom_->model())}};
  if (tab == HomeTab::about) return {{QStringLiteral("model"), QVariant::fromValue(&about_->model())}};
  return {};
}

bool UiRoot::load() {
  // A second call while the window lives keeps the existing engine. Once the window is destroyed
  // the QPointer is null again, and a call builds a new engine.
  if (window_) return true;
  engine_ = std::make_unique<QQmlApplicationEngine>();
  // Qt 6.4 has no loadFromModule: the module's files lie under this resource path.
  engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
  // Qt Quick's own image cache has no cap; thumbnails go through ours (128 MiB).
  engine_->addImageProvider(QLatin1String(ThumbnailProvider::kProviderId), new ThumbnailProvider(imageCache_));
  // Loading returns no error, so what the engine reports meanwhile is gathered here and logged if
  // no window comes out of it.
  QList<QQmlError> warnings;
  const QMetaObject::Connection collecting = QObject::connect(
      engine_.get(), &QQmlEngine::warnings, [&warnings](const QList<QQmlError>& more) { warnings << more; });
  // Must come before load(): initial properties reach only root objects created afterwards, and a
  // required property left unset stops the root from being created.
  engine_->setInitialProperties({{QStringLiteral("host"), QVariant::fromValue(&host_)},
                                 {QStringLiteral("home"), QVariant::fromValue(&home_->model())},
                                 {QStringLiteral("tabs"), QVariant::fromValue(&tabs_)},
                                 {QStringLiteral("welcome"), QVariant::fromValue(&welcome_->model())}});
  const QUrl root = viewUrl(u"AppRoot.qml");
  engine_->load(root);
  // The lambda holds a reference to the local list, so the connection must end before this
  // function returns.
  QObject::disconnect(collecting);
  const QList<QObject*> roots = engine_->rootObjects();
  // A root object that is not a window makes the cast give null, which counts as a failed load
  // just like having no root at all.
  window_ = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
  if (!window_) {
    log.warning(QStringLiteral("Could not load the user interface from %1").arg(root.toString()), describe(warnings));
    // Drops the half-used engine, so a later call starts afresh.
    engine_.reset();
    return false;
  }
  // The theme gets its values before the host is marked as mounted.
  feedTheme();
  host_.setMounted(true);
  // Covers a window that goes away before this object does. It also fires during the destructor,
  // when resetting the engine destroys the window, so tearDown() runs a second time there.
  QObject::connect(window_, &QObject::destroyed, &host_, [this] { host_.tearDown(); });
  return true;
}

// The theme follows the stored mode and accent colour, the platform's colour and, in
// system mode, the desktop's light or dark preference.
void UiRoot::feedTheme() {
  theme_ = engine_->singletonInstance<Theme*>(qmlTypeId("Pelmora.Ui", 1, 0, "Theme"));
  if (!theme_) {
    log.warning(QStringLiteral("The theme of the user interface is missing"));
    return;
  }
  theme_->setSystemColorScheme(systemColors_.get());
  theme_->setPlatformColor(accentColor_->color());
  // The theme is the context object, so the connection ends with it and the lambda cannot run on a
  // destroyed theme.
  QObject::connect(accentColor_.get(), &PortalAccentColor::changed, theme_, [this] {
    theme_->setPlatformColor(accentColor_->color());
    settingsRoom_->setPlatformColor(accentColor_->color());
  });
  // Copied into the settings listener below. The subscription is a member and outlasts the engine
  // that owns the theme, hence the check for null on each run.
  const auto apply = [this](const SettingsState& settings) {
    if (!theme_) return;
    theme_->setThemeMode(settings.themeMode);
    theme_->setAccentColor(settings.primaryColor ? std::optional<QRgb>(*settings.primaryColor) : std::nullopt);
  };
  SettingsService& settings = dependencies_.container.settings();
  apply(settings.state());
  settingsListener_ = settings.listen([apply](const SettingsState& previous, const SettingsState& next) {
    // Other settings changes are ignored; only a new mode or a new accent colour touches the
    // theme.
    if (previous.themeMode != next.themeMode || previous.primaryColor != next.primaryColor) apply(next);
  });
}

// Dropped files go through the send tab's add-files action, and the send tab comes
// forward.
QCoro::Task<> UiRoot::addDroppedFiles(QStringList paths) {
  const bool added = co_await sendRoom_->addFiles(std::move(paths));
  // The window may have closed while the files were being added, so the host is asked again after
  // the wait. When nothing was added, the open pages and the current tab stay as they are.
  if (!added || !host_.isMounted()) co_return;
  host_.closeAllRoutes();
  home_->model().selectTab(indexOf(HomeTab::send));
}

}  // namespace pelmora
