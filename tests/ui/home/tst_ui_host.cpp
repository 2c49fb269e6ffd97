/*
 * Opens and closes routes on a UiHost and shows messages on its snack bar, with no QML behind
 * them. A detached coroutine opens a route and waits on it. The test then closes the route by id
 * or through closeCurrentRoute, and the result comes back into an optional that the test looks at.
 * A closed route's waiter may resume only later, from the event loop, so those answers are polled
 * with QTRY_VERIFY. Message time is driven by hand: the host owns a manual timer and the test
 * keeps a raw pointer to it.
 */
#include "home_fixture.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QPointer>
#include <QtTest>

#include <qcoro/qcorotask.h>

using namespace pelmora;
using namespace std::chrono_literals;

namespace {

// Serves for sheets and dialogs alike: the route's kind comes from the call that opens it, and the
// tests only compare the address.
const QUrl kSheet(QStringLiteral("qrc:/qt/qml/Pelmora/Ui/ConfirmDialog.qml"));
const QUrl kPage(QStringLiteral("qrc:/qt/qml/Pelmora/Ui/TabPlaceholder.qml"));

// Runs the awaiting side as the engine's prompts do, and keeps what it got.
template <class Open>
QCoro::Task<> awaitInto(Open open, std::optional<RouteResult>& out) {
  // The callable is taken by value so that it lives in the coroutine's frame. What it captures by
  // reference, and `out`, must outlive the wait, because the callers drop the returned task and
  // the coroutine goes on without it.
  RouteResult result = co_await open();
  // Filled only on resuming, which gives two levels: an empty `out` means still waiting, a filled
  // one holding an empty RouteResult means the wait ended without an answer.
  out = std::move(result);
}

std::unique_ptr<UiHost> mountedHost(test::ManualSnackBarTimer*& timer) {
  auto manual = std::make_unique<test::ManualSnackBarTimer>();
  timer = manual.get();
  auto host = std::make_unique<UiHost>(std::move(manual));
  // An unmounted host opens no route and shows no snack bar, so this has to come before either.
  host->setMounted(true);
  return host;
}

}  // namespace

class TestUiHost : public QObject {
  Q_OBJECT

 private slots:
  void sheetAnswersItsResultOrNothing_data() {
    QTest::addColumn<QVariant>("closedWith");
    QTest::addColumn<bool>("hasResult");
    QTest::newRow("confirmed") << QVariant(true) << true;
    QTest::newRow("tapped beside") << QVariant() << false;
  }

  void sheetAnswersItsResultOrNothing() {
    QFETCH(QVariant, closedWith);
    QFETCH(bool, hasResult);
    test::ManualSnackBarTimer* timer = nullptr;
    const auto host = mountedHost(timer);
    QAbstractItemModelTester tester(host->routes(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    std::optional<RouteResult> answer;
    // The coroutine runs up to its first suspension inside this call, so the route can be checked
    // on the next line.
    awaitInto([&] { return host->openSheet(kSheet, {{QStringLiteral("title"), QStringLiteral("Restart")}}); }, answer);
    QCOMPARE(host->routeCount(), 1);
    QCOMPARE(host->routes()->rowCount(), 1);
    const QModelIndex row = host->routes()->index(0, 0);
    QCOMPARE(row.data(RouteListModel::KindRole).toInt(), int(UiHost::Sheet));
    QCOMPARE(row.data(RouteListModel::SourceUrlRole).toUrl(), kSheet);
    QCOMPARE(row.data(RouteListModel::PropertiesRole).toMap().value(QStringLiteral("title")).toString(),
             QStringLiteral("Restart"));
    QVERIFY(!answer);

    host->closeRoute(row.data(RouteListModel::RouteIdRole).toInt(), closedWith);
    QCOMPARE(host->routeCount(), 0);
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(answer->has_value(), hasResult);
    // The first dereference reaches the RouteResult, the second its QVariant, which exists only
    // when an answer was given.
    if (hasResult) QCOMPARE(**answer, closedWith);
  }

  // A page's push completes when the page is popped, with what it was popped with;
  // closing the page also dismisses the sheet above it.
  void pushCompletesWhenThePageIsPopped() {
    test::ManualSnackBarTimer* timer = nullptr;
    const auto host = mountedHost(timer);
    std::optional<RouteResult> page;
    std::optional<RouteResult> sheet;
    awaitInto([&] { return host->pushPage(kPage, {}, UiHost::Fade); }, page);
    // Opened second, so it lies above the page: the page keeps row 0 and the sheet is the top
    // route.
    awaitInto([&] { return host->openSheet(kSheet); }, sheet);
    QCOMPARE(host->topRouteKind(), std::optional(UiHost::Sheet));
    QCOMPARE(host->routes()->index(0, 0).data(RouteListModel::TransitionRole).toInt(), int(UiHost::Fade));

    QVERIFY(host->closeCurrentRoute(QStringLiteral("kept")));
    QTRY_VERIFY(sheet.has_value());
    QCOMPARE(sheet->value(), QVariant(QStringLiteral("kept")));
    QVERIFY(!page.has_value());

    // The assignment empties the optional and yields a reference to it, so the second sheet
    // reports into a fresh slot.
    awaitInto([&] { return host->openSheet(kSheet); }, sheet = std::nullopt);
    const int pageId = host->routes()->index(0, 0).data(RouteListModel::RouteIdRole).toInt();
    host->closeRoute(pageId, 42);
    QTRY_VERIFY(page.has_value() && sheet.has_value());
    QCOMPARE(page->value(), QVariant(42));
    QVERIFY(!sheet->has_value());
    // Closing the page took the sheet along, so no route is left and the call reports false.
    QVERIFY(!host->closeCurrentRoute());
  }

  // Nothing mounted: nothing opens, the wait ends at once without a result, and no
  // snack bar shows.
  void withoutAMountedRootNothingIsShown() {
    test::ManualSnackBarTimer* timer = nullptr;
    const auto host = mountedHost(timer);
    std::optional<RouteResult> waiting;
    awaitInto([&] { return host->openDialog(kSheet); }, waiting);
    host->tearDown();
    QVERIFY(!host->isMounted());
    QTRY_VERIFY(waiting.has_value());
    QVERIFY(!waiting->has_value());

    std::optional<RouteResult> later;
    awaitInto([&] { return host->openSheet(kSheet); }, later);
    // Checked without polling: with no route to wait for, the coroutine finishes inside the call
    // above.
    QVERIFY(later.has_value() && !later->has_value());
    QCOMPARE(host->open(UiHost::Page, kPage), -1);
    host->showErrorSnackBar(QStringLiteral("Port in use"));
    QVERIFY(!host->snackBarVisible());
  }

  // The caller reads the view model right after its wait, even when the route's view
  // lets go at once; the model goes after that.
  void theCallerReadsTheViewModelAfterItsWait() {
    test::ManualSnackBarTimer* timer = nullptr;
    const auto host = mountedHost(timer);
    auto model = std::make_unique<QObject>();
    model->setObjectName(QStringLiteral("subject"));
    const QPointer<QObject> watched(model.get());
    QObject* raw = model.get();
    // Plays a view without a closing animation: the exit is reported from within the close signal,
    // before the waiter has had its turn.
    connect(host.get(), &UiHost::routeClosed, this, [&host](int id) { host->routeExited(id); });
    std::optional<QString> readAfter;
    // The lambda captures nothing, because the closure is gone after this statement while the
    // coroutine still waits. Parameters are kept in the coroutine's frame instead.
    [](UiHost& on, std::unique_ptr<QObject> given, QObject* subject, std::optional<QString>& out) -> QCoro::Task<> {
      co_await on.openDialog(kSheet, {}, std::move(given));
      out = subject->objectName();
    }(*host, std::move(model), raw, readAfter);
    QVERIFY(host->closeCurrentRoute());
    QTRY_VERIFY(readAfter.has_value());
    QCOMPARE(*readAfter, QStringLiteral("subject"));
    // The QPointer clears itself when the object is destroyed, which shows that the model is
    // released in the end and not just kept alive.
    QTRY_VERIFY(watched.isNull());
    QCOMPARE(host->routes()->rowCount(), 0);
  }

  // A route closed as the host goes (the window torn down) never resumes its waiter
  // afterwards: the screens that waited are gone with the host.
  void aWaitEndedAsTheHostGoesNeverResumes() {
    test::ManualSnackBarTimer* timer = nullptr;
    auto host = mountedHost(timer);
    std::optional<RouteResult> waiting;
    awaitInto([&] { return host->openSheet(kSheet); }, waiting);
    host->tearDown();
    // The host goes before the event loop runs again, so a resumption still pending from tearDown
    // would show up in the two calls below.
    host.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QVERIFY(!waiting.has_value());
  }

  // The newest message replaces the visible one at once and brings its own time;
  // the older one's time no longer hides anything.
  void newestSnackBarReplacesTheVisibleOne() {
    test::ManualSnackBarTimer* timer = nullptr;
    const auto host = mountedHost(timer);
    host->showErrorSnackBar(QStringLiteral("Port in use"));
    QVERIFY(host->snackBarIsError() && host->snackBarShowsClose());
    QCOMPARE(timer->running, std::optional(UiHost::errorSnackBarDuration));

    int pressed = 0;
    // A notice with an action offers no close button; the one without an action further down does.
    host->showNoticeSnackBar(QStringLiteral("No files selected"),
                             SnackBarAction{.label = QStringLiteral("Add files"), .onPressed = [&] { ++pressed; }});
    QCOMPARE(host->snackBarText(), QStringLiteral("No files selected"));
    QVERIFY(!host->snackBarIsError());
    QVERIFY(!host->snackBarShowsClose());
    QCOMPARE(host->snackBarActionLabel(), QStringLiteral("Add files"));
    QCOMPARE(timer->running, std::optional(UiHost::noticeSnackBarDuration));

    host->triggerSnackBarAction();
    QCOMPARE(pressed, 1);
    QVERIFY(!host->snackBarVisible());

    host->showNoticeSnackBar(QStringLiteral("Server restarted"));
    QVERIFY(host->snackBarShowsClose());
    // Runs the timeout by hand, so the test doesn't wait for the real duration.
    timer->fire();
    QVERIFY(!host->snackBarVisible());
  }
};

QTEST_GUILESS_MAIN(TestUiHost)
#include "tst_ui_host.moc"
