// The send tab and its card of chosen files as they are drawn: offscreen, over the send
// tab's model on a temporary store, in either reading direction.

#include "../qml_test_support.h"
#include "../screen_driver.h"
#include "send_fixture.h"
#include "ui/common/theme.h"
#include "ui/send/selected_files_model.h"
#include "ui/send/send_tab_model.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QtTest>

#include <memory>

using namespace pelmora;

namespace {

bool madeFrom(const QObject* object, const char* file) {
  return QString::fromLatin1(object->metaObject()->className())
      .startsWith(QLatin1String(file) + QStringLiteral("_QMLTYPE"));
}

QList<QQuickItem*> shownMadeFrom(QQuickWindow& window, const char* file) {
  QList<QQuickItem*> found;
  for (QQuickItem* item : test::itemTree(window.contentItem())) {
    if (test::shownInWindow(item) && madeFrom(item, file)) found << item;
  }
  return found;
}

QQuickItem* shownText(QQuickWindow& window, const QString& text) {
  for (QQuickItem* item : test::itemTree(window.contentItem())) {
    if (item->inherits("QQuickText") && test::shownInWindow(item) && item->property("text").toString() == text) {
      return item;
    }
  }
  return nullptr;
}

// The scene rectangle an item covers.
QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

}  // namespace

class TestSendViews : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    test::addModuleImportPath(engine_);
    QAccessible::setActive(true);
    // The module's types, the theme among them, exist once something imports it.
    QQmlComponent component(&engine_);
    component.setData("import QtQuick\nimport Pelmora.Ui\nItem {}", QUrl(QStringLiteral("import.qml")));
    std::unique_ptr<QObject> item(component.create());
    QVERIFY2(item && theme(), qPrintable(component.errorString()));
  }

  void init() {
    send_ = std::make_unique<test::SendTabFixture>();
    theme()->setDurationScale(0);
  }

  void cleanup() {
    window_.reset();
    send_.reset();
  }

  // Each row says the file's size and, for a file in a folder, the folder's name.
  void expandedRowsShowTheSizeAndTheFolder() {
    send_->settings.setUploadGridView(false);
    files()->setExpanded(true);
    QQuickWindow& window = show(false);
    const QString subtitle = files()->data(files()->index(0), SelectedFilesModel::SubtitleRole).toString();
    QVERIFY(subtitle.contains(QStringLiteral(" • ")));
    QTRY_VERIFY(shownText(window, subtitle));
  }

  // A long name takes two lines and ends in an ellipsis, and stays inside its row.
  void longNamesStopAtTwoLines() {
    CrossFile file;
    file.name = QString(300, QLatin1Char('n')).replace(7, 1, QLatin1Char(' ')) + QStringLiteral(".txt");
    file.fileType = FileType::text;
    file.size = 10;
    file.path = QStringLiteral("/home/ada/long.txt");
    send_->files.setState({file});
    send_->settings.setUploadGridView(false);
    files()->setExpanded(true);
    QQuickWindow& window = show(false);
    QQuickItem* title = nullptr;
    QTRY_VERIFY((title = shownText(window, file.name)));
    QCOMPARE(title->property("lineCount").toInt(), 2);
    QVERIFY(title->property("truncated").toBool());
    const QList<QQuickItem*> rows = shownMadeFrom(window, "ListTile");
    QCOMPARE(rows.size(), 1);
    QVERIFY(sceneRect(rows.front()).contains(sceneRect(title)));
  }

  // The empty add area is as tall as a collapsed card with files: the first file
  // moves nothing below it.
  void emptyCardIsAsTallAsACollapsedOne() {
    QQuickWindow& window = show(false);
    QQuickItem* view = window.contentItem()->childItems().value(0);
    const qreal withFiles = view->implicitHeight();
    send_->files.setState({});
    QTRY_COMPARE(files()->rowCount(), 0);
    QCOMPARE(view->implicitHeight(), withFiles);
  }

  // The card's shadow reaches beyond it, so nothing that clips may hold it.
  void shadowIsNotClippedAway() {
    QQuickWindow& window = show(false);
    QQuickItem* shadow = nullptr;
    for (QQuickItem* item : test::itemTree(window.contentItem())) {
      // The card's own, not those of the thumbnails in it.
      if (item->inherits("pelmora::ElevationShadow") && test::shownInWindow(item) &&
          item->property("elevation").toReal() == 4) {
        shadow = item;
      }
    }
    QVERIFY(shadow);
    for (QQuickItem* holder = shadow->parentItem(); holder; holder = holder->parentItem()) {
      if (holder->clip()) QVERIFY(sceneRect(holder).contains(sceneRect(shadow)));
    }
  }

  // The expand icon names what a tap does.
  void expandIconTellsWhatATapDoes_data() {
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<QString>("tip");
    QTest::newRow("collapsed") << false << QStringLiteral("Show more");
    QTest::newRow("expanded") << true << QStringLiteral("Show less");
  }
  void expandIconTellsWhatATapDoes() {
    QFETCH(bool, expanded);
    QFETCH(QString, tip);
    files()->setExpanded(expanded);
    QQuickWindow& window = show(false);
    const QList<QQuickItem*> headers = shownMadeFrom(window, "SelectedFilesHeader");
    QCOMPARE(headers.size(), 1);
    QStringList tips;
    for (QObject* object : headers.front()->findChildren<QObject*>()) {
      if (object->inherits("QQuickToolTip") && madeFrom(object->parent(), "GlyphLabel")) {
        tips << object->property("text").toString();
      }
    }
    QCOMPARE(tips, QStringList{tip});
  }

  // While the grid is shown, the switch offers the list: its glyph is the one turned
  // round for right-to-left; the grid glyph never is.
  void onlyTheListGlyphTurnsRound_data() {
    QTest::addColumn<bool>("gridView");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("turned");
    QTest::newRow("list, left to right") << false << false << QStringLiteral("Grid view") << false;
    QTest::newRow("list, right to left") << false << true << QStringLiteral("Grid view") << false;
    QTest::newRow("grid, left to right") << true << false << QStringLiteral("List view") << false;
    QTest::newRow("grid, right to left") << true << true << QStringLiteral("List view") << true;
  }
  void onlyTheListGlyphTurnsRound() {
    QFETCH(bool, gridView);
    QFETCH(bool, rightToLeft);
    QFETCH(QString, name);
    QFETCH(bool, turned);
    send_->settings.setUploadGridView(gridView);
    files()->setExpanded(true);
    QQuickWindow& window = show(rightToLeft);
    const QList<QQuickItem*> buttons = test::ScreenDriver(window).named(name, QAccessible::Button);
    QCOMPARE(buttons.size(), 1);
    auto* glyph = buttons.front()->property("contentItem").value<QQuickItem*>();
    QVERIFY(glyph);
    const bool drawnTurned = glyph->mapToScene(QPointF(0, 0)).x() > glyph->mapToScene(QPointF(glyph->width(), 0)).x();
    QCOMPARE(drawnTurned, turned);
  }

  // Switching between list and grid fades one out as the other comes in.
  void listAndGridCrossFade() {
    // Slowed down, so that a loaded machine still sees the fade half way.
    theme()->setDurationScale(10);
    send_->settings.setUploadGridView(false);
    files()->setExpanded(true);
    QQuickWindow& window = show(false);
    QQuickItem* list = shownMadeFrom(window, "UploadFileList").value(0);
    QVERIFY(list);
    QTRY_COMPARE(list->opacity(), 1.0);
    send_->settings.setUploadGridView(true);
    QTRY_VERIFY(!shownMadeFrom(window, "UploadFileGrid").isEmpty());
    // Both on screen for a moment, the list on its way out.
    QVERIFY(list->isVisible());
    QVERIFY(list->opacity() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!list->isVisible(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(shownMadeFrom(window, "UploadFileGrid").front()->opacity(), 1.0, 10000);
  }

  // The placeholder card stands while a scan runs or while no device is shown.
  void placeholderShowsWhileScanningOrWithoutDevices_data() {
    QTest::addColumn<bool>("withDevice");
    QTest::addColumn<bool>("scanning");
    QTest::addColumn<bool>("placeholder");
    QTest::newRow("no device") << false << false << true;
    QTest::newRow("no device, scanning") << false << true << true;
    QTest::newRow("a device, scanning") << true << true << true;
    QTest::newRow("a device") << true << false << false;
  }
  void placeholderShowsWhileScanningOrWithoutDevices() {
    QFETCH(bool, withDevice);
    QFETCH(bool, scanning);
    QFETCH(bool, placeholder);
    NearbyDevicesState state = send_->nearby.state();
    state.scanningNow = scanning;
    if (!withDevice) state.devices = {};
    send_->nearby.setState(state);
    QQuickWindow& window = showElement(QByteArrayLiteral("SendTab { anchors.fill: parent; model: window.tab"), false);
    QTRY_COMPARE(shownMadeFrom(window, "DeviceTile").size(), withDevice ? 1 : 0);
    QTRY_COMPARE(shownMadeFrom(window, "DevicePlaceholderCard").size(), placeholder ? 1 : 0);
  }

  // Closing the hidden section fades its devices out with it, not at once.
  void hiddenDevicesFadeOutWithTheirSection() {
    send_->settings.setHideUnpaired(true);
    // Durations are read as the views are made.
    theme()->setDurationScale(1);
    QQuickWindow& window = showElement(QByteArrayLiteral("SendTab { anchors.fill: parent; model: window.tab"), false);
    QCOMPARE(shownMadeFrom(window, "DeviceTile").size(), 0);
    // The section's toggle comes after the card's own "Show more".
    const test::ScreenDriver driver(window);
    QVERIFY(driver.press(QStringLiteral("Show more")));
    QTRY_COMPARE(shownMadeFrom(window, "DeviceTile").size(), 1);
    QTRY_COMPARE(shownMadeFrom(window, "DeviceTile").front()->parentItem()->opacity(), 1.0);
    QVERIFY(driver.press(QStringLiteral("Show less")));
    QVERIFY(!send_->model->showHiddenDevices());
    QCOMPARE(shownMadeFrom(window, "DeviceTile").size(), 1);
    QTRY_COMPARE(shownMadeFrom(window, "DeviceTile").size(), 0);
  }

 private:
  SelectedFilesModel* files() { return send_->model->selectedFiles(); }
  Theme* theme() { return engine_.singletonInstance<Theme*>(qmlTypeId("Pelmora.Ui", 1, 0, "Theme")); }

  QQuickWindow& show(bool rightToLeft) {
    return showElement(QByteArrayLiteral("SelectedFilesView { width: parent.width; model: window.files"), rightToLeft);
  }

  // The element (its type and properties, without the closing brace) in a window that
  // holds the send tab's models as `files` and `tab`.
  QQuickWindow& showElement(const QByteArray& element, bool rightToLeft) {
    QQmlComponent component(&engine_);
    component.setData(QByteArray("import QtQuick\nimport Pelmora.Ui\nWindow {\n id: window\n width: 600; height: 700;"
                                 " visible: true\n required property SelectedFilesModel files\n"
                                 " required property SendTabModel tab\n ") +
                          element + "; LayoutMirroring.childrenInherit: true; LayoutMirroring.enabled: " +
                          (rightToLeft ? "true" : "false") + " }\n}",
                      QUrl(QStringLiteral("case.qml")));
    QObject* object = component.createWithInitialProperties(
        {{QStringLiteral("files"), QVariant::fromValue(files())}, {QStringLiteral("tab"), QVariant::fromValue(send_->model.get())}});
    if (!object) qFatal("%s", qPrintable(component.errorString()));
    window_.reset(qobject_cast<QQuickWindow*>(object));
    if (!QTest::qWaitForWindowExposed(window_.get())) qWarning("the window was not shown");
    return *window_;
  }

  QQmlEngine engine_;
  std::unique_ptr<test::SendTabFixture> send_;
  std::unique_ptr<QQuickWindow> window_;
};

PELMORA_QML_TEST_MAIN(TestSendViews)
#include "tst_send_views.moc"
