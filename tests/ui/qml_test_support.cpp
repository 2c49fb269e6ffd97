/*
 * Prepares a headless Qt Quick environment for tests, builds and shows the application's root
 * window in it, and measures what that window draws. prepareQmlEnvironment() has to run before the
 * application object exists, and the engine needs the import path before a window is created from
 * it. createRootWindow() and showInstantly() both set the theme's duration scale to zero, so
 * checks don't have to wait for animations. The remaining helpers walk either the accessibility
 * tree or the item tree of a finished window.
 */
#include "qml_test_support.h"

#include "ui/common/theme.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

// References the statically linked QML plugin; without this the linker may leave it out and the
// module's types would be unknown to the engine.
Q_IMPORT_QML_PLUGIN(Pelmora_UiPlugin)

namespace pelmora::test {

void prepareQmlEnvironment() {
  // Set only when empty, so a platform or renderer chosen in the environment still wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  // Static, so the folder lasts until the process exits rather than vanishing when this function
  // returns.
  static QTemporaryDir runtimeDir;
  if (!runtimeDir.isValid()) qFatal("no temporary folder");
  // XDG_RUNTIME_DIR must be accessible to its owner alone, or Qt complains about its permissions.
  QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
}

void addModuleImportPath(QQmlEngine& engine) { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

namespace {

bool needsName(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::EditableText:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
      return true;
    default:
      return false;
  }
}

// Walks depth first and appends to `out`. A null or invalid node ends its branch, while a named or
// non-interactive one is still searched for nameless descendants. A name of blanks counts as none.
void collectNameless(QAccessibleInterface* node, QStringList& out) {
  if (!node || !node->isValid()) return;
  if (needsName(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty()) {
    const QObject* object = node->object();
    const QString what = !object ? QStringLiteral("?")
                         : object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                                          : object->objectName();
    // The role is printed as its number: a button, role 43, with object name "send" gives "43
    // send".
    out << QStringLiteral("%1 %2").arg(int(node->role())).arg(what);
  }
  for (int i = 0; i < node->childCount(); ++i) collectNameless(node->child(i), out);
}

}  // namespace

std::unique_ptr<QQuickWindow> createRootWindow(QQmlEngine& engine, const QVariantMap& properties) {
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Pelmora/Ui/AppRoot.qml")));
  std::unique_ptr<QObject> root(component.createWithInitialProperties(properties));
  if (!root) qWarning("%s", qPrintable(component.errorString()));
  // For a moment two pointers own the same object. If the cast fails, `root` still deletes it on
  // return; if it succeeds, `root` must let go, or the window would be deleted twice.
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(root.get()));
  if (!window) return nullptr;
  root.release();
  themeOf(*window).setDurationScale(0);
  return window;
}

Theme& themeOf(QQuickWindow& window) {
  // Requires a window created by an engine that has Pelmora.Ui 1.0 registered, since the result is
  // dereferenced directly.
  return *qmlEngine(&window)->singletonInstance<Theme*>(qmlTypeId("Pelmora.Ui", 1, 0, "Theme"));
}

bool showInstantly(QQuickWindow& window, QSize size) {
  themeOf(window).setDurationScale(0);
  window.resize(size);
  window.show();
  return QTest::qWaitForWindowExposed(&window);
}

std::unique_ptr<QQuickWindow> showRootWindow(QQmlEngine& engine, const QVariantMap& properties, QSize size) {
  std::unique_ptr<QQuickWindow> window = createRootWindow(engine, properties);
  // A window that was built but not exposed is destroyed on this return, so the caller gets either
  // a shown window or null.
  if (!window || !showInstantly(*window, size)) return nullptr;
  return window;
}

QStringList namelessControls(QQuickWindow& window) {
  QStringList out;
  collectNameless(QAccessible::queryAccessibleInterface(&window), out);
  return out;
}

QList<QQuickItem*> itemTree(QQuickItem* root) {
  QList<QQuickItem*> items{root};
  for (QQuickItem* child : root->childItems()) items << itemTree(child);
  return items;
}

bool shownInWindow(QQuickItem* item) {
  // opacity() gives the item's own value, not the product with its parents', so every ancestor has
  // to be checked.
  for (QQuickItem* at = item; at; at = at->parentItem()) {
    if (!at->isVisible() || at->opacity() <= 0) return false;
  }
  return true;
}

QRect sceneRectOf(QQuickItem* item) {
  // Rounds outward to whole pixels, so partly covered edge pixels count as inside: a 10 wide item
  // at x 0.4 spans 0.4 to 10.4 and gives x 0, width 11.
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

QList<QQuickItem*> peerTextBoxes(QQuickItem* root) {
  QList<QQuickItem*> boxes;
  for (QQuickItem* item : itemTree(root)) {
    if (item->objectName() == QLatin1String("peerTextBox") && shownInWindow(item)) boxes << item;
  }
  return boxes;
}

// Grabs the window with and without the item and counts the differing pixels outside the box.
// Anything else that changes between the two grabs is counted too, so the scene should be at rest.
int pixelsDrawnOutside(QQuickWindow& window, QQuickItem* item, std::optional<QRect> allowed) {
  const QImage drawn = window.grabWindow();
  const qreal opacity = item->opacity();
  // Opacity rather than visibility, because hiding the item could make a layout move its
  // neighbours and change pixels it never drew.
  item->setOpacity(0);
  const QImage left = window.grabWindow();
  item->setOpacity(opacity);
  if (drawn.isNull() || drawn.size() != left.size()) return -1;
  const QRect inside = allowed.value_or(sceneRectOf(item));
  int outside = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      if (!inside.contains(x, y) && drawn.pixel(x, y) != left.pixel(x, y)) ++outside;
    }
  }
  return outside;
}

}  // namespace pelmora::test
