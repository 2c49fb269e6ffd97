#include "ui/home/home_page_model.h"

#include "core/logging/logger.h"
#include "l10n/locale_settings.h"
#include "ui/common/detached_task.h"
#include "ui/common/glyph.h"
#include "ui/common/responsive_layout.h"
#include "ui/common/user_prompts.h"
#include "ui/common/view_helpers.h"
#include "ui/common/view_url.h"
#include "ui/home/drop_rules.h"
#include "ui/home/dropped_files.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace pelmora {

namespace {

const Logger log("HomePage");

}  // namespace

QString homeTabName(HomeTab tab) {
  switch (tab) {
    case HomeTab::inbox: return QStringLiteral("HomeTab.inbox");
    case HomeTab::send: return QStringLiteral("HomeTab.send");
    case HomeTab::devices: return QStringLiteral("HomeTab.devices");
    case HomeTab::settings: return QStringLiteral("HomeTab.settings");
    case HomeTab::about: return QStringLiteral("HomeTab.about");
  }
  return {};
}

QString homeTabLabel(HomeTab tab) {
  const Translations& texts = currentTranslations();
  switch (tab) {
    case HomeTab::inbox: return texts.inbox();
    case HomeTab::send: return texts.send();
    case HomeTab::devices: return texts.devicesTitle();
    case HomeTab::settings: return texts.settings();
    case HomeTab::about: return texts.about();
  }
  return {};
}

HomePageModel::HomePageModel(HomePageModelDependencies dependencies, QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      unread_(dependencies_.history.state()),
      shownUnread_(unread_.unread()) {
  showUnreadOnDestinations();
  serverListener_ = dependencies_.server.listen([this](const auto& previous, const auto& next) {
    if (startupDone_ && previous.has_value() != next.has_value()) emit serverErrorChanged();
  });
  historyListener_ = dependencies_.history.listen([this](const HistoryList& previous, const HistoryList& next) {
    updateUnread(previous, next);
  });
  settingsListener_ = dependencies_.settings.listen([this](const SettingsState& previous, const SettingsState& next) {
    if (previous.gridView != next.gridView) emit fabChanged();
  });
  localeListener_ = LocaleSettings::instance().listen([this](AppLocale, AppLocale) {
    navigationDestinations_.retranslate();
    bottomBarDestinations_.retranslate();
    emit tabLabelChanged();
    emit fabChanged();
  });
}

HomePageModel::~HomePageModel() = default;

void HomePageModel::setWindowWidth(qreal width) {
  if (qFuzzyCompare(width + 1, windowWidth_ + 1)) return;
  const bool wasNarrow = narrow();
  windowWidth_ = width;
  emit windowWidthChanged();
  if (wasNarrow != narrow()) emit narrowChanged();
  leaveTabsWithoutPlace();
}

bool HomePageModel::narrow() const { return ResponsiveLayout::isNarrow(windowWidth_); }

// Settings and about have no place in the bottom bar: one turn of the event loop later
// (after the frame that laid the narrow window out) the inbox is selected.
void HomePageModel::leaveTabsWithoutPlace() {
  const auto withoutPlace = [this] { return narrow() && (tab() == HomeTab::settings || tab() == HomeTab::about); };
  if (!withoutPlace()) return;
  QTimer::singleShot(0, this, [this, withoutPlace] {
    if (withoutPlace()) selectTab(indexOf(HomeTab::inbox));
  });
}

void HomePageModel::setStartupDone() {
  if (startupDone_) return;
  startupDone_ = true;
  emit serverErrorChanged();
}

void HomePageModel::updateUnread(const HistoryList& previous, const HistoryList& next) {
  unread_.follow(next.stepFrom(previous), next);
  if (unread_.unread() != shownUnread_) unreadSteps_.request();
}

void HomePageModel::showUnread() {
  if (unread_.unread() == shownUnread_) return;
  shownUnread_ = unread_.unread();
  showUnreadOnDestinations();
  emit unreadCountChanged();
}

void HomePageModel::showUnreadOnDestinations() {
  navigationDestinations_.setUnreadCount(shownUnread_);
  bottomBarDestinations_.setUnreadCount(shownUnread_);
}

void HomePageModel::setInboxSelectionMode(bool active) {
  if (active == inboxSelectionActive_) return;
  inboxSelectionActive_ = active;
  emit fabChanged();
}

HomePageModel::FabKind HomePageModel::fabKind() const {
  switch (tab()) {
    case HomeTab::send: return UploadOptionsFab;
    case HomeTab::inbox: return inboxSelectionActive_ ? NoFab : ViewToggleFab;
    case HomeTab::devices: return AddDeviceFab;
    case HomeTab::settings:
    case HomeTab::about: return NoFab;
  }
  return NoFab;
}

QString HomePageModel::fabGlyph() const {
  switch (fabKind()) {
    case UploadOptionsFab: return Glyph::settings();
    case ViewToggleFab: return gridView() ? Glyph::listView() : Glyph::gridView();
    case AddDeviceFab: return Glyph::add();
    case NoFab: return {};
  }
  return {};
}

QString HomePageModel::fabToolTip() const {
  const Translations& texts = currentTranslations();
  switch (fabKind()) {
    case UploadOptionsFab: return texts.quickOptions();
    case ViewToggleFab: return gridView() ? texts.listView() : texts.gridViewLabel();
    case AddDeviceFab: return texts.addDevice();
    case NoFab: return {};
  }
  return {};
}

QString HomePageModel::ownDragMimeType() { return QString::fromLatin1(kOwnDragMimeType); }

void HomePageModel::selectTab(int index) {
  const std::optional<HomeTab> next = homeTabAt(index);
  if (!next) return;
  const bool switchingToSend = *next == HomeTab::send && tab() != HomeTab::send;
  const bool changed = *next != tab();
  homeTab_.setState(*next);
  if (changed) {
    emit tabChanged();
    emit tabLabelChanged();
    emit fabChanged();
  }
  if (switchingToSend && dependencies_.startQuickScan) dependencies_.startQuickScan();
  leaveTabsWithoutPlace();
}

void HomePageModel::onDestinationSelected(int index, bool drawer) {
  if (index >= restartEntryIndex) {
    restartServer();
    return;
  }
  const std::optional<HomeTab> tab = homeTabAt(index);
  if (!tab) return;
  if (drawer && (*tab == HomeTab::settings || *tab == HomeTab::about)) {
    runDetached(log, QStringLiteral("Opening a page failed"), [this, page = *tab] { return pushTabPage(page); });
    return;
  }
  selectTab(index);
}

QCoro::Task<> HomePageModel::pushTabPage(HomeTab tab) {
  QString file = QStringLiteral("AboutTab.qml");
  if (tab == HomeTab::settings) file = QStringLiteral("SettingsPage.qml");
  QVariantMap properties = dependencies_.tabPageProperties ? dependencies_.tabPageProperties(tab) : QVariantMap();
  properties.insert(QStringLiteral("standalone"), true);
  const QUrl page = viewUrl(file);
  co_await dependencies_.host.pushPage(page, properties);
}

void HomePageModel::pressFab() {
  switch (fabKind()) {
    case UploadOptionsFab:
      if (dependencies_.openUploadOptions) dependencies_.openUploadOptions();
      return;
    case ViewToggleFab:
      try {
        dependencies_.setGridView(!gridView());
      } catch (const std::exception& error) {
        log.warning(QStringLiteral("Could not store the inbox view"), QString::fromUtf8(error.what()));
      }
      return;
    case AddDeviceFab:
      if (dependencies_.openNearbyDevices) dependencies_.openNearbyDevices();
      return;
    case NoFab: return;
  }
}

void HomePageModel::restartServer() {
  runDetached(log, QStringLiteral("Restarting the server failed"), [this] { return restartServerWithConfirmation(); });
}

QCoro::Task<> HomePageModel::restartServerWithConfirmation() {
  UiHost& host = dependencies_.host;
  const Translations& texts = currentTranslations();
  SheetQuestion question{.title = texts.serverError(),
                         .message = texts.serverUnreachableHint(),
                         .confirmLabel = texts.restartServerLabel(),
                         .danger = true};
  const bool confirmed = co_await confirmInSheet(host, std::move(question));
  if (!confirmed) co_return;
  try {
    co_await dependencies_.restartServer();
  } catch (const std::exception& error) {
    host.showErrorSnackBar(QString::fromUtf8(error.what()));
    co_return;
  }
  host.showNoticeSnackBar(currentTranslations().serverRestarted());
}

bool HomePageModel::offersCopy(const QStringList& formats, const QList<QUrl>& urls) const {
  return offersCopyFor(formats, urls);
}

void HomePageModel::drop(const QList<QUrl>& urls) {
  runDetached(log, QStringLiteral("Reading the dropped files failed"), [this, urls] { return addDroppedUris(urls); });
}

QCoro::Task<> HomePageModel::addDroppedUris(QList<QUrl> urls) {
  const QPointer<HomePageModel> self(this);
  DroppedFiles dropped = co_await collectDroppedFiles(std::move(urls));
  if (!self || !dependencies_.host.isMounted()) co_return;
  if (dropped.paths.isEmpty()) {
    if (dropped.skipped > 0) dependencies_.host.showErrorSnackBar(currentTranslations().pickFailed());
    co_return;
  }
  if (dependencies_.addDroppedFiles) dependencies_.addDroppedFiles(std::move(dropped.paths));
}

}  // namespace pelmora
