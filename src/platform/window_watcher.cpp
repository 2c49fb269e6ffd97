/*
 * Filters one window's events to save its geometry, to decide what a close request does, and to
 * keep its frame in step with the theme. Moves and resizes restart a single-shot timer whose
 * timeout saves; a close stops that timer, saves at once, then hides, minimises or runs the exit
 * routine. The closing flag stays set while that routine is suspended and holds back further
 * closes and timer starts. restoreWindowPlacement applies what earlier saves stored.
 */
#include "platform/window_watcher.h"

#include "core/logging/logger.h"
#include "core/settings/settings_service.h"
#include "platform/desktop_window.h"
#include "platform/window_frame.h"
#include "platform/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace pelmora {

namespace {

const Logger log("WindowWatcher");

// Dropping the task does not cancel it: the coroutine has already started and runs on by itself,
// so eventFilter can return while the exit routine is pending.
void detach(QCoro::Task<>) {}

QString textOf(const std::exception& error) { return QString::fromUtf8(error.what()); }

// Where a window whose position the platform keeps to itself is recorded: a place on
// the primary display, so its size is stored like any other.
QPointF standInPosition() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? QPointF(primary->availableGeometry().topLeft()) : QPointF(0, 0);
}

}  // namespace

// The prefix test also covers platform names such as wayland-egl.
bool windowPositionIsKnown() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

WindowWatcher::WindowWatcher(WindowWatcherDependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
  debounceTimer_.setSingleShot(true);
  debounceTimer_.setInterval(saveDelay);
  connect(&debounceTimer_, &QTimer::timeout, this, &WindowWatcher::persistWindowDimensions);
  if (QWindow* window = deps_.window.window()) window->installEventFilter(this);
  settingsListener_ = deps_.settings.listen([this](const SettingsState& previous, const SettingsState& next) {
    if (previous.themeMode != next.themeMode) updateWindowBrightness();
  });
}

WindowWatcher::~WindowWatcher() {
  if (QWindow* window = deps_.window.window()) window->removeEventFilter(this);
}

bool WindowWatcher::eventFilter(QObject* watched, QEvent* event) {
  QWindow* window = deps_.window.window();
  if (watched != window) return false;
  switch (event->type()) {
    case QEvent::Close:
      if (!preventClose_) return false;
      // Ignoring the event tells Qt that the close was turned down; returning true keeps it from
      // the window's own handler.
      event->ignore();
      detach(onWindowClose());
      return true;
    case QEvent::Move:
    case QEvent::Resize:
      schedulePersist();
      return false;
    default:
      return false;
  }
}

void WindowWatcher::schedulePersist() {
  // A move or resize during a close would otherwise bring back the timer that onWindowClose has
  // stopped.
  if (closing_) return;
  // Starting a running timer restarts it: moves at 0, 100 and 200 ms give one save, at 500 ms.
  debounceTimer_.start();
}

void WindowWatcher::persistWindowDimensions() {
  QWindow* window = deps_.window.window();
  if (!window) return;
  // Read now rather than from the last event: a move just before a close may not have
  // been delivered yet.
  try {
    const QPointF position = windowPositionIsKnown() ? QPointF(window->framePosition()) : standInPosition();
    deps_.placement.save(position, QSizeF(window->size()), deps_.displays());
  } catch (const std::exception& error) {
    // A failing store is only logged, so a close in progress still goes on to hide the window or
    // exit.
    log.warning(QStringLiteral("Failed to persist window dimensions"), textOf(error));
  }
}

QCoro::Task<> WindowWatcher::onWindowClose() {
  if (closing_) co_return;
  closing_ = true;
  debounceTimer_.stop();
  // Saved while the window still shows, so its frame is where the user left it.
  persistWindowDimensions();

  if (!deps_.settings.state().closeToTray) {
    deps_.window.hideWindow();
    try {
      if (deps_.exitApp) co_await deps_.exitApp(true);
    } catch (const std::exception& error) {
      // Cleared so that a later close request can try again; after a successful exit routine the
      // flag stays set and further requests do nothing.
      closing_ = false;
      log.warning(QStringLiteral("Failed to close window"), textOf(error));
    }
    co_return;
  }

  // With no tray to bring it back from, a hidden window would be lost.
  if (deps_.trayAvailable && deps_.trayAvailable()) {
    deps_.window.hideWindow();
  } else {
    deps_.window.minimizeWindow();
  }
  closing_ = false;
}

void WindowWatcher::followPlatformBrightness() {
  if (deps_.settings.state().themeMode == ThemeMode::system) updateWindowBrightness();
}

void WindowWatcher::updateWindowBrightness() {
  QWindow* window = deps_.window.window();
  if (!window) return;
  try {
    const ThemeMode mode = deps_.settings.state().themeMode;
    // A fixed light or dark mode decides alone; the desktop's preference is asked for only under
    // ThemeMode::system.
    const bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && deps_.platformPrefersDark());
    if (deps_.setFrameDark) deps_.setFrameDark(*window, dark);
  } catch (const std::exception& error) {
    log.warning(QStringLiteral("Failed to update window brightness"), textOf(error));
  }
}

void restoreWindowPlacement(QWindow& window, const WindowPlacement& placement,
                            const std::vector<DisplayArea>& displays) {
  window.setMinimumSize(minimumWindowSize.toSize());
  const QScreen* primary = QGuiApplication::primaryScreen();
  const auto isPrimary = [&](const DisplayArea& display) {
    // Matched by geometry, since a DisplayArea holds no link to its screen. Without a match the
    // first display stands for the primary one.
    return primary && display.geometry == QRectF(primary->geometry());
  };
  const auto found = std::find_if(displays.begin(), displays.end(), isPrimary);
  const qsizetype primaryIndex = found == displays.end() ? 0 : found - displays.begin();
  const WindowPlacementPlan plan = placement.restore(displays, primaryIndex, QMarginsF(window.frameMargins()));
  window.resize(plan.size.toSize());
  if (windowPositionIsKnown()) window.setFramePosition(plan.framePosition.toPoint());
}

}  // namespace pelmora
