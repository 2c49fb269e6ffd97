// The transfer questions both sides ask, shown by the application root through the
// host as the program shows them, offscreen, and answered by accessible names.

#include "../home/home_fixture.h"
#include "../qml_test_support.h"
#include "../screen_driver.h"

#include "l10n/locale_settings.h"
#include "ui/common/theme.h"
#include "ui/common/transfer_session_watch.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QtTest>

#include <memory>

using namespace pelmora;

namespace {

const QUrl kOverwrite(QStringLiteral("qrc:/qt/qml/Pelmora/Ui/OverwritePromptDialog.qml"));
const QUrl kSessionSheet(QStringLiteral("qrc:/qt/qml/Pelmora/Ui/UploadSessionSheet.qml"));
const QUrl kQuestion(QStringLiteral("qrc:/qt/qml/Pelmora/Ui/ConfirmPromptDialog.qml"));

// Runs a route as a coroutine and stores its outcome in out. A QCoro task starts at once and goes
// on after the caller drops it, so the test carries on while the route is open. Two layers must be
// told apart: out without a value means still open, and out holding an empty RouteResult means
// closed without an answer. Because out is a reference, the variable behind it must live until the
// route has closed.
template <class Open>
QCoro::Task<> awaitInto(Open open, std::optional<RouteResult>& out) {
  RouteResult result = co_await open();
  out = std::move(result);
}

}  // namespace

class TestTransferPrompts : public QObject {
  Q_OBJECT

 private slots:
  // The import path has to be known before init() loads the first window, and accessibility is
  // switched on because the tests find their buttons by accessible name and role.
  void initTestCase() {
    test::addModuleImportPath(engine_);
    QAccessible::setActive(true);
  }

  // The locale comes first, since the tests look for English words such as "Overwrite". If the
  // window can't be made, QVERIFY fails here and Qt Test skips the test function, so driver() is
  // not reached with a null window_.
  void init() {
    setAppLocale(AppLocale::en);
    home_ = std::make_unique<test::HomeFixture>();
    window_ = test::showRootWindow(engine_, home_->rootProperties(), QSize(1000, 700));
    QVERIFY(window_);
  }

  // The window was built with properties taken from home_, so it goes before them.
  void cleanup() {
    window_.reset();
    home_.reset();
  }

  void overwriteDialogAsksAndAnswers_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QVariant>("answer");
    const QString one = QStringLiteral("Overwrite file?");
    const QString several = QStringLiteral("Overwrite files?");
    QTest::newRow("one name, overwrite") << QStringLiteral("a.txt") << one << QStringLiteral("Overwrite") << QVariant(true);
    QTest::newRow("two names, keep") << QStringLiteral("a.txt\nb.txt") << several << QStringLiteral("Don't overwrite")
                                     << QVariant(false);
    // An empty message counts as several names for the title. The invalid QVariant in the last
    // column stands for closing without an answer, which is not the same as QVariant(false).
    QTest::newRow("no message, cancel") << QString() << several << QStringLiteral("Cancel") << QVariant();
  }

  // The title follows the number of names; the buttons stand in the order
  // Overwrite, Don't overwrite, Cancel and answer true, false and nothing.
  void overwriteDialogAsksAndAnswers() {
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(QString, button);
    QFETCH(QVariant, answer);
    std::optional<RouteResult> result;
    awaitInto([&] { return home_->host.openDialog(kOverwrite, {{QStringLiteral("message"), message}}); }, result);
    QTRY_VERIFY(driver().texts().contains(title));
    if (!message.isEmpty()) QVERIFY(driver().texts().contains(message));
    // Starting at -1 lets a first button at x = 0 pass. The comparison is strict, so buttons
    // standing above one another at the same x would fail.
    qreal previousX = -1;
    for (const QString& name : {QStringLiteral("Overwrite"), QStringLiteral("Don't overwrite"), QStringLiteral("Cancel")}) {
      const QList<QQuickItem*> found = driver().named(name, QAccessible::Button);
      QCOMPARE(found.size(), 1);
      // Scene coordinates make the buttons comparable even if they have different parents.
      const qreal x = found.first()->mapToScene(QPointF(0, 0)).x();
      QVERIFY2(x > previousX, qPrintable(name));
      previousX = x;
    }
    QVERIFY(driver().press(button));
    QTRY_VERIFY(result.has_value());
    // The outer optional was checked above; this one looks at the inner. "Don't overwrite" gives a
    // valid QVariant(false), so an answer must be there, while "Cancel" must leave the inner
    // optional empty.
    QCOMPARE(result->has_value(), answer.isValid());
    if (answer.isValid()) QCOMPARE(**result, answer);
    QCOMPARE(home_->host.routeCount(), 0);
  }

  void sessionSheetCancelsOnItsButton() {
    // The sheet gets a plain pointer to this local, so the watch has to outlive the open sheet.
    TransferSessionWatch watch;
    std::optional<RouteResult> result;
    awaitInto([&] {
      return home_->host.openSheet(kSessionSheet, {{QStringLiteral("title"), QStringLiteral("Ada")},
                                                   {QStringLiteral("watch"), QVariant::fromValue(&watch)}});
    }, result);
    QTRY_COMPARE(driver().named(QStringLiteral("Cancel Upload"), QAccessible::Button).size(), 1);
    QVERIFY(driver().texts().contains(QStringLiteral("Ada")));
    QVERIFY(driver().press(QStringLiteral("Cancel Upload")));
    QTRY_VERIFY(result.has_value());
    // A sheet closed without an answer becomes an invalid QVariant here and fails the comparison,
    // instead of an empty optional being read.
    QCOMPARE(result->value_or(QVariant()), QVariant(true));
  }

  // The session ends while a question is open above the sheet: the sheet goes without
  // an answer, the question stays and still answers.
  void sessionSheetWithdrawsAloneWhenTheSessionEnds() {
    TransferSessionWatch watch;
    std::optional<RouteResult> sheet;
    std::optional<RouteResult> question;
    awaitInto([&] {
      return home_->host.openSheet(kSessionSheet, {{QStringLiteral("title"), QStringLiteral("Ada")},
                                                   {QStringLiteral("watch"), QVariant::fromValue(&watch)}});
    }, sheet);
    awaitInto([&] {
      return home_->host.openDialog(kQuestion, {{QStringLiteral("title"), QStringLiteral("Unpair")}});
    }, question);
    // Waits until the question is really on screen, so that the session ends with both routes
    // open.
    QTRY_COMPARE(driver().named(QStringLiteral("Confirm"), QAccessible::Button).size(), 1);

    watch.markEnded();
    QTRY_VERIFY(sheet.has_value());
    QVERIFY(!sheet->has_value());
    QCOMPARE(home_->host.routeCount(), 1);
    // One route left is not enough proof: it must be the dialog and not the sheet.
    QCOMPARE(home_->host.topRouteKind(), std::optional(UiHost::Dialog));
    // The route's result may arrive before its items have left the window, so this check polls.
    QTRY_COMPARE(driver().named(QStringLiteral("Cancel Upload"), QAccessible::Button).size(), 0);
    QVERIFY(!question.has_value());
    QVERIFY(driver().press(QStringLiteral("Confirm")));
    QTRY_VERIFY(question.has_value());
    QCOMPARE(question->value_or(QVariant()), QVariant(true));
  }

  // Opened for a session that ended meanwhile: it closes at once, offering nothing.
  void sessionSheetForAnEndedSessionClosesAtOnce() {
    TransferSessionWatch watch;
    // Ended before the sheet exists, so no later change can tell it: the sheet has to look at the
    // watch's state when it opens.
    watch.markEnded();
    std::optional<RouteResult> sheet;
    awaitInto([&] {
      return home_->host.openSheet(kSessionSheet, {{QStringLiteral("title"), QStringLiteral("Ada")},
                                                   {QStringLiteral("watch"), QVariant::fromValue(&watch)}});
    }, sheet);
    QTRY_VERIFY(sheet.has_value());
    QVERIFY(!sheet->has_value());
    QCOMPARE(home_->host.routeCount(), 0);
  }

 private:
  // One engine serves all the tests, while init() gives each its own home and window.
  QQmlEngine engine_;
  std::unique_ptr<test::HomeFixture> home_;
  std::unique_ptr<QQuickWindow> window_;

  test::ScreenDriver driver() const { return test::ScreenDriver(*window_); }
};

PELMORA_QML_TEST_MAIN(TestTransferPrompts)
#include "tst_transfer_prompts.moc"
