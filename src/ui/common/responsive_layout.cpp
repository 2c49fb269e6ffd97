/*
 * Tracks the window of the object it is attached to and reports that window's width, or 0 while
 * there is none, which counts as narrow. An item may change windows, so follow moves the width
 * connection along; a window used as the attachee is followed directly.
 */
#include "ui/common/responsive_layout.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace pelmora {

ResponsiveLayout::ResponsiveLayout(QObject* attachee) : QObject(attachee) {
  if (auto* item = qobject_cast<QQuickItem*>(attachee)) {
    // An item finds its window only once it is placed in a scene.
    connect(item, &QQuickItem::windowChanged, this, &ResponsiveLayout::follow);
    follow(item->window());
  } else {
    follow(qobject_cast<QQuickWindow*>(attachee));
  }
}

qreal ResponsiveLayout::windowWidth() const { return window_ ? window_->width() : 0; }

void ResponsiveLayout::follow(QQuickWindow* window) {
  if (window == window_) return;
  // Taken before window_ changes, so that moving between windows of equal width emits nothing.
  const qreal before = windowWidth();
  // Otherwise the previous window's resizes would still be reported as this one's.
  disconnect(widthConnection_);
  window_ = window;
  if (window) widthConnection_ = connect(window, &QWindow::widthChanged, this, &ResponsiveLayout::windowWidthChanged);
  if (windowWidth() != before) emit windowWidthChanged();
}

}  // namespace pelmora
