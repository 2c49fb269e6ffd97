// Sleep, wake-up and shutdown from a small logind on the private system bus.

#include "core/container/block_on.h"
#include "fake_logind.h"
#include "platform/power_events.h"
#include "store_fixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <poll.h>
#include <unistd.h>

using namespace pelmora;

namespace {

// Holds each handler run until the test lets it finish.
class Gate : public QObject {
  Q_OBJECT
 signals:
  // An emission that nobody awaits is lost, so a test first waits for the handler's report and
  // emits only then.
  void opened();
};

}  // namespace

class PowerEventsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeLogind> logind_;
  std::unique_ptr<PowerEvents> events_;
  Gate gate_;
  std::vector<PowerEvent> reported_;
  std::vector<bool> heldWhileReporting_;
  bool holdHandler_ = false;

  // Notes the event and the inhibitor's state before it can suspend, so entries at the same index
  // in both vectors belong together. With holdHandler_ set, the run then stays suspended until the
  // gate opens.
  PowerEventHandler handler() {
    return [this](PowerEvent event) -> QCoro::Task<> {
      reported_.push_back(event);
      heldWhileReporting_.push_back(events_->holdsInhibitor());
      if (holdHandler_) co_await qCoro(&gate_, &Gate::opened);
    };
  }

 private slots:
  void init() {
    reported_.clear();
    heldWhileReporting_.clear();
    holdHandler_ = false;
    // The fake has to be on the bus before start(), which asks it for the inhibitor. After blockOn
    // that request is done, so each test begins with calls[0] made.
    logind_ = std::make_unique<FakeLogind>();
    QVERIFY(logind_->publish());
    events_ = std::make_unique<PowerEvents>(handler());
    blockOn(events_->start());
  }

  void cleanup() {
    // The events go first, while the logind they talk to still exists.
    events_.reset();
    logind_.reset();
  }

  void takesADelayInhibitorAtStart() {
    QCOMPARE(logind_->calls.size(), std::size_t(1));
    const InhibitCall& call = logind_->calls[0];
    QCOMPARE(call.what, QStringLiteral("sleep:shutdown"));
    QCOMPARE(call.who, QStringLiteral("Pelmora"));
    // A delay inhibitor only postpones sleep or shutdown until it is released or logind's time
    // limit passes; a block inhibitor would refuse them.
    QCOMPARE(call.mode, QStringLiteral("delay"));
    QVERIFY(!call.why.isEmpty());
    QVERIFY(events_->holdsInhibitor());
    QVERIFY(!logind_->released(0));
  }

  void sleepIsReportedBeforeTheInhibitorGoes() {
    holdHandler_ = true;
    logind_->emitSignal("PrepareForSleep", true);
    QTRY_COMPARE(reported_, std::vector{PowerEvent::sleep});
    QCOMPARE(heldWhileReporting_, std::vector{true});
    // A release that came too early would need a moment to show, so the check does not follow at
    // once.
    QTest::qWait(100);
    QVERIFY(!logind_->released(0));  // the machine waits for the announcement

    emit gate_.opened();
    QTRY_VERIFY(logind_->released(0));
    QVERIFY(!events_->holdsInhibitor());
  }

  void wakeUpTakesANewInhibitorFirst() {
    logind_->emitSignal("PrepareForSleep", true);
    QTRY_VERIFY(logind_->released(0));
    // The signal carries true before the sleep and false after it.
    logind_->emitSignal("PrepareForSleep", false);
    QTRY_COMPARE(reported_, (std::vector{PowerEvent::sleep, PowerEvent::wakeUp}));
    QCOMPARE(logind_->calls.size(), std::size_t(2));
    // The second true shows the order at wake-up: the new inhibitor was already held when the
    // handler ran.
    QCOMPARE(heldWhileReporting_, (std::vector{true, true}));
    QVERIFY(!logind_->released(1));
  }

  void eventsInQuickSuccessionRunInOrder() {
    holdHandler_ = true;
    logind_->emitSignal("PrepareForSleep", true);
    logind_->emitSignal("PrepareForSleep", false);
    QTRY_COMPARE(reported_, std::vector{PowerEvent::sleep});
    QTest::qWait(100);
    QCOMPARE(logind_->calls.size(), std::size_t(1));  // the wake-up waits for the sleep
    // Cleared before the gate opens, or the wake-up's handler would wait for a second opened()
    // that never comes.
    holdHandler_ = false;
    emit gate_.opened();
    QTRY_COMPARE(reported_, (std::vector{PowerEvent::sleep, PowerEvent::wakeUp}));
    QVERIFY(logind_->released(0));
    QCOMPARE(logind_->calls.size(), std::size_t(2));
    QVERIFY(events_->holdsInhibitor());
  }

  void shutdownIsReportedAsTerminate() {
    logind_->emitSignal("PrepareForShutdown", true);
    QTRY_COMPARE(reported_, std::vector{PowerEvent::terminate});
    QCOMPARE(heldWhileReporting_, std::vector{true});
    QTRY_VERIFY(logind_->released(0));
  }

  // A false after the true means the shutdown was called off. A second Inhibit call follows, but
  // no event is reported, so terminate remains the only entry.
  void aCancelledShutdownTakesTheInhibitorAgain() {
    logind_->emitSignal("PrepareForShutdown", true);
    QTRY_VERIFY(logind_->released(0));
    logind_->emitSignal("PrepareForShutdown", false);
    QTRY_COMPARE(logind_->calls.size(), std::size_t(2));
    QTRY_VERIFY(events_->holdsInhibitor());
    QCOMPARE(reported_, std::vector{PowerEvent::terminate});
  }

  void aFailingHandlerStillReleases() {
    events_ = std::make_unique<PowerEvents>([](PowerEvent) -> QCoro::Task<> {
      // The co_return is never reached, but it makes the lambda a coroutine. The exception is
      // therefore kept in the task and rethrown where that is awaited, instead of leaving the call
      // itself.
      throw std::runtime_error("no network");
      co_return;
    });
    blockOn(events_->start());
    LogCapture logs;
    logind_->emitSignal("PrepareForSleep", true);
    // Index 0 belongs to the events made in init(), so the inhibitor of this replacement is number
    // 1.
    QTRY_VERIFY(logind_->released(1));
    QVERIFY(logs.hasWarning(QStringLiteral("PowerEvents"), QStringLiteral("Handling a power event failed")));
  }

  void withoutLogindItWarnsOnceAndRunsOn() {
    logind_.reset();
    LogCapture logs;
    PowerEvents events(handler());
    blockOn(events.start());
    QVERIFY(!events.holdsInhibitor());
    // Only warnings are counted, so records of other levels may appear here; the test below allows
    // a single record in all.
    QCOMPARE(std::count_if(logs.records.begin(), logs.records.end(),
                           [](const LogRecord& r) { return r.level == LogLevel::warning; }),
             1);
  }

  void withoutASystemBusItWarnsOnceAndRunsOn() {
    LogCapture logs;
    PowerEvents events(handler(), QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), "none"));
    blockOn(events.start());
    QVERIFY(!events.holdsInhibitor());
    QCOMPARE(logs.records.size(), std::size_t(1));
    QCOMPARE(logs.records[0].level, LogLevel::warning);
    QCOMPARE(logs.records[0].loggerName, QStringLiteral("PowerEvents"));
  }
};

QTEST_GUILESS_MAIN(PowerEventsTest)
#include "tst_power_events.moc"
