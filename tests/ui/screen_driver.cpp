/*
 * Drives a Qt Quick window through its accessibility interfaces and synthetic input. Lookups start
 * from shownItems(), which walks the tree from the content item afresh on each call, and then
 * filter by accessible name, role, object name or type. Presses go through accessibility actions
 * and need no coordinates, while click() and type() send real events to the window. Because
 * nothing is cached, a returned pointer is good only until the scene changes.
 */
#include "screen_driver.h"

#include <QAccessibleActionInterface>
#include <QDebug>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace pelmora::test {

namespace {

// A hidden or transparent item hides all it holds.
void collectShown(QQuickItem* item, QList<QQuickItem*>& out) {
  // Returning before the children are visited is what prunes the whole branch; a parent is added
  // before its children.
  if (!item->isVisible() || item->opacity() <= 0) return;
  out << item;
  for (QQuickItem* child : item->childItems()) collectShown(child, out);
}

// Null for a null item, for one without an accessible interface and for one that offers no
// actions, so callers need a single check.
QAccessibleActionInterface* actionsOf(QQuickItem* item) {
  QAccessibleInterface* accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  return accessible ? accessible->actionInterface() : nullptr;
}

}  // namespace

QList<QQuickItem*> ScreenDriver::shownItems() const {
  QList<QQuickItem*> items;
  collectShown(window_.contentItem(), items);
  return items;
}

QList<QQuickItem*> ScreenDriver::named(const QString& name, std::optional<QAccessible::Role> role) const {
  QList<QQuickItem*> found;
  for (QQuickItem* item : shownItems()) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
    // The name must match exactly, including case and spaces.
    if (!accessible || accessible->text(QAccessible::Name) != name) continue;
    if (!role || accessible->role() == *role) found << item;
  }
  return found;
}

QList<QQuickItem*> ScreenDriver::controls(const QString& name) const {
  QList<QQuickItem*> found;
  for (QQuickItem* item : named(name)) {
    if (actionsOf(item)) found << item;
  }
  return found;
}

QQuickItem* ScreenDriver::pressable(const QString& name) const {
  const QList<QQuickItem*> found = controls(name);
  // Searched from the back, since later items are drawn above earlier ones. Disabled ones are
  // skipped, so an enabled control further down can be chosen instead.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    if ((*it)->isEnabled()) return *it;
  }
  return nullptr;
}

bool ScreenDriver::press(const QString& name) const { return press(pressable(name)); }

// True means that an action was invoked, not that it had an effect, as doAction() returns nothing.
// It doesn't check whether the control is shown or enabled; pressable() does that for the overload
// taking a name.
bool ScreenDriver::press(QQuickItem* control) {
  QAccessibleActionInterface* actions = actionsOf(control);
  if (!actions) return false;
  const QStringList names = actions->actionNames();
  if (names.isEmpty()) return false;
  const QString press = QAccessibleActionInterface::pressAction();
  actions->doAction(names.contains(press) ? press : names.first());
  return true;
}

bool ScreenDriver::pressWhenShown(const QString& name, int timeoutMs) const {
  // qWaitFor() keeps events running while it polls, so popups can open meanwhile.
  if (!QTest::qWaitFor([&] { return pressable(name) != nullptr; }, timeoutMs)) {
    qWarning().noquote() << "not shown:" << name << "; shown:" << controlNames().join(QStringLiteral(" | "));
    return false;
  }
  // Looks the control up again instead of keeping a pointer from the wait, during which items may
  // be replaced.
  return press(name);
}

QStringList ScreenDriver::controlNames() const {
  QStringList names;
  for (QQuickItem* item : shownItems()) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
    if (item->isEnabled() && accessible && accessible->actionInterface()) names << accessible->text(QAccessible::Name);
  }
  return names;
}

QList<QQuickItem*> ScreenDriver::textItems() const {
  QList<QQuickItem*> found;
  for (QQuickItem* item : shownItems()) {
    // Matched by class name because QQuickText is private to Qt Quick; inherits() also accepts
    // types derived from it in QML.
    if (item->inherits("QQuickText")) found << item;
  }
  return found;
}

QStringList ScreenDriver::texts() const {
  QStringList found;
  // Read as a property for the same reason: the class has no public header.
  for (QQuickItem* item : textItems()) found << item->property("text").toString();
  return found;
}

bool ScreenDriver::showsText(const QString& text) const { return texts().contains(text); }

QList<QQuickItem*> ScreenDriver::objects(const QString& objectName) const {
  QList<QQuickItem*> found;
  for (QQuickItem* item : shownItems()) {
    if (item->objectName() == objectName) found << item;
  }
  return found;
}

QQuickItem* ScreenDriver::object(const QString& objectName) const {
  const QList<QQuickItem*> found = objects(objectName);
  // The last match is the one latest in the walk, the same preference for the topmost that
  // pressable() has.
  return found.isEmpty() ? nullptr : found.last();
}

void ScreenDriver::settle() const {
  // The spy is connected before the update is requested, so the frame can't slip by unseen. After
  // 2 seconds without one the wait simply ends, and callers carry on.
  QSignalSpy frames(&window_, &QQuickWindow::frameSwapped);
  window_.update();
  frames.wait(2000);
}

bool ScreenDriver::click(QQuickItem* item) const {
  if (!item) return false;
  settle();
  // Computed after settle(), when layout has given the item its final place and size.
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(&window_, Qt::LeftButton, {}, centre.toPoint());
  return true;
}

bool ScreenDriver::type(QQuickItem* field, const QString& text) const {
  if (!field) return false;
  field->forceActiveFocus();
  if (!QTest::qWaitFor([field] { return field->hasActiveFocus(); })) {
    qWarning() << "the field took no focus:" << field;
    return false;
  }
  // Select and delete first, so the typed keys replace the old text instead of being added to it.
  QMetaObject::invokeMethod(field, "selectAll");
  QTest::keyClick(&window_, Qt::Key_Delete);
  // Each character goes through Latin-1, so only text within that range can be typed.
  for (const QChar c : text) QTest::keyClick(&window_, c.toLatin1());
  // The field is read back because a validator, length limit or handler may have altered the
  // input; a mismatch is logged and returned as false.
  const QString held = field->property("text").toString();
  if (held != text) qWarning().noquote() << "typed" << text << "but the field holds" << held;
  return held == text;
}

}  // namespace pelmora::test
