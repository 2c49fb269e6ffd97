#pragma once

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QQuickItem;
class QQuickWindow;

namespace pelmora::test {

// Finds, presses and reads a window's screens as a person with a screen reader does:
// controls go by accessible name (and role), among the items a person sees (visible
// and not transparent, up to the window), in drawing order, so the routes and popups
// above a page come last and a press takes the topmost. Needs QAccessible::setActive.
class ScreenDriver {
 public:
  explicit ScreenDriver(QQuickWindow& window) : window_(window) {}

  // Every shown item, in drawing order.
  QList<QQuickItem*> shownItems() const;
  // Shown items of that accessible name, of that role when one is given.
  QList<QQuickItem*> named(const QString& name, std::optional<QAccessible::Role> role = std::nullopt) const;
  // Those that offer an action: buttons, tabs, rows, switches, menu items.
  QList<QQuickItem*> controls(const QString& name) const;
  // The topmost enabled control of that name, which a press reaches; null when none.
  QQuickItem* pressable(const QString& name) const;
  // Runs that control's action as the accessibility bus would: its press, else its
  // first (a switch's toggle); false when none is shown.
  bool press(const QString& name) const;
  static bool press(QQuickItem* control);
  // Waits for the control (popups open a frame later), then presses it once; when it
  // does not come, warns with the names that were shown.
  bool pressWhenShown(const QString& name, int timeoutMs = 5000) const;
  // The names of the shown, enabled controls: what a failed press could have found.
  QStringList controlNames() const;

  // The shown text items, and their texts, in drawing order.
  QList<QQuickItem*> textItems() const;
  QStringList texts() const;
  bool showsText(const QString& text) const;

  // Shown items of that object name, for what has no accessible name of its own (a
  // field's holder, a painted item); the last of them, or null.
  QList<QQuickItem*> objects(const QString& objectName) const;
  QQuickItem* object(const QString& objectName) const;

  // Waits for the next frame: items are laid out when one is drawn, and a tap before
  // it would miss a view just made.
  void settle() const;
  // A mouse click at the item's centre, once a frame is drawn; false without an item.
  bool click(QQuickItem* item) const;
  // Gives the field the focus and types `text` over what it holds, key by key; whether
  // the field then holds it.
  bool type(QQuickItem* field, const QString& text) const;

 private:
  QQuickWindow& window_;
};

}  // namespace pelmora::test
