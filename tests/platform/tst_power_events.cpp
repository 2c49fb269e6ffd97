// Sleep, wake-up and shutdown from a small logind on the private system bus, which
// hands out its delay inhibitor as a real file descriptor: the test sees when the
// program lets go of it.

#include "core/container/block_on.h"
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

const QString kLogindBus = QStringLiteral("fake-logind");

struct InhibitCall {
  QString what, who, why, mode;
  int readEnd = -1;  // of a pipe whose only write end went to the caller
};

// The parts of logind's manager the program uses.
class FakeLogind : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  FakeLogind() : bus_(QDBusConnection::connectToBus(QDBusConnection::SystemBus, kLogindBus)) {}
  ~FakeLogind() override {
    bus_.unregisterObject(QString::fromLatin1(PowerEvents::path));
    bus_.unregisterService(QString::fromLatin1(PowerEvents::service));
    QDBusConnection::disconnectFromBus(kLogindBus);
    for (const InhibitCall& call : calls) ::close(call.readEnd);
  }

  bool publish() {
    return bus_.isConnected() && (bus_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing) &&
           bus_.registerObject(QString::fromLatin1(PowerEvents::path), this, QDBusConnection::ExportScriptableSlots) &&
           bus_.registerService(QString::fromLatin1(PowerEvents::service));
  }

  void emitSignal(const char* name, bool start) {
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(PowerEvents::path),
                                                     QString::fromLatin1(PowerEvents::interface),
                                                     QString::fromLatin1(name));
    signal << start;
    bus_.send(signal);
  }

  // The caller's copy of inhibitor `index` is closed when no write end is left.
  bool released(int index) const {
    pollfd fd{calls.at(index).readEnd, POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1 && (fd.revents & POLLHUP);
  }

  std::vector<InhibitCall> calls;

 public slots:
  Q_SCRIPTABLE QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                               const QString& mode) {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    calls.push_back({what, who, why, mode, ends[0]});
    QDBusUnixFileDescriptor handed(ends[1]);  // a copy of the write end travels
    ::close(ends[1]);
    return handed;
  }

 private:
  QDBusConnection bus_;
};

// Holds each handler run until the test lets it finish.
class Gate : public QObject {
  Q_OBJECT
 signals:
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
    logind_ = std::make_unique<FakeLogind>();
    QVERIFY(logind_->publish());
    events_ = std::make_unique<PowerEvents>(handler());
    blockOn(events_->start());
  }

  void cleanup() {
    events_.reset();
    logind_.reset();
  }

  void takesADelayInhibitorAtStart() {
    QCOMPARE(logind_->calls.size(), std::size_t(1));
    const InhibitCall& call = logind_->calls[0];
    QCOMPARE(call.what, QStringLiteral("sleep:shutdown"));
    QCOMPARE(call.who, QStringLiteral("Pelmora"));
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
    QTest::qWait(100);
    QVERIFY(!logind_->released(0));  // the machine waits for the announcement

    emit gate_.opened();
    QTRY_VERIFY(logind_->released(0));
    QVERIFY(!events_->holdsInhibitor());
  }

  void wakeUpTakesANewInhibitorFirst() {
    logind_->emitSignal("PrepareForSleep", true);
    QTRY_VERIFY(logind_->released(0));
    logind_->emitSignal("PrepareForSleep", false);
    QTRY_COMPARE(reported_, (std::vector{PowerEvent::sleep, PowerEvent::wakeUp}));
    QCOMPARE(logind_->calls.size(), std::size_t(2));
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
      throw std::runtime_error("no network");
      co_return;
    });
    blockOn(events_->start());
    LogCapture logs;
    logind_->emitSignal("PrepareForSleep", true);
    QTRY_VERIFY(logind_->released(1));
    QVERIFY(logs.hasWarning(QStringLiteral("PowerEvents"), QStringLiteral("Handling a power event failed")));
  }

  void withoutLogindItWarnsOnceAndRunsOn() {
    logind_.reset();
    LogCapture logs;
    PowerEvents events(handler());
    blockOn(events.start());
    QVERIFY(!events.holdsInhibitor());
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
