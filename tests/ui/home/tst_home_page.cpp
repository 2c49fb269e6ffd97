// The application root and the home page as the program shows them, offscreen: the
// two layouts, the keys, the drop region and the restart sheet, driven by accessible
// names as a screen reader (and the desktop tests) would.

#include "home_fixture.h"
#include "../qml_test_support.h"

#include "l10n/locale_settings.h"
#include "ui/common/theme.h"
#include "ui/home/drop_rules.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlComponent>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QtTest>

#include <memory>

using namespace pelmora;

namespace {


// Shown buttons with that accessible name, in drawing order (popups and routes last).
QList<QQuickItem*> shownNamed(QQuickWindow& window, const QString& name) {
  QList<QQuickItem*> items = test::itemTree(window.contentItem());
  QList<QQuickItem*> named;
  for (QQuickItem* item : items) {
    if (!item->isVisible()) continue;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
    if (accessible && accessible->role() == QAccessible::Button && accessible->text(QAccessible::Name) == name) {
      named << item;
    }
  }
  return named;
}

bool press(QQuickItem* item) {
  QAccessibleInterface* accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  if (!accessible || !accessible->actionInterface()) return false;
  accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

bool pressLast(QQuickWindow& window, const QString& name) {
  const QList<QQuickItem*> found = shownNamed(window, name);
  return !found.isEmpty() && press(found.last());
}

}  // namespace

class TestHomePage : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    test::addModuleImportPath(engine_);
    QAccessible::setActive(true);
  }

  void init() {
    setAppLocale(AppLocale::en);
    home_ = std::make_unique<test::HomeFixture>();
    window_ = test::createRootWindow(engine_, home_->rootProperties());
    QVERIFY(window_);
    QVERIFY(!window_->isVisible());
    window_->resize(1000, 700);
    window_->show();
    window_->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }

  void cleanup() {
    window_.reset();
    home_.reset();
  }

  void layoutFollowsTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("narrow");
    QTest::newRow("699") << 699 << true;
    QTest::newRow("700") << 700 << false;
  }

  // Narrow: app bar with menu and settings buttons, drawer, three destinations below.
  // Wide: the rail with all five destinations and nothing else.
  void layoutFollowsTheWidth() {
    QFETCH(int, width);
    QFETCH(bool, narrow);
    window_->resize(width, 700);
    QTRY_COMPARE(home_->model.narrow(), narrow);
    QTRY_COMPARE(shownNamed(*window_, QStringLiteral("Menu")).size(), narrow ? 1 : 0);
    for (const QString& tab : {QStringLiteral("Inbox"), QStringLiteral("Send"), QStringLiteral("Devices")}) {
      QCOMPARE(shownNamed(*window_, tab).size(), 1);
    }
    // Narrow: the app bar's settings button only; wide: the rail's entry.
    QCOMPARE(shownNamed(*window_, QStringLiteral("Settings")).size(), 1);
    QCOMPARE(shownNamed(*window_, QStringLiteral("About")).size(), narrow ? 0 : 1);
    if (!narrow) return;
    QVERIFY(pressLast(*window_, QStringLiteral("Menu")));
    // The drawer lists every tab under the product name.
    QTRY_COMPARE(shownNamed(*window_, QStringLiteral("About")).size(), 1);
    QCOMPARE(shownNamed(*window_, QStringLiteral("Inbox")).size(), 2);
    // ...and it has slid into the window, not stayed beside it.
    QQuickItem* about = shownNamed(*window_, QStringLiteral("About")).first();
    QTRY_VERIFY(about->mapToScene(QPointF(0, 0)).x() >= 0);
    QVERIFY(about->mapToScene(QPointF(about->width(), 0)).x() <= window_->width());
  }

  void narrowingWhileOnAboutSelectsTheInbox() {
    QVERIFY(pressLast(*window_, QStringLiteral("About")));
    QCOMPARE(home_->model.tab(), HomeTab::about);
    window_->resize(650, 700);
    QTRY_COMPARE(home_->model.tab(), HomeTab::inbox);
  }

  void escapeClosesTheTopPopupThenThePage() {
    home_->host.open(UiHost::Page, QUrl(QStringLiteral("qrc:/qt/qml/Pelmora/Ui/TabPlaceholder.qml")),
                     {{QStringLiteral("standalone"), true}, {QStringLiteral("title"), QStringLiteral("Settings")}});
    home_->host.open(UiHost::Sheet, QUrl(QStringLiteral("qrc:/qt/qml/Pelmora/Ui/ConfirmDialog.qml")),
                     {{QStringLiteral("title"), QStringLiteral("Restart Server")},
                      {QStringLiteral("confirmLabel"), QStringLiteral("Confirm it")}});
    QTRY_COMPARE(shownNamed(*window_, QStringLiteral("Confirm it")).size(), 1);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    QCOMPARE(home_->host.topRouteKind(), std::optional(UiHost::Page));
    QTRY_COMPARE(shownNamed(*window_, QStringLiteral("Confirm it")).size(), 0);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    QCOMPARE(home_->host.routeCount(), 0);
    // On the home page alone nothing happens.
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    QCOMPARE(home_->host.routeCount(), 0);
    QCOMPARE(home_->model.tab(), HomeTab::send);
  }

  // The Select key acts on the focused control as a tap would.
  void selectKeyActivatesTheFocusedControl() {
    const QList<QQuickItem*> devices = shownNamed(*window_, QStringLiteral("Devices"));
    QCOMPARE(devices.size(), 1);
    devices.first()->forceActiveFocus();
    QTest::keyClick(window_.get(), Qt::Key_Select);
    QCOMPARE(home_->model.tab(), HomeTab::devices);
  }

  void ctrlQAsksToQuit() {
    QSignalSpy quit(&home_->host, &UiHost::quitRequested);
    QTest::keyClick(window_.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(quit.size(), 1);
  }

  // An address that is not a local file leaves only itself out of the drop.
  void droppedFilesGoToTheSelection_data() {
    QTest::addColumn<QList<QUrl>>("others");
    QTest::newRow("a file") << QList<QUrl>{};
    QTest::newRow("an address and a file") << QList<QUrl>{QUrl(QStringLiteral("https://example.com/a.txt"))};
  }

  void droppedFilesGoToTheSelection() {
    QFETCH(QList<QUrl>, others);
    QVERIFY(overlay());
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.pdf"));
    QFile file(report);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QMimeData files;
    files.setUrls(others + QList<QUrl>{QUrl::fromLocalFile(report)});
    QVERIFY(enter(files));
    QVERIFY(overlay()->isVisible());
    QDropEvent drop(QPointF(500, 350), Qt::CopyAction, &files, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &drop);
    QVERIFY(drop.isAccepted());
    QVERIFY(!overlay()->isVisible());
    QTRY_COMPARE(home_->dropped, (QList<QStringList>{{report}}));
  }

  void leavingClearsTheOverlay() {
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"))});
    QVERIFY(enter(files));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window_.get(), &leave);
    QVERIFY(!overlay()->isVisible());
  }

  void refusesOwnDragsAndOtherAddresses_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("own");
    QTest::newRow("own drag") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/inbox/a.txt"))} << true;
    QTest::newRow("http") << QList<QUrl>{QUrl(QStringLiteral("http://example.com/a.txt"))} << false;
  }

  void refusesOwnDragsAndOtherAddresses() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, own);
    QMimeData data;
    data.setUrls(urls);
    if (own) data.setData(QString::fromLatin1(kOwnDragMimeType), "0123");
    QVERIFY(!enter(data));
    QVERIFY(!overlay()->isVisible());
    QDropEvent drop(QPointF(500, 350), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &drop);
    QVERIFY(home_->dropped.isEmpty());
  }

  // While no server runs after start-up the rail has a sixth entry; its sheet's
  // confirmation restarts the server, and the entry goes once it runs.
  void restartEntryOpensTheSheetAndConfirmRestarts() {
    QCOMPARE(shownNamed(*window_, QStringLiteral("Restart Server")).size(), 0);
    home_->model.setStartupDone();
    QTRY_COMPARE(shownNamed(*window_, QStringLiteral("Restart Server")).size(), 1);
    QVERIFY(pressLast(*window_, QStringLiteral("Restart Server")));
    QCOMPARE(home_->host.topRouteKind(), std::optional(UiHost::Sheet));
    QTRY_COMPARE(shownNamed(*window_, QStringLiteral("Restart Server")).size(), 2);
    QVERIFY(pressLast(*window_, QStringLiteral("Restart Server")));
    QTRY_COMPARE(home_->restarts, 1);
    QCOMPARE(home_->host.routeCount(), 0);
    QTRY_COMPARE(shownNamed(*window_, QStringLiteral("Restart Server")).size(), 0);
    QVERIFY(home_->host.snackBarVisible());
    QCOMPARE(home_->quickScans, 1);
  }

  // On a narrow window a notice stands above the bottom bar, leaving its destinations
  // in sight; over a route (a page covers the bar, a sheet's own content lies there) and
  // on a wide window it takes the foot.
  void snackBarLeavesTheBottomBarInSight() {
    QQuickItem* bar = window_->findChild<QQuickItem*>(QStringLiteral("snackBar"));
    QVERIFY(bar);
    const auto barFoot = [bar] { return bar->mapToScene(QPointF(0, bar->height())).y(); };
    window_->resize(600, 700);
    QTRY_VERIFY(home_->model.narrow());
    home_->host.showNoticeSnackBar(QStringLiteral("Paired with B"));
    QTRY_VERIFY(bar->isVisible());
    const QList<QQuickItem*> send = shownNamed(*window_, QStringLiteral("Send"));
    QCOMPARE(send.size(), 1);
    const qreal bottomBarTop = send.first()->mapToScene(QPointF(0, 0)).y();
    QVERIFY(bottomBarTop < window_->height() - 40);
    QTRY_VERIFY2(barFoot() <= bottomBarTop, qPrintable(QString::number(barFoot())));
    // The floating button rises above the notice instead of going under it.
    QQuickItem* fab = window_->findChild<QQuickItem*>(QStringLiteral("floatingActionButton"));
    QVERIFY(fab && fab->isVisible());
    QTRY_VERIFY(fab->mapToScene(QPointF(0, fab->height())).y() <= bar->mapToScene(QPointF(0, 0)).y());
    for (const UiHost::RouteKind kind : {UiHost::Page, UiHost::Sheet}) {
      home_->host.open(kind, QUrl(QStringLiteral("qrc:/qt/qml/Pelmora/Ui/TabPlaceholder.qml")),
                       {{QStringLiteral("standalone"), true}, {QStringLiteral("title"), QStringLiteral("Settings")}});
      QTRY_COMPARE(barFoot(), qreal(window_->height()));
      QVERIFY(home_->host.closeCurrentRoute());
      QTRY_COMPARE(home_->host.routeCount(), 0);
      QTRY_VERIFY(barFoot() <= bottomBarTop);
    }
    window_->resize(1000, 700);
    QTRY_VERIFY(!home_->model.narrow());
    QTRY_COMPARE(barFoot(), qreal(window_->height()));
  }

  // Arabic lays the window out from the right, and English back from the left.
  void followsTheLanguagesDirection() {
    const auto inboxEntryX = [this] {
      const QList<QQuickItem*> entries = shownNamed(*window_, currentTranslations().inbox());
      return entries.size() == 1 ? entries.first()->mapToScene(QPointF(0, 0)).x() : -1.0;
    };
    QVERIFY(inboxEntryX() >= 0 && inboxEntryX() < window_->width() / 2);
    setAppLocale(AppLocale::ar);
    QVERIFY(home_->host.rightToLeft());
    QTRY_VERIFY(inboxEntryX() > window_->width() / 2);
    setAppLocale(AppLocale::en);
    QTRY_VERIFY(inboxEntryX() >= 0 && inboxEntryX() < window_->width() / 2);
  }

 private:
  QQuickItem* overlay() { return window_->findChild<QQuickItem*>(QStringLiteral("dropOverlay")); }

  // Whether the window took the drag.
  bool enter(QMimeData& data) {
    QDragEnterEvent event(QPoint(500, 350), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &event);
    return event.isAccepted();
  }

  QQmlEngine engine_;
  std::unique_ptr<test::HomeFixture> home_;
  std::unique_ptr<QQuickWindow> window_;
};

PELMORA_QML_TEST_MAIN(TestHomePage)
#include "tst_home_page.moc"
