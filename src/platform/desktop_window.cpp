/*
 * Tracks one attached window and carries out show, hide and minimise requests on it. The QPointer
 * turns null when the window is destroyed, so each method checks it first.
 */
#include "platform/desktop_window.h"

#include "core/logging/logger.h"

namespace pelmora {

namespace {
const Logger log("TrayHelper");
}

DesktopWindow::DesktopWindow(std::function<bool()> isMounted, QObject* parent)
    : QObject(parent), isMounted_(std::move(isMounted)) {}

void DesktopWindow::attach(QWindow* window) {
  // The former window must stop restarting the timer, and its focus time must not count for the
  // new one, hence the invalidation below.
  if (window_) disconnect(window_, nullptr, this, nullptr);
  window_ = window;
  sinceActive_.invalidate();
  if (!window) return;
  connect(window, &QWindow::activeChanged, this, &DesktopWindow::onActiveChanged);
  if (window->isActive()) sinceActive_.start();
}

bool DesktopWindow::isMounted() const { return window_ && isMounted_ && isMounted_(); }

void DesktopWindow::onActiveChanged() {
  // Noted on both edges: on losing the focus this is the moment it was last active.
  sinceActive_.start();
}

bool DesktopWindow::isInForeground() const {
  if (!window_ || !window_->isVisible() || window_->windowStates().testFlag(Qt::WindowMinimized)) return false;
  if (window_->isActive()) return true;
  // Focus lost 200 ms ago still counts as in front, 600 ms ago does not; an invalid timer means
  // this window has not been active since it was attached.
  return sinceActive_.isValid() && sinceActive_.elapsed() < recentlyActive.count();
}

void DesktopWindow::showAndFocus() {
  if (!window_) {
    log.info(QStringLiteral("Asked to show the window before it exists"));
    return;
  }
  if (window_->windowStates().testFlag(Qt::WindowMinimized)) {
    window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
  }
  window_->show();
  window_->raise();
  window_->requestActivate();
}

QCoro::Task<> DesktopWindow::showAndFocusWindow() {
  showAndFocus();
  co_return;
}

void DesktopWindow::hideWindow() {
  if (window_) window_->hide();
}

void DesktopWindow::minimizeWindow() {
  if (window_) window_->showMinimized();
}

void showWindowAtStart(DesktopWindow& window, bool startHidden, bool trayAvailable) {
  if (!startHidden) {
    window.showAndFocus();
  } else if (!trayAvailable) {
    // With a tray, a hidden start calls nothing and the window stays unshown.
    window.minimizeWindow();
  }
}

}  // namespace pelmora
