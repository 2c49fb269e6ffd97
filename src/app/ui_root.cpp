#include "app/ui_root.h"

#include "app/app_runtime.h"
#include "core/container/app_container.h"
#include "core/logging/logger.h"
#include "core/settings/settings_service.h"
#include "transfer/history/receive_history_notifier.h"
#include "ui/common/portal_accent_color.h"
#include "ui/common/portal_color_scheme.h"
#include "ui/common/theme.h"
#include "ui/common/thumbnail_provider.h"
#include "ui/settings/device_name_editor.h"

#include <QQmlComponent>
#include <QQmlEngineExtensionPlugin>
#include <QQmlError>

Q_IMPORT_QML_PLUGIN(Pelmora_UiPlugin)

namespace pelmora {

namespace {

const Logger log("Init");

const QString kRootUrl = QStringLiteral("qrc:/qt/qml/Pelmora/Ui/AppRoot.qml");

QString describe(const QList<QQmlError>& errors) {
  QStringList lines;
  for (const QQmlError& error : errors) lines << error.toString();
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

UiRoot::UiRoot(UiRootDependencies dependencies)
    : dependencies_(dependencies), systemColors_(std::make_unique<PortalColorScheme>()) {
  AppContainer& container = dependencies_.container;
  const auto& dynamicColors = container.dynamicColors();
  accentColor_ = std::make_unique<PortalAccentColor>(
      QDBusConnection::sessionBus(), dynamicColors ? std::optional<QRgb>(dynamicColors->lightPrimary) : std::nullopt);
  AppRuntime& runtime = dependencies_.runtime;
  home_ = std::make_unique<HomePageModel>(HomePageModelDependencies{
      .host = host_,
      .server = runtime.server(),
      .history = container.get<ReceiveHistoryNotifier>(),
      .settings = container.settings(),
      .setGridView = [settings = &container.settings()](bool on) { settings->setGridView(on); },
      .startQuickScan = [runtime = &runtime] { runtime->discovery().controller().quickScan(); },
      .restartServer = [server = &runtime.server()]() -> QCoro::Task<> { co_await server->restartServer(); },
      .addDroppedFiles = [this](QStringList paths) { addDroppedFiles(std::move(paths)); },
      .openUploadOptions = [this] { settingsRoom_->openUploadOptions(); },
      .openNearbyDevices = [this] { devices_->openNearbyDevices(); },
      .tabPageProperties = [this](HomeTab tab) {
        if (tab == HomeTab::settings) return QVariantMap{{QStringLiteral("model"), QVariant::fromValue(tabs_.settings())}};
        return tab == HomeTab::about ? about_->aboutPageProperties() : QVariantMap();
      },
  });
  settingsRoom_ = std::make_unique<SettingsRoom>(
      container, runtime, host_, [this] { about_->openNetworkLog(); }, [this] { about_->openWelcome(); });
  tabs_.setSettings(&settingsRoom_->page());
  sendRoom_ = std::make_unique<SendRoom>(container, runtime, host_);
  tabs_.setSend(&sendRoom_->tab());
  inbox_ = std::make_unique<InboxRoom>(container, runtime, host_, *home_, dependencies_.inboxDesktop);
  tabs_.setInbox(inbox_->model());
  devices_ = std::make_unique<DevicesRoom>(DevicesRoomDependencies{
      container, runtime, host_, [this] {
        AppRuntime& running = dependencies_.runtime;
        return editDeviceNameAndRestart(host_, dependencies_.container.settings(), running.server(),
                                        running.discovery());
      }});
  tabs_.setDevices(&devices_->tab());
  about_ = std::make_unique<AboutRoom>(container, runtime, host_);
  tabs_.setAbout(&about_->about);
}

UiRoot::~UiRoot() {
  host_.tearDown();
  tabs_.setInbox(nullptr);
  inbox_.reset();
  engine_.reset();
}

bool UiRoot::load() {
  if (window_) return true;
  engine_ = std::make_unique<QQmlApplicationEngine>();
  // Qt 6.4 has no loadFromModule: the module's files lie under this resource path.
  engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
  // Qt Quick's own image cache has no cap; thumbnails go through ours (128 MiB).
  engine_->addImageProvider(QLatin1String(ThumbnailProvider::kProviderId), new ThumbnailProvider(imageCache_));
  QList<QQmlError> warnings;
  const QMetaObject::Connection collecting = QObject::connect(
      engine_.get(), &QQmlEngine::warnings, [&warnings](const QList<QQmlError>& more) { warnings << more; });
  engine_->setInitialProperties({{QStringLiteral("host"), QVariant::fromValue(&host_)},
                                 {QStringLiteral("home"), QVariant::fromValue(home_.get())},
                                 {QStringLiteral("tabs"), QVariant::fromValue(&tabs_)},
                                 {QStringLiteral("welcome"), QVariant::fromValue(&about_->welcomeGate)}});
  engine_->load(QUrl(kRootUrl));
  QObject::disconnect(collecting);
  const QList<QObject*> roots = engine_->rootObjects();
  window_ = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
  if (!window_) {
    log.warning(QStringLiteral("Could not load the user interface from %1").arg(kRootUrl), describe(warnings));
    engine_.reset();
    return false;
  }
  feedTheme();
  host_.setMounted(true);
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
  QObject::connect(accentColor_.get(), &PortalAccentColor::changed, theme_, [this] {
    theme_->setPlatformColor(accentColor_->color());
    settingsRoom_->setPlatformColor(accentColor_->color());
  });
  const auto apply = [this](const SettingsState& settings) {
    if (!theme_) return;
    theme_->setThemeMode(settings.themeMode);
    theme_->setAccentColor(settings.primaryColor ? std::optional<QRgb>(*settings.primaryColor) : std::nullopt);
  };
  SettingsService& settings = dependencies_.container.settings();
  apply(settings.state());
  settingsListener_ = settings.listen([apply](const SettingsState& previous, const SettingsState& next) {
    if (previous.themeMode != next.themeMode || previous.primaryColor != next.primaryColor) apply(next);
  });
}

// Dropped files go through the send tab's add-files action, and the send tab comes
// forward.
QCoro::Task<> UiRoot::addDroppedFiles(QStringList paths) {
  const bool added = co_await sendRoom_->addFiles(std::move(paths));
  if (!added || !host_.isMounted()) co_return;
  host_.closeAllRoutes();
  home_->selectTab(indexOf(HomeTab::send));
}

}  // namespace pelmora
