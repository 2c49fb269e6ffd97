#pragma once

#include "core/subscription.h"

#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace pelmora {

// The tray menu's entries, in their order; the name is the entry's key.
enum class TrayEntry { open, close };

QString trayEntryName(TrayEntry entry);
// "TrayEntry.open", "TrayEntry.close".
QString trayEntryText(TrayEntry entry);
std::optional<TrayEntry> trayEntryNamed(const QString& name);

// Whether a tray shows our icon, followed live: Qt answers once per process whether a
// StatusNotifierWatcher with a host is there, so its leaving is watched here. With no
// tray one warning says so; closing then minimises the window instead of hiding it.
class TrayAvailability : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";

  explicit TrayAvailability(QObject* parent = nullptr);

  bool isAvailable() const { return available_; }

 signals:
  void availabilityChanged(bool available);

 private:
  void update(bool available);

  QDBusServiceWatcher watcher_;
  bool available_ = false;
  bool warned_ = false;
};

// The tray icon with its menu of two entries, labelled in the current language.
class Tray : public QObject {
  Q_OBJECT

 public:
  explicit Tray(QObject* parent = nullptr);
  ~Tray() override;

  // Makes the icon anew with the labels of the current language; a change of the
  // language makes it anew by itself. Never fails: a failure is logged.
  void initTray();
  void removeIcon();
  bool hasIcon() const { return icon_ != nullptr; }

 signals:
  // The icon was clicked (or activated by the tray host).
  void iconActivated();
  void entryChosen(TrayEntry entry);

 private:
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::unique_ptr<QMenu> menu_;
  Subscription localeListener_;
};

class DesktopWindow;

// What the tray's clicks do: the icon hides a window in front and brings any other to
// the front; the menu shows the window or ends the program.
class TrayWatcher : public QObject {
  Q_OBJECT

 public:
  TrayWatcher(Tray& tray, DesktopWindow& window, std::function<QCoro::Task<>()> exitApp, QObject* parent = nullptr);

  void onTrayIconMouseDown();
  QCoro::Task<> onTrayMenuItemClick(TrayEntry entry);

 private:
  DesktopWindow& window_;
  std::function<QCoro::Task<>()> exitApp_;
};

}  // namespace pelmora
