/*
 * Shows the tray icon and its menu, follows whether a tray exists, and acts on clicks. Tray only
 * emits signals; TrayWatcher connects to them and drives the window or the exit callback.
 * TrayAvailability works apart from both, listening on the session bus for the tray service coming
 * and going. Entry names serve as object names of the menu actions and can be turned back into
 * entries.
 */
#include "platform/tray.h"

#include "core/logging/logger.h"
#include "platform/desktop_window.h"
#include "l10n/locale_settings.h"
#include "l10n/translations.h"

#include <QAction>
#include <QDBusConnection>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace pelmora {

namespace {

const Logger log("TrayHelper");

const QString kProductName = QStringLiteral("Pelmora");
const QString kIconPath = QStringLiteral(":/pelmora/img/app_icon.svg");

void detach(QCoro::Task<>) {}

}  // namespace

QString trayEntryName(TrayEntry entry) {
  switch (entry) {
    case TrayEntry::open:
      return QStringLiteral("open");
    case TrayEntry::close:
      return QStringLiteral("close");
  }
  return {};
}

QString trayEntryText(TrayEntry entry) { return QStringLiteral("TrayEntry.") + trayEntryName(entry); }

// Compares exactly, including case: "close" gives TrayEntry::close, while "Close" gives none.
std::optional<TrayEntry> trayEntryNamed(const QString& name) {
  for (TrayEntry entry : {TrayEntry::open, TrayEntry::close}) {
    if (trayEntryName(entry) == name) return entry;
  }
  return std::nullopt;
}

TrayAvailability::TrayAvailability(QObject* parent)
    : QObject(parent),
      watcher_(QString::fromLatin1(watcherService), QDBusConnection::sessionBus(),
               QDBusServiceWatcher::WatchForOwnerChange) {
  // The loss of the service is taken as the answer itself, without asking Qt again.
  connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] { update(false); });
  connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this,
          [this] { update(QSystemTrayIcon::isSystemTrayAvailable()); });
  // Nobody can be connected to the signal yet, so the first state has to be read through
  // isAvailable.
  update(QSystemTrayIcon::isSystemTrayAvailable());
}

void TrayAvailability::update(bool available) {
  // Stands before the comparison below: available_ starts as false, so a start without a tray
  // would otherwise return before warning.
  if (!available && !warned_) {
    warned_ = true;
    log.warning(QStringLiteral("No system tray; closing the window minimises it instead of hiding it"));
  }
  if (available == available_) return;
  available_ = available;
  emit availabilityChanged(available);
}

Tray::Tray(QObject* parent) : QObject(parent) {
  localeListener_ = LocaleSettings::instance().listen([this](AppLocale, AppLocale) {
    // Only an icon that exists is rebuilt; a language change must not bring back one that was
    // removed.
    if (icon_) initTray();
  });
}

Tray::~Tray() {
  // Members are destroyed in reverse order, which would delete the menu while the icon still
  // refers to it; removeIcon takes the icon first.
  removeIcon();
}

void Tray::initTray() {
  try {
    // The old icon goes before the new one is built, so a failure below leaves no icon at all.
    removeIcon();
    const Translations& translations = currentTranslations();
    auto menu = std::make_unique<QMenu>();
    for (TrayEntry entry : {TrayEntry::open, TrayEntry::close}) {
      const QString label = entry == TrayEntry::open ? translations.showApp() : translations.quit();
      QAction* action = menu->addAction(label);
      action->setObjectName(trayEntryName(entry));
      connect(action, &QAction::triggered, this, [this, entry] { emit entryChosen(entry); });
    }
    auto icon = std::make_unique<QSystemTrayIcon>(QIcon(kIconPath));
    icon->setToolTip(kProductName);
    // setContextMenu does not take ownership, so the menu is kept in menu_ for as long as the icon
    // lives.
    icon->setContextMenu(menu.get());
    connect(icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      // Other reasons, such as a middle click or the request for the context menu, leave the
      // window alone.
      if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) emit iconActivated();
    });
    icon->show();
    menu_ = std::move(menu);
    icon_ = std::move(icon);
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Failed to init tray"), QString::fromUtf8(error.what()));
  }
}

void Tray::removeIcon() {
  if (icon_) icon_->hide();
  icon_.reset();
  menu_.reset();
}

TrayWatcher::TrayWatcher(Tray& tray, DesktopWindow& window, std::function<QCoro::Task<>()> exitApp, QObject* parent)
    : QObject(parent), window_(window), exitApp_(std::move(exitApp)) {
  connect(&tray, &Tray::iconActivated, this, &TrayWatcher::onTrayIconMouseDown);
  connect(&tray, &Tray::entryChosen, this, [this](TrayEntry entry) { detach(onTrayMenuItemClick(entry)); });
}

void TrayWatcher::onTrayIconMouseDown() {
  if (window_.isInForeground()) {
    window_.hideWindow();
  } else {
    window_.showAndFocus();
  }
}

QCoro::Task<> TrayWatcher::onTrayMenuItemClick(TrayEntry entry) {
  // The task started from the menu signal is detached and nobody awaits it, so an exception has to
  // be logged here.
  try {
    switch (entry) {
      case TrayEntry::open:
        window_.showAndFocus();
        break;
      case TrayEntry::close:
        // The exit is awaited inside the try, so its failure is logged too; an empty callback
        // makes the entry do nothing.
        if (exitApp_) co_await exitApp_();
        break;
    }
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Handling the tray menu failed"), QString::fromUtf8(error.what()));
  }
}

}  // namespace pelmora
