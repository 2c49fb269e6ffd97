/*
 * Drives the shared QML elements from outside, as a user or a screen reader would. A test builds a
 * window from a piece of QML source, takes the element under test as the content's first child,
 * acts on it by mouse or through the accessibility tree, then reads its signals and properties.
 * The windows share one engine, which needs the module's import path before the first is built.
 * Tests of direction build the same element mirrored and unmirrored and compare where things land.
 */
#include "../qml_test_support.h"
#include "ui/common/theme.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace pelmora;

namespace {

// Each case builds one element in a window of its own: `element` is its id.
std::unique_ptr<QQuickWindow> windowWith(QQmlEngine& engine, const QByteArray& element) {
  // The component may go at the end of this function, as the created window does not depend on it.
  // The engine must outlive the window.
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Pelmora.Ui\nWindow {\n width: 480; height: 320; visible: true\n" + element +
                        "\n}",
                    QUrl(QStringLiteral("case.qml")));
  // A mistake in the QML source gives no object: the error is printed and the result is null, so
  // callers check the window before they use it.
  std::unique_ptr<QObject> object(component.create());
  if (!object) qWarning().noquote() << component.errorString();
  // Ownership passes to the caller, and the element is deleted with the window.
  return std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow*>(object.release()));
}

// The element (its type and properties, without the closing brace) laid out in one
// direction, its children following it.
std::unique_ptr<QQuickWindow> windowInDirection(QQmlEngine& engine, const QByteArray& element, bool mirrored) {
  // The leading semicolon ends the caller's last property, and the brace closes the element the
  // caller left open. childrenInherit carries the direction down to the nested items.
  return windowWith(engine, element + "; LayoutMirroring.childrenInherit: true; LayoutMirroring.enabled: " +
                                (mirrored ? "true" : "false") + " }");
}

// Null if the window has no content, since value(0) falls back to a default.
QQuickItem* element(QQuickWindow& window) { return window.contentItem()->childItems().value(0); }

// Searches depth first and returns the first match, or null. In the sheet titled "Restart Server"
// whose button has the same label, asking for actions is what selects the button.
QAccessibleInterface* findByName(QAccessibleInterface* node, const QString& name) {
  if (!node || !node->isValid()) return nullptr;
  // A control, not a title read out under the same name.
  if (node->text(QAccessible::Name) == name && node->actionInterface() &&
      !node->actionInterface()->actionNames().isEmpty()) {
    return node;
  }
  for (int i = 0; i < node->childCount(); ++i) {
    if (QAccessibleInterface* found = findByName(node->child(i), name)) return found;
  }
  return nullptr;
}

// Presses a control as a screen reader does.
bool press(QQuickWindow& window, const QString& name) {
  // Starts from the window's own node, so a control is found at any depth.
  QAccessibleInterface* control = findByName(QAccessible::queryAccessibleInterface(&window), name);
  if (!control) return false;
  // findByName returns only nodes with at least one action, so the fallback to the first action
  // has something to take. It serves controls that offer no press, such as one that offers only a
  // toggle.
  const QStringList actions = control->actionInterface()->actionNames();
  control->actionInterface()->doAction(actions.contains(QAccessibleActionInterface::pressAction())
                                           ? QAccessibleActionInterface::pressAction()
                                           : actions.value(0));
  // True means that the action was sent, not that the control responded; callers look at the
  // signal for that.
  return true;
}

// An undefined value from QML can arrive as an invalid QVariant or as a QJSValue holding
// undefined, and both count as no answer. The value false is an answer and does not count.
bool isNoResult(const QVariant& value) {
  return !value.isValid() || (value.metaType() == QMetaType::fromType<QJSValue>() && value.value<QJSValue>().isUndefined());
}

}  // namespace

class TestSharedElements : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    test::addModuleImportPath(engine_);
    // Controls are found and pressed through the accessibility tree, so it is switched on before
    // any window exists.
    QAccessible::setActive(true);
  }

  void confirmSheetAnswersTrueOrNothing() {
    const auto window = windowWith(engine_, R"(ConfirmDialog { anchors.fill: parent; title: "Restart Server";
                                              confirmLabel: "Restart Server"; danger: true })");
    QVERIFY(window && QTest::qWaitForWindowExposed(window.get()));
    // The signal is declared in QML and has no C++ member to point to, hence the string form; its
    // untyped argument shows up as QVariant.
    QSignalSpy closed(element(*window), SIGNAL(closeRequested(QVariant)));
    // Beside the panel, which sits at the bottom.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(closed.size(), 1);
    QVERIFY(isNoResult(closed.at(0).at(0)));
    // The sheet only asks to be closed. Nothing here obeys the first request, so the same sheet is
    // still open for the second answer.
    QVERIFY(press(*window, QStringLiteral("Restart Server")));
    QCOMPARE(closed.size(), 2);
    QCOMPARE(closed.at(1).at(0), QVariant(true));
  }

  // A click on the panel must not fall through to the area around it, where a click asks to close.
  // The point (240, 230) is at half the window's width.
  void tapOnThePanelKeepsTheSheet() {
    const auto window = windowWith(engine_, R"(ConfirmDialog { anchors.fill: parent; title: "Restart Server";
                                              message: "The server will stop."; confirmLabel: "Restart" })");
    QVERIFY(window && QTest::qWaitForWindowExposed(window.get()));
    QSignalSpy closed(element(*window), SIGNAL(closeRequested(QVariant)));
    // The header, just above the bottom button.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(240, 320 - 90));
    QCOMPARE(closed.size(), 0);
  }

  // Cancel answers false, while a click beside the panel gives no answer, so an owner can tell a
  // refusal from a dismissal. All three are tried in one window, and the spy keeps them in order.
  void promptAnswersFalseTrueOrNothing() {
    const auto window = windowWith(engine_, R"(ConfirmPromptDialog { anchors.fill: parent; title: "Unpair";
                                              message: "Pair again later." })");
    QVERIFY(window && QTest::qWaitForWindowExposed(window.get()));
    QSignalSpy closed(element(*window), SIGNAL(closeRequested(QVariant)));
    QVERIFY(press(*window, QStringLiteral("Cancel")));
    QVERIFY(press(*window, QStringLiteral("Confirm")));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(closed.size(), 3);
    QCOMPARE(closed.at(0).at(0), QVariant(false));
    QCOMPARE(closed.at(1).at(0), QVariant(true));
    QVERIFY(isNoResult(closed.at(2).at(0)));
  }

  // Row and switch ask for the other value; the switch keeps showing the owner's.
  void switchTileAsksForTheOtherValue() {
    const auto window = windowWith(engine_, R"(SettingsSwitchTile { width: 400; text: "Autostart"; value: true })");
    QVERIFY(window && QTest::qWaitForWindowExposed(window.get()));
    QQuickItem* tile = element(*window);
    QSignalSpy asked(tile, SIGNAL(changeRequested(bool)));
    // Near the row's start, so the click lands on the row and not on the switch. The tile sits at
    // the window's origin, so its own height gives the window's y.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(40, int(tile->height() / 2)));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toBool(), false);

    QQuickItem* switchItem = nullptr;
    // The engine appends a suffix to the class name of a type written in QML, so only the
    // beginning can be compared.
    for (QQuickItem* item : tile->findChildren<QQuickItem*>()) {
      if (QByteArray(item->metaObject()->className()).startsWith("AppSwitch")) switchItem = item;
    }
    QVERIFY(switchItem);
    // Mouse events take window coordinates, so the centre is mapped out of the switch's own.
    const QPointF centre = switchItem->mapToScene(QPointF(switchItem->width() / 2, switchItem->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    QCOMPARE(asked.size(), 2);
    // False again, because nobody acted on the first request and the value is still true.
    QCOMPARE(asked.at(1).at(0).toBool(), false);
    QCOMPARE(switchItem->property("checked").toBool(), true);
    // The owner's change must still reach the switch after the click. Had the click written to
    // checked itself, it could have cut the switch off from the value, leaving it at true.
    tile->setProperty("value", false);
    QCOMPARE(switchItem->property("checked").toBool(), false);
  }

  void badgeShowsFrom1And99PlusFrom100_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    // An empty text also stands for a hidden badge in the test below.
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("some") << 7 << QStringLiteral("7");
    QTest::newRow("many") << 150 << QStringLiteral("99+");
  }

  void badgeShowsFrom1And99PlusFrom100() {
    QFETCH(int, count);
    QFETCH(QString, text);
    const auto window = windowWith(engine_, QByteArray("UnreadBadgeIcon { x: 40; y: 40; count: ") +
                                                QByteArray::number(count) + " }");
    QVERIFY(window && QTest::qWaitForWindowExposed(window.get()));
    QQuickItem* icon = element(*window);
    QCOMPARE(icon->property("badgeText").toString(), text);
    auto* badge = icon->findChild<QQuickItem*>(QStringLiteral("badge"));
    // The item must be there even at count 0; only its visibility changes.
    QVERIFY(badge);
    QTRY_COMPARE(badge->isVisible(), !text.isEmpty());
  }

  // Two notices, each in its own window: one must report its action button, the other its close
  // button.
  void noticeWithActionHasNoCloseButton() {
    const auto window = windowWith(engine_, R"(AppSnackBar { width: 480; text: "No files selected";
                                              actionLabel: "Add files" })");
    QVERIFY(window && QTest::qWaitForWindowExposed(window.get()));
    QSignalSpy action(element(*window), SIGNAL(actionTriggered()));
    QVERIFY(press(*window, QStringLiteral("Add files")));
    QCOMPARE(action.size(), 1);
    const auto closable = windowWith(engine_, R"(AppSnackBar { width: 480; text: "Error"; showCloseIcon: true })");
    QVERIFY(closable && QTest::qWaitForWindowExposed(closable.get()));
    QSignalSpy closed(element(*closable), SIGNAL(closeClicked()));
    // "Close" does not appear in the source above, so the press also shows that the element names
    // its close button for screen readers.
    QVERIFY(press(*closable, QStringLiteral("Close")));
    QCOMPARE(closed.size(), 1);
  }

  void hintOpensOnTap() {
    const auto window = windowWith(engine_, R"(SettingsHintText { x: 20; y: 20; text: "Other devices use this port." })");
    QVERIFY(window && QTest::qWaitForWindowExposed(window.get()));
    QQuickItem* hint = element(*window);
    QObject* tip = nullptr;
    // A tool tip is a popup and not an item, so the search goes over all QObject children.
    // inherits also accepts types derived from the tool tip.
    for (QObject* child : hint->findChildren<QObject*>()) {
      if (child->inherits("QQuickToolTip")) tip = child;
    }
    QVERIFY(tip);
    QCOMPARE(tip->property("visible").toBool(), false);
    QVERIFY(press(*window, QStringLiteral("Other devices use this port.")));
    // Opening may take a few turns of the event loop, so this waits.
    QTRY_COMPARE(tip->property("visible").toBool(), true);
    // 30 below the glyph.
    QCOMPARE(tip->property("y").toReal(), hint->height() + 30);
  }

  // Views read the layout arithmetic through the helpers singleton.
  // A card's byte count starts with a Latin unit, yet reads in the window's direction:
  // in Arabic the transferred size stays on the right, before the total.
  void cardByteCountReadsInTheWindowsDirection_data() {
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("english") << QStringLiteral("1.8 MB of 4.8 MB") << false;
    // The first letter with a direction is the Latin M of "MB", so left to itself this text would
    // be laid out left-to-right.
    QTest::newRow("arabic") << QStringLiteral("1.8 MB \u0645\u0646 4.8 MB") << true;
  }

  void cardByteCountReadsInTheWindowsDirection() {
    QFETCH(QString, bytes);
    QFETCH(bool, mirrored);
    auto window = windowInDirection(
        engine_, QByteArrayLiteral("TransferProgressView { width: 400; name: \"B\"; transferring: true"), mirrored);
    QVERIFY(window);
    element(*window)->setProperty("bytesText", bytes);
    QQuickItem* label = nullptr;
    // Matched by its ending, as the label may put something in front of the byte count.
    for (QQuickItem* item : test::itemTree(element(*window))) {
      if (item->inherits("QQuickText") && item->property("text").toString().endsWith(bytes)) label = item;
    }
    QVERIFY(label);
    const QString shown = label->property("text").toString();
    // isRightToLeft goes by the first character with a strong direction. For the Arabic row it can
    // be true only if the label puts a right-to-left character before the count; the next check
    // makes sure that the count itself is unchanged.
    QCOMPARE(shown.isRightToLeft(), mirrored);
    QCOMPARE(shown.right(bytes.size()), bytes);
  }

  // The progress block keeps its gap at the card's end: a right-to-left card shows the
  // bar where a left-to-right one shows it, mirrored.
  void cardProgressBarMirrorsWithTheLayout() {
    // Gives the bar's left and right edges in window coordinates, or -1 for both if the window or
    // the bar is missing. The first check below rejects that for the left-to-right card.
    const auto barSpan = [this](bool mirrored) -> std::pair<qreal, qreal> {
      auto window = windowInDirection(
          engine_, QByteArrayLiteral("TransferProgressView { width: 400; name: \"B\"; transferring: true; fraction: 0.5"),
          mirrored);
      if (!window) return {-1, -1};
      for (QQuickItem* item : test::itemTree(element(*window))) {
        if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("TransferProgressBar"))) {
          // Mirroring moves items but does not flip the coordinate system, so the first value is
          // the left edge in both directions.
          return {item->mapToScene(QPointF(0, 0)).x(), item->mapToScene(QPointF(item->width(), 0)).x()};
        }
      }
      return {-1, -1};
    };
    const auto [ltrLeft, ltrRight] = barSpan(false);
    const auto [rtlLeft, rtlRight] = barSpan(true);
    QVERIFY(ltrLeft > 0 && ltrRight > ltrLeft);
    // The card is 400 wide and starts at 0, so an edge at x moves to 400 - x and left and right
    // change places. A bar from 100 to 380, say, would have to run from 20 to 300.
    QCOMPARE(rtlLeft, 400 - ltrRight);
    QCOMPARE(rtlRight, 400 - ltrLeft);
  }

  // The password prompt's eye button sits at the field's end and the typed text keeps
  // clear of it, in either direction.
  void passwordEyeButtonStaysBesideTheText_data() {
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("left to right") << false;
    QTest::newRow("right to left") << true;
  }

  void passwordEyeButtonStaysBesideTheText() {
    QFETCH(bool, mirrored);
    auto window =
        windowInDirection(engine_, QByteArrayLiteral("PasswordPromptDialog { width: 480; height: 320"), mirrored);
    QVERIFY(window);
    QQuickItem* field = nullptr;
    QQuickItem* eye = nullptr;
    for (QQuickItem* item : test::itemTree(element(*window))) {
      if (item->objectName() == QStringLiteral("passwordField")) field = item;
      if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("IconButton"))) eye = item;
    }
    QVERIFY(field && eye);
    // The paddings are named by side and not by direction, so these two are the left and right
    // limits of the text in either layout.
    const qreal textStart = field->property("leftPadding").toReal();
    const qreal textEnd = field->width() - field->property("rightPadding").toReal();
    // Mapped into the field's coordinates, so it can be compared with the text limits whatever the
    // button's parent is.
    const qreal eyeLeft = eye->mapToItem(field, QPointF(0, 0)).x();
    const qreal eyeRight = eyeLeft + eye->width();
    // The button at the end: the right in left-to-right, the left in right-to-left.
    QVERIFY(mirrored ? eyeRight < field->width() / 2 : eyeLeft > field->width() / 2);
    QVERIFY2(mirrored ? eyeRight <= textStart : eyeLeft >= textEnd,
             qPrintable(QStringLiteral("text %1..%2, button %3..%4").arg(textStart).arg(textEnd).arg(eyeLeft).arg(eyeRight)));
    // ...and the text starts as close to the start edge either way.
    QCOMPARE(mirrored ? field->width() - textEnd : textStart, qreal(16));
  }

  void viewsReadThePageSpacing() {
    // The helpers are called from QML, as views call them, and each result is kept in a property
    // that the test can read.
    const auto window = windowWith(engine_, R"(Item {
        readonly property var spacing: ViewHelpers.pageSpacing(1000, 0, 20)
        readonly property real spacingLeft: spacing.left
        readonly property real spacingRight: spacing.right
        readonly property real inset: spacing.insetLeft(-16, 16)
        readonly property string chip: ViewHelpers.truncateLongText("abcdefghijklmnopqrstuvwxyz0123456789") })");
    QVERIFY(window);
    QQuickItem* item = element(*window);
    QCOMPARE(item->property("spacingLeft").toReal(), 240.0);
    QCOMPARE(item->property("spacingRight").toReal(), 260.0);
    // The left spacing of 240 with the -16 applied.
    QCOMPARE(item->property("inset").toReal(), 224.0);
    // The 36 characters are cut to 29 and three dots follow, 32 in all.
    QCOMPARE(item->property("chip").toString(), QStringLiteral("abcdefghijklmnopqrstuvwxyz012..."));
  }

  // An item deep in the window reads the window's width, not its own, and the layout
  // turns wide at 700.
  void layoutBreakpointFollowsTheWindow() {
    const auto window = windowWith(engine_, R"(Item { width: 100; height: 100
        Item { objectName: "deep"; width: 10; height: 10
            readonly property real windowWidth: ResponsiveLayout.windowWidth
            readonly property bool narrow: ResponsiveLayout.narrow } })");
    QVERIFY(window);
    QQuickItem* deep = window->findChild<QQuickItem*>(QStringLiteral("deep"));
    QVERIFY(deep);
    // The width that windowWith gives the window, although the item is 10 wide and its parent 100.
    QCOMPARE(deep->property("windowWidth").toReal(), 480.0);
    QVERIFY(deep->property("narrow").toBool());
    window->setWidth(700);
    // A resize may reach the item only after events have been handled, so the test waits for the
    // new width before it reads narrow. 700 already counts as wide and 699 does not.
    QTRY_COMPARE(deep->property("windowWidth").toReal(), 700.0);
    QVERIFY(!deep->property("narrow").toBool());
    window->setWidth(699);
    QTRY_VERIFY(deep->property("narrow").toBool());
    // Moved out of its window it has no width to go by.
    deep->setParentItem(nullptr);
    // Only the visual parent is gone. The QObject parent still owns the item, so it can be read
    // here and is deleted with the window.
    QCOMPARE(deep->property("windowWidth").toReal(), 0.0);
  }

  // A piece of the backdrop placed in the window with its offset paints what the whole
  // area's backdrop paints there, so bars and rails join the page's gradient; without
  // the offset it would not. In either direction.
  void backdropTakesTheAreaFromItsFixture_data() {
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("left to right") << false;
    QTest::newRow("right to left") << true;
  }

  void backdropTakesTheAreaFromItsFixture() {
    QFETCH(bool, mirrored);
    // Draws one backdrop in a window of its own and returns the pixels, or a null image on
    // failure. The outer item fills the window and sets the direction, so the three pictures have
    // the same size and their coordinates line up.
    const auto drawn = [&](const QByteArray& backdrop) {
      const auto window = windowWith(engine_, QByteArray("Item { anchors.fill: parent; LayoutMirroring.childrenInherit: true;"
                                                         " LayoutMirroring.enabled: ") +
                                                  (mirrored ? "true" : "false") + "\n" + backdrop + "\n}");
      if (!window || !QTest::qWaitForWindowExposed(window.get())) return QImage();
      return window->grabWindow();
    };
    // The reference: a backdrop over the whole area of 480 by 320.
    const QImage whole = drawn(R"(GradientBackdrop { width: 480; height: 320; areaSize: "480x320"; offsetX: 0 })");
    const QImage piece =
        drawn(R"(GradientBackdrop { x: 260; width: 220; height: 320; areaSize: "480x320"; offsetX: 260 })");
    // The same place and size as the piece, but told that its area is only its own box, so its
    // gradient starts afresh there.
    const QImage unplaced =
        drawn(R"(GradientBackdrop { x: 260; width: 220; height: 320; areaSize: "220x320"; offsetX: 0 })");
    QVERIFY(!whole.isNull() && !piece.isNull() && !unplaced.isNull());
    // The largest difference of one colour channel over the piece's columns.
    const auto largestDifference = [&](const QImage& other) {
      // Samples every seventh row and fifth column. Columns 262 to 477 stay a little inside the
      // piece, which covers 260 to 479.
      int largest = 0;
      for (int y = 0; y < 320; y += 7) {
        for (int x = 262; x < 478; x += 5) {
          const QColor a = whole.pixelColor(x, y);
          const QColor b = other.pixelColor(x, y);
          largest = std::max({largest, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())});
        }
      }
      return largest;
    };
    QVERIFY2(largestDifference(piece) <= 2, qPrintable(QString::number(largestDifference(piece))));
    // Shows that the comparison can fail: if no gradient were drawn at all, the piece would still
    // match the whole, but so would this one.
    QVERIFY2(largestDifference(unplaced) > 2, qPrintable(QString::number(largestDifference(unplaced))));
  }

 private:
  // Shared by all tests, so the module's singletons and any state in them carry over from one to
  // the next. Windows are local to the tests and are gone before the engine is destroyed.
  QQmlEngine engine_;
};

PELMORA_QML_TEST_MAIN(TestSharedElements)
#include "tst_shared_elements.moc"
