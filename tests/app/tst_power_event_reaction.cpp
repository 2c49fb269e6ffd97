// The program's reaction to sleep, wake-up and shutdown, driven by a small logind on
// the private system bus.

#include "app/power_event_reaction.h"
#include "core/container/block_on.h"
#include "fake_logind.h"
#include "store_fixture.h"

#include <QTest>

using namespace pelmora;

// Each test gets a fresh FakeLogind and PowerEvents; signals go in on one side, and the steps they
// trigger are read from steps_ by name and order.
class PowerEventReactionTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeLogind> logind_;
  std::unique_ptr<PowerEvents> events_;
  QStringList steps_;
  // Name of the step that throws; empty lets all of them succeed, since no step has an empty name.
  QString failingStep_;

  // The name is recorded before the throw, so a failing step still shows up in steps_.
  std::function<QCoro::Task<>()> step(const QString& name) {
    return [this, name]() -> QCoro::Task<> {
      steps_ << name;
      if (name == failingStep_) throw std::runtime_error("network down");
      co_return;
    };
  }

  PowerEventReactionDependencies recordingSteps() {
    return {
        .announceExit = step(QStringLiteral("announce")),
        .initNetworkState = step(QStringLiteral("network")),
        .restartDiscovery = step(QStringLiteral("restart")),
        .forcedQuickScan = step(QStringLiteral("scan")),
        .exitApp = step(QStringLiteral("exit")),
    };
  }

 private slots:
  void init() {
    steps_.clear();
    failingStep_.clear();
    logind_ = std::make_unique<FakeLogind>();
    // The fake is published first, so that it is on the bus when events_ starts.
    QVERIFY(logind_->publish());
    events_ = std::make_unique<PowerEvents>(powerEventReaction(recordingSteps()));
    blockOn(events_->start());
  }

  void cleanup() {
    events_.reset();
    logind_.reset();
  }

  void sleepAnnouncesTheExit() {
    logind_->emitSignal("PrepareForSleep", true);
    // The steps are compared right after this wait, with no wait of their own, so the announcement
    // has to be recorded before the release is seen.
    QTRY_VERIFY(logind_->released(0));
    QCOMPARE(steps_, QStringList{"announce"});
  }

  void wakeUpReadsTheNetworkRestartsDiscoveryAndScans() {
    logind_->emitSignal("PrepareForSleep", true);
    logind_->emitSignal("PrepareForSleep", false);
    QTRY_COMPARE(steps_, (QStringList{"announce", "network", "restart", "scan"}));
  }

  void shutdownEndsThroughTheExitRoutine() {
    logind_->emitSignal("PrepareForShutdown", true);
    QTRY_VERIFY(logind_->released(0));
    QCOMPARE(steps_, QStringList{"exit"});
  }

  void aFailingStepEndsOnlyThatEvent() {
    failingStep_ = QStringLiteral("network");
    LogCapture logs;
    logind_->emitSignal("PrepareForSleep", true);
    logind_->emitSignal("PrepareForSleep", false);
    QTRY_VERIFY(logs.hasWarning(QStringLiteral("HomePage"), QStringLiteral("Handling a power event failed")));
    // The network step recorded itself and then threw, so restart and scan are missing.
    QCOMPARE(steps_, (QStringList{"announce", "network"}));
    // A second sleep shows that events are still handled: the count of announce goes from 1 to 2.
    logind_->emitSignal("PrepareForSleep", true);
    QTRY_COMPARE(steps_.count(QStringLiteral("announce")), 2);
  }
};

QTEST_GUILESS_MAIN(PowerEventReactionTest)
#include "tst_power_event_reaction.moc"
