// The exit routine's steps, each recorded: once only, in order, and never held up by a
// step that does not answer.

#include "app/exit_app.h"
#include "core/container/block_on.h"
#include "store_fixture.h"
#include "transfer/history/receive_history_notifier.h"

#include <QTest>

#include <qcoro/qcorosignal.h>

using namespace pelmora;

namespace {

// A step that ends only when the test opens it, or never.
class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

// Takes the task by value and drops it. A QCoro task starts as soon as it is called and goes on
// after its handle is gone, so the caller gets control back at the first suspension.
void detach(QCoro::Task<>) {}

}  // namespace

class ExitAppTest : public QObject {
  Q_OBJECT

  QStringList steps_;
  Gate gate_;

  // Each test takes this full set and replaces only the steps it is about; the replacements record
  // nothing unless they append to steps_ themselves.
  ExitAppDependencies recordingSteps() {
    ExitAppDependencies deps;
    deps.flushHistory = [this] { steps_ << QStringLiteral("flush"); };
    deps.hideWindow = [this] { steps_ << QStringLiteral("hide"); };
    deps.removeTrayIcon = [this] { steps_ << QStringLiteral("tray"); };
    deps.announceExit = [this]() -> QCoro::Task<> {
      steps_ << QStringLiteral("announce");
      co_return;
    };
    deps.stopServer = [this]() -> QCoro::Task<> {
      steps_ << QStringLiteral("stop");
      co_return;
    };
    deps.quit = [this] { steps_ << QStringLiteral("quit"); };
    return deps;
  }

  // Waits on the fixture's gate rather than a local one, so a wait left hanging by its test still
  // refers to a live object.
  QCoro::Task<> waitForever() { co_await qCoro(&gate_, &Gate::opened); }

 private slots:
  // One fixture object serves all the tests, so the record has to be emptied before each.
  void init() { steps_.clear(); }

  void keepsWhatArrivedThenAnnouncesThenStops() {
    ExitApp exit(recordingSteps());
    blockOn(exit.run());
    // The history is flushed twice: before anything else, and again between the server's stop and
    // the quit.
    QCOMPARE(steps_, (QStringList{"flush", "hide", "tray", "announce", "stop", "flush", "quit"}));
  }

  // A file that arrived within the history's save delay is in the store before the
  // server goes.
  void aFreshEntryIsStoredBeforeTheServerStops() {
    StoreFixture store;
    std::shared_ptr<PersistenceService> persistence = store.open();
    ReceiveHistoryNotifier history(*persistence);
    ReceivedFileRecord record;
    record.fileName = QStringLiteral("photo.jpg");
    record.fileType = FileType::image;
    record.fileSize = 3;
    history.addEntry(record);
    // Shows the save is still pending, so what the store holds later came from the exit's flush.
    QVERIFY(history.isDirty());
    ExitAppDependencies deps = recordingSteps();
    deps.flushHistory = [&history] { history.flush(); };
    bool storedWhenStopping = false;
    deps.stopServer = [&]() -> QCoro::Task<> {
      // Read inside the stop step, because a check after run() would also pass if only the second
      // flush had stored the entry.
      storedWhenStopping = QString::fromStdString(store.readStore().dump()).contains(QStringLiteral("photo.jpg"));
      co_return;
    };
    ExitApp exit(deps);
    blockOn(exit.run());
    QVERIFY(storedWhenStopping);
  }

  void aHiddenWindowIsNotHiddenAgain() {
    ExitApp exit(recordingSteps());
    blockOn(exit.run(true));
    QVERIFY(!steps_.contains(QStringLiteral("hide")));
    QCOMPARE(steps_.last(), QStringLiteral("quit"));
  }

  void twoRequestsGiveOneExit() {
    ExitAppDependencies deps = recordingSteps();
    deps.announceExit = [this]() -> QCoro::Task<> {
      steps_ << QStringLiteral("announce");
      co_await qCoro(&gate_, &Gate::opened);
    };
    ExitApp exit(deps);
    // Runs up to the closed gate: announce is recorded, stop and quit are not.
    detach(exit.run());
    QVERIFY(exit.isExiting());
    blockOn(exit.run());  // the tray's close entry while a SIGTERM's exit runs
    emit gate_.opened();
    // The detached exit finishes through the event loop, so its quit is waited for. The later
    // run() comes after that quit and must not add a second.
    QTRY_COMPARE(steps_.count(QStringLiteral("quit")), 1);
    QCOMPARE(steps_.count(QStringLiteral("announce")), 1);
    blockOn(exit.run());
    QCOMPARE(steps_.count(QStringLiteral("quit")), 1);
  }

  void stepsThatNeverAnswerAreCutOff() {
    ExitAppDependencies deps = recordingSteps();
    deps.announceExit = [this] { return waitForever(); };
    deps.stopServer = [this] { return waitForever(); };
    deps.announceLimit = std::chrono::milliseconds(100);
    // The steps wait one after the other, 100 + 200 = 300 ms. Five percent early gives 285, hence
    // the lower bound of 280; waits running side by side would end near 200 and fail.
    deps.cleanupLimit = std::chrono::milliseconds(200);
    LogCapture logs;
    ExitApp exit(deps);
    QElapsedTimer clock;
    clock.start();
    blockOn(exit.run());
    QCOMPARE(steps_.last(), QStringLiteral("quit"));
    // Both limits were waited out (Qt's coarse timers may fire up to 5 % early).
    QVERIFY(clock.elapsed() >= 280);
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(logs.hasWarning(QStringLiteral("TrayHelper"), QStringLiteral("Exit cleanup did not complete")));
    QVERIFY(logs.hasWarning(QStringLiteral("TrayHelper"), QStringLiteral("Stopping the server did not complete")));
  }

  void failingStepsDoNotStopTheExit() {
    ExitAppDependencies deps = recordingSteps();
    deps.flushHistory = [] { throw std::runtime_error("disk full"); };
    deps.removeTrayIcon = [] { throw std::runtime_error("tray gone"); };
    deps.stopServer = []() -> QCoro::Task<> {
      throw std::runtime_error("already stopped");
      // Never reached, but it makes the lambda a coroutine: the exception is kept in the task and
      // surfaces where that is awaited, not at the call.
      co_return;
    };
    LogCapture logs;
    ExitApp exit(deps);
    blockOn(exit.run());
    QCOMPARE(steps_.last(), QStringLiteral("quit"));
    QVERIFY(logs.hasWarning(QStringLiteral("TrayHelper"), QStringLiteral("receive history")));
    // Here the throwing tray step causes this warning, the same text as for a step that runs out
    // of time.
    QVERIFY(logs.hasWarning(QStringLiteral("TrayHelper"), QStringLiteral("Exit cleanup did not complete")));
    QVERIFY(logs.hasWarning(QStringLiteral("TrayHelper"), QStringLiteral("Stopping the server failed")));
  }
};

QTEST_GUILESS_MAIN(ExitAppTest)
#include "tst_exit_app.moc"
