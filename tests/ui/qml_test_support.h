#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class QQuickItem;

namespace pelmora {
class Theme;
}

namespace pelmora::test {

// Before the application object: the offscreen platform with the software renderer,
// and a private XDG_RUNTIME_DIR, or Qt's warning about it comes before any check.
void prepareQmlEnvironment();

// An engine that finds the Pelmora.Ui module compiled into the test.
void addModuleImportPath(QQmlEngine& engine);

// The program's root window over those properties, not yet shown, its animations
// instant; none (and the reason logged) when it cannot be built.
std::unique_ptr<QQuickWindow> createRootWindow(QQmlEngine& engine, const QVariantMap& properties);

// The theme singleton of the window's engine.
Theme& themeOf(QQuickWindow& window);
// Shows a loaded root window at that size with its animations instant; whether it was
// exposed.
bool showInstantly(QQuickWindow& window, QSize size);
// The root window over those properties, shown that way; null when it does not load or show.
std::unique_ptr<QQuickWindow> showRootWindow(QQmlEngine& engine, const QVariantMap& properties, QSize size);

// Interactive controls under the window that carry no accessible name, as
// "<role> <object name or class>"; needs QAccessible::setActive(true).
QStringList namelessControls(QQuickWindow& window);

// The item and every item under it in drawing order, parents before their children.
QList<QQuickItem*> itemTree(QQuickItem* root);
// Visible and not transparent, itself and every parent.
bool shownInWindow(QQuickItem* item);

// The item's box in the window's coordinates.
QRect sceneRectOf(QQuickItem* item);
// The shown boxes under `root` that peer texts are drawn in (PeerLabel's), in
// drawing order.
QList<QQuickItem*> peerTextBoxes(QQuickItem* root);
// The window's pixels outside `allowed` (by default the item's own box) that differ
// with the item drawn and not: none for an item that draws only there; -1 when the
// window gives no picture.
int pixelsDrawnOutside(QQuickWindow& window, QQuickItem* item, std::optional<QRect> allowed = std::nullopt);

}  // namespace pelmora::test

// QTEST_MAIN with the environment prepared first.
#define PELMORA_QML_TEST_MAIN(TestClass)          \
  int main(int argc, char** argv) {               \
    pelmora::test::prepareQmlEnvironment();       \
    QGuiApplication app(argc, argv);              \
    TestClass test;                               \
    return QTest::qExec(&test, argc, argv);       \
  }
