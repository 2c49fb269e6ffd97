// How routes leave and how a page is swiped back, on the application root offscreen:
// a closed route's item stays until its exit has played, and its view model until the
// item is gone; a sliding page moves the page beneath it aside; only a drag from the
// leading edge past a third of the width pops a page.

#include "home_fixture.h"
#include "../qml_test_support.h"

#include "l10n/locale_settings.h"
#include "ui/common/theme.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace pelmora;

namespace {


// Gives the first match in the order of the item tree, or null if there is none. The tests use
// null as the sign that a route's item is gone.
QQuickItem* findItem(QQuickWindow& window, const QString& name) {
  QList<QQuickItem*> items = test::itemTree(window.contentItem());
  for (QQuickItem* item : items) {
    if (item->objectName() == name) return item;
  }
  return nullptr;
}

// Keeps the order of the item tree, so with several routes open the last match is the frame of the
// route on top.
QList<QQuickItem*> findItems(QQuickWindow& window, const QString& name) {
  QList<QQuickItem*> items = test::itemTree(window.contentItem());
  QList<QQuickItem*> named;
  for (QQuickItem* item : items) {
    if (item->objectName() == name) named << item;
  }
  return named;
}

// Where the item's own left edge is drawn, transforms included, to the pixel.
int drawnX(const QQuickItem* item) { return qRound(item->mapToScene(QPointF(0, 0)).x()); }

// The position and opacity of a leaving route at one moment; the defaults are those of a route at
// rest.
struct Pose {
  qreal x = 0;
  qreal y = 0;
  qreal opacity = 1;
};

}  // namespace

// The engine and the plain view serve all tests, while showRoot builds a new fixture and window
// for each. Tests then change routes through the fixture's host and look for the result in the
// window's item tree.
class TestRouteTransitions : public QObject {
  Q_OBJECT

 private slots:
  // Has to come before the first window, since the engine looks up the QML modules when it loads
  // the root.
  void initTestCase() { test::addModuleImportPath(engine_); }

  void cleanup() {
    // The window goes first because its items use the objects that the fixture handed to the root;
    // the other way round they would outlive them.
    window_.reset();
    home_.reset();
    setAppLocale(AppLocale::en);
  }

  void closedRouteLeavesTheWayItCame_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("transition");
    QTest::addColumn<bool>("rightToLeft");
    // Where the route's frame and view are when its item goes, in widths and heights.
    QTest::addColumn<qreal>("endX");
    QTest::addColumn<qreal>("endY");
    QTest::addColumn<qreal>("endOpacity");
    QTest::newRow("page slides back out") << int(UiHost::Page) << int(UiHost::Slide) << false << 1.0 << 0.0 << 1.0;
    // A sliding page leaves by the trailing edge, which is the left one in a right-to-left layout,
    // hence -1 width.
    QTest::newRow("page slides back out, mirrored") << int(UiHost::Page) << int(UiHost::Slide) << true << -1.0 << 0.0 << 1.0;
    QTest::newRow("page fades") << int(UiHost::Page) << int(UiHost::Fade) << false << 0.0 << 0.0 << 0.0;
    // Nothing moves or fades here, so the item must be removed from its resting pose.
    QTest::newRow("page without transition") << int(UiHost::Page) << int(UiHost::NoTransition) << false << 0.0 << 0.0 << 1.0;
    QTest::newRow("sheet sinks") << int(UiHost::Sheet) << int(UiHost::Slide) << false << 0.0 << 1.0 << 1.0;
    QTest::newRow("dialog fades") << int(UiHost::Dialog) << int(UiHost::Fade) << false << 0.0 << 0.0 << 0.0;
  }

  void closedRouteLeavesTheWayItCame() {
    QFETCH(int, kind);
    QFETCH(int, transition);
    QFETCH(bool, rightToLeft);
    QFETCH(qreal, endX);
    QFETCH(qreal, endY);
    QFETCH(qreal, endOpacity);
    showRoot(rightToLeft);
    const int id = openRoute(UiHost::RouteKind(kind), UiHost::Transition(transition));
    QQuickItem* route = findItem(*window_, QStringLiteral("route"));
    QVERIFY(route);
    QQuickItem* frame = findItem(*window_, QStringLiteral("routeFrame"));
    // Waits until the entrance has played, so that the pose at removal is the work of the exit
    // alone.
    QTRY_COMPARE(frame->x(), 0.0);
    QTRY_COMPARE(frame->y(), 0.0);
    QTRY_COMPARE(route->opacity(), 1.0);

    std::optional<Pose> atRemoval;
    // This signal is the last moment at which the row and its item both still exist, so it catches
    // the pose in which the exit ended.
    connect(home_->host.routes(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [&] {
      atRemoval = Pose{frame->x(), frame->y(), route->opacity()};
    });
    home_->host.closeRoute(id, true);
    // Closed for the navigator at once, but the item is still there to leave.
    QCOMPARE(home_->host.routeCount(), 0);
    QCOMPARE(findItem(*window_, QStringLiteral("route")), route);
    // The removal must not happen within closeRoute itself, or no exit could be seen.
    QVERIFY(!atRemoval);
    QTRY_VERIFY(atRemoval.has_value());
    // The shares become pixels: in a window 1000 wide and 700 high, a page that slid out is at x
    // 1000 and a sheet that sank at y 700.
    QCOMPARE(atRemoval->x, endX * window_->width());
    QCOMPARE(atRemoval->y, endY * window_->height());
    QCOMPARE(atRemoval->opacity, endOpacity);
    // The item may outlive its row for a moment, so its disappearance is waited for.
    QTRY_VERIFY(!findItem(*window_, QStringLiteral("route")));
    QCOMPARE(home_->host.routes()->rowCount(), 0);
  }

  // While one route leaves, the next close takes the one beneath it.
  void closingDuringAnExitClosesTheRouteBeneath() {
    showRoot(false);
    openRoute(UiHost::Page, UiHost::Slide);
    openRoute(UiHost::Dialog, UiHost::Fade);
    QVERIFY(home_->host.closeCurrentRoute());
    // Called without waiting, while the dialog is still fading. It must reach the page instead of
    // closing the dialog a second time.
    QVERIFY(home_->host.closeCurrentRoute());
    QCOMPARE(home_->host.routeCount(), 0);
    // routeCount falls at once, but the rows stay until both exits have played.
    QTRY_COMPARE(home_->host.routes()->rowCount(), 0);
    QVERIFY(!findItem(*window_, QStringLiteral("route")));
  }

  // The view reads its model up to the end: the host lets the model go only after the
  // route's item.
  void viewModelGoesAfterTheRoutesItem() {
    showRoot(false);
    // Reading objectName of a model that is already gone makes QML warn with a TypeError, so a
    // model destroyed too early fails the test even if no comparison notices.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("TypeError")));
    QQmlComponent reading(&engine_);
    // The binding of "shown" depends on the model for as long as the view lives, which is what
    // makes an early end of the model visible.
    reading.setData("import QtQuick\nItem { objectName: \"modelView\"; required property QtObject model;"
                    " property string shown: model.objectName; signal closeRequested(var result) }",
                    QUrl());
    auto model = std::make_unique<QObject>();
    model->setObjectName(QStringLiteral("subject"));
    // Becomes null when the model is destroyed, which allows watching it after its ownership has
    // been given away.
    const QPointer<QObject> watched(model.get());
    // Takes the raw pointer while the model is still owned here; the call below moves the
    // ownership to the host.
    QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue(model.get())}};
    QCoro::Task<RouteResult> waiting = home_->host.openDialog(QVariant::fromValue(static_cast<QObject*>(&reading)),
                                                              std::move(properties), std::move(model));
    QQuickItem* view = nullptr;
    // The inner parentheses hold an assignment, so the item is kept as soon as the wait finds it.
    QTRY_VERIFY((view = findItem(*window_, QStringLiteral("modelView"))));
    QCOMPARE(view->property("shown").toString(), QStringLiteral("subject"));
    // Stays empty if no removal happens, so that case is told apart from a model that was already
    // dead.
    std::optional<bool> aliveAtRemoval;
    connect(home_->host.routes(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [&] { aliveAtRemoval = !watched.isNull(); });
    QVERIFY(home_->host.closeCurrentRoute());
    QTRY_VERIFY(!findItem(*window_, QStringLiteral("modelView")));
    QCOMPARE(aliveAtRemoval, std::optional(true));
    // The model must not be kept for good either: it goes once the item is gone.
    QTRY_VERIFY(watched.isNull());
  }

  // A third aside as far as the page above covers it; the home page under the first.
  void pageBeneathMovesAsideAsFarAsItIsCovered_data() {
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("left to right") << false;
    QTest::newRow("mirrored") << true;
  }

  void pageBeneathMovesAsideAsFarAsItIsCovered() {
    QFETCH(bool, rightToLeft);
    showRoot(rightToLeft);
    const qreal width = window_->width();
    // The sign of a move towards the leading edge, which is left (-1) in left-to-right layouts and
    // right (1) in mirrored ones.
    const qreal towardsLeading = rightToLeft ? 1 : -1;
    QQuickItem* home = findItem(*window_, QStringLiteral("homePage"));
    QVERIFY(home);
    QCOMPARE(drawnX(home), 0);
    openRoute(UiHost::Page, UiHost::Slide);
    QQuickItem* first = findItem(*window_, QStringLiteral("routeFrame"));
    QTRY_COMPARE(first->x(), 0.0);
    // Fully covered means a full third: at a width of 1000 the home page is drawn at -333, or at
    // 333 when mirrored.
    QCOMPARE(drawnX(home), qRound(towardsLeading * width / 3));
    QCOMPARE(drawnX(first), 0);

    openRoute(UiHost::Page, UiHost::Slide);
    QTRY_COMPARE(findItems(*window_, QStringLiteral("routeFrame")).size(), 2);
    // openRoute is already content with the first page's item, so the second frame is fetched only
    // after two are there.
    QQuickItem* second = findItems(*window_, QStringLiteral("routeFrame")).last();
    QTRY_COMPARE(second->x(), 0.0);
    QCOMPARE(drawnX(first), qRound(towardsLeading * width / 3));
    // The second page moves only the page directly beneath it; home stays at one third and does
    // not go on to two.
    QCOMPARE(drawnX(home), qRound(towardsLeading * width / 3));

    // Half a back-swipe uncovers half: the first page is half way back.
    const int startX = rightToLeft ? int(width) - 4 : 4;
    const int y = window_->height() / 2;
    const int half = int(width / 2);
    QTest::mousePress(window_.get(), Qt::LeftButton, {}, QPoint(startX, y));
    for (int step = 1; step <= 10; ++step) {
      // Multiplying before dividing makes the last step land exactly on half: with a half of 500
      // the pointer moves by 50, 100 and so on up to 500.
      QTest::mouseMove(window_.get(), QPoint(startX - int(towardsLeading) * half * step / 10, y));
    }
    // Half of the third is left, about 167 of 1000 pixels. Compared without waiting, as the page
    // follows the finger and not an animation.
    QCOMPARE(drawnX(first), qRound(towardsLeading * width / 6));
    QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, QPoint(startX - int(towardsLeading) * half, y));
    // Half the width is past the third that a pop needs, so releasing here closes the second page.
    QTRY_COMPARE(findItems(*window_, QStringLiteral("routeFrame")).size(), 1);
    QCOMPARE(drawnX(first), 0);
    // Home is still covered by the first page, so it must not have moved back along with it.
    QCOMPARE(drawnX(home), qRound(towardsLeading * width / 3));

    QVERIFY(home_->host.closeCurrentRoute());
    QTRY_VERIFY(!findItem(*window_, QStringLiteral("route")));
    QCOMPARE(drawnX(home), 0);
  }

  void backSwipe_data() {
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<qreal>("dragged");  // share of the width
    QTest::addColumn<bool>("pops");
    // The limit is a third of the width, about 333 of 1000 pixels: 0.5 drags 500 and pops, 0.25
    // drags 250 and does not.
    QTest::newRow("past a third") << false << 0.5 << true;
    QTest::newRow("short of a third") << false << 0.25 << false;
    QTest::newRow("past a third, mirrored") << true << 0.5 << true;
    QTest::newRow("short of a third, mirrored") << true << 0.25 << false;
  }

  void backSwipe() {
    QFETCH(bool, rightToLeft);
    QFETCH(qreal, dragged);
    QFETCH(bool, pops);
    showRoot(rightToLeft);
    // Empty while no route has been reported closed, and false if a route other than the one
    // opened was.
    std::optional<bool> dismissed;
    const int id = openRoute(UiHost::Page, UiHost::Slide);
    connect(&home_->host, &UiHost::routeClosed, this, [&](int closed) { dismissed = closed == id; });
    QQuickItem* frame = findItem(*window_, QStringLiteral("routeFrame"));
    QTRY_COMPARE(frame->x(), 0.0);

    // From the leading edge towards the trailing one.
    const int width = window_->width();
    const int sign = rightToLeft ? -1 : 1;
    const int startX = rightToLeft ? width - 4 : 4;
    const int y = window_->height() / 2;
    QTest::mousePress(window_.get(), Qt::LeftButton, {}, QPoint(startX, y));
    const int distance = int(dragged * width);
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(window_.get(), QPoint(startX + sign * distance * step / 10, y));
    // The frame moves by exactly the distance of the pointer, to 500 in the first row and to -500
    // when mirrored.
    QCOMPARE(frame->x(), qreal(sign * distance));
    QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, QPoint(startX + sign * distance, y));

    if (pops) {
      // Checked without waiting: the release itself closes the route, and only the item's exit
      // takes time.
      QCOMPARE(dismissed, std::optional(true));
      QCOMPARE(home_->host.routeCount(), 0);
      QTRY_VERIFY(!findItem(*window_, QStringLiteral("route")));
    } else {
      // After too short a drag the page slides back to its place and stays open.
      QTRY_COMPARE(frame->x(), 0.0);
      QVERIFY(!dismissed);
      QCOMPARE(home_->host.routeCount(), 1);
    }
  }

 private:
  void showRoot(bool rightToLeft) {
    // Arabic is what makes the layout run right to left. It is set before the root is built, so
    // the window starts out mirrored.
    setAppLocale(rightToLeft ? AppLocale::ar : AppLocale::en);
    home_ = std::make_unique<test::HomeFixture>();
    window_ = test::showRootWindow(engine_, home_->rootProperties(), QSize(1000, 700));
    QVERIFY(window_);
  }

  // A plain view that fills its route.
  int openRoute(UiHost::RouteKind kind, UiHost::Transition transition) {
    // The component is compiled on first use and shared by the routes of all later tests.
    if (!view_) {
      view_ = std::make_unique<QQmlComponent>(&engine_);
      view_->setData("import QtQuick\nItem { signal closeRequested(var result) }", QUrl());
    }
    const int id = home_->host.open(kind, QVariant::fromValue(static_cast<QObject*>(view_.get())), {},
                                    transition);
    // Waits until an item named "route" is in the tree and gives -1 if none appears in time. With
    // a route already open this holds at once, so a test that needs the new item has to wait for
    // it itself.
    if (!QTest::qWaitFor([&] { return findItem(*window_, QStringLiteral("route")) != nullptr; })) return -1;
    return id;
  }

  // Declared first and so destroyed last, after the component and the window that depend on it.
  QQmlEngine engine_;
  std::unique_ptr<QQmlComponent> view_;
  std::unique_ptr<test::HomeFixture> home_;
  std::unique_ptr<QQuickWindow> window_;
};

PELMORA_QML_TEST_MAIN(TestRouteTransitions)
#include "tst_route_transitions.moc"
