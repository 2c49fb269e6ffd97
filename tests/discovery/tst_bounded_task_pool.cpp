/*
 * Checks BoundedTaskPool and SharedTask with tasks that only sleep and then answer or throw. timed
 * makes such tasks and counts them in a Gauge, and drain reads a pool until it has no more
 * results. Tests that must act while tasks run start a coroutine without awaiting it and let the
 * QTRY macros run the event loop. The tasks hold the Gauge by reference, so it has to outlive
 * them.
 */
#include "core/shared_task.h"
#include "discovery/bounded_task_pool.h"

#include <QCoro/QCoroTimer>

#include <QTest>

#include <chrono>

using namespace pelmora;
using namespace std::chrono_literals;

namespace {

// A task that answers `value` after `delay`, counting how many run at once.
struct Gauge {
  int running = 0;
  int peak = 0;
  // Only ever grows, so it shows how many task bodies began, failed ones included.
  int started = 0;
};

std::function<QCoro::Task<int>()> timed(Gauge& gauge, int value, std::chrono::milliseconds delay,
                                        bool fails = false) {
  // The values live in the function object, not in the coroutine it starts, so the caller must
  // keep that object until the task has ended.
  return [&gauge, value, delay, fails]() -> QCoro::Task<int> {
    ++gauge.started;
    gauge.peak = std::max(gauge.peak, ++gauge.running);
    co_await QCoro::sleepFor(delay);
    --gauge.running;
    // Thrown after the count went down, so a failing task does not leave running too high.
    if (fails) throw std::runtime_error("refused");
    co_return value;
  };
}

// The pool is taken by value: the coroutine's own reference keeps it alive across the waits.
QCoro::Task<std::vector<int>> drain(std::shared_ptr<BoundedTaskPool<int>> pool) {
  std::vector<int> results;
  while (auto result = co_await pool->next()) results.push_back(*result);
  co_return results;
}

}  // namespace

class BoundedTaskPoolTest : public QObject {
  Q_OBJECT

 private slots:
  void runsAtMostTheLimitAndDeliversInFinishingOrder() {
    Gauge gauge;
    // With two workers the tasks end at about 20, 80, 90, 100 and 300 ms.
    std::vector<BoundedTaskPool<int>::TaskFn> tasks{timed(gauge, 1, 300ms), timed(gauge, 2, 20ms),
                                                    timed(gauge, 3, 60ms), timed(gauge, 4, 10ms),
                                                    timed(gauge, 5, 10ms)};
    auto pool = BoundedTaskPool<int>::start(2, std::move(tasks));
    QCOMPARE(gauge.started, 2);  // started at creation, no more than the limit
    const auto results = QCoro::waitFor(drain(pool));
    QCOMPARE(gauge.peak, 2);
    QCOMPARE(gauge.started, 5);
    // 2 ends first, then 3 (started at 20 ms), 4 and 5 behind it; 1 last at 300 ms.
    QCOMPARE(results, (std::vector<int>{2, 3, 4, 5, 1}));
    QVERIFY(pool->isClosed());
  }

  void dropsFailingTasksAndClosesWhenAllFail() {
    Gauge gauge;
    // One failure comes before the only success and one after it, so neither may end the pool or
    // reach the reader.
    auto pool = BoundedTaskPool<int>::start(
        3, std::vector<BoundedTaskPool<int>::TaskFn>{timed(gauge, 1, 10ms, true), timed(gauge, 2, 5ms),
                                                     timed(gauge, 3, 1ms, true)});
    QCOMPARE(QCoro::waitFor(drain(pool)), std::vector<int>{2});

    auto allFail = BoundedTaskPool<int>::start(
        2, std::vector<BoundedTaskPool<int>::TaskFn>{timed(gauge, 1, 5ms, true), timed(gauge, 2, 5ms, true)});
    QCOMPARE(QCoro::waitFor(drain(allFail)), std::vector<int>{});
    QVERIFY(allFail->isClosed());
  }

  void cancelDeliversNothingAndClosesWhenTheLastRunningTaskEnds() {
    Gauge gauge;
    std::vector<BoundedTaskPool<int>::TaskFn> tasks;
    // Delays run from 30 to 210 ms. The three that start first need at least 30 ms, so all are
    // still running at the cancel below.
    for (int i = 0; i < 10; ++i) tasks.push_back(timed(gauge, i, std::chrono::milliseconds(30 + 20 * i)));
    auto pool = BoundedTaskPool<int>::start(3, std::move(tasks));
    bool finished = false;
    std::vector<int> results;
    // State goes in as parameters, not captures: the lambda is gone after this statement, while
    // its coroutine still runs.
    [](auto pool, auto& results, bool& finished) -> QCoro::Task<> {
      results = co_await drain(pool);
      finished = true;
    }(pool, results, finished);

    pool->cancel();
    QCOMPARE(gauge.running, 3);
    QVERIFY(!pool->isClosed());  // three still run
    QTRY_COMPARE(gauge.running, 0);
    QTRY_VERIFY(finished);
    QVERIFY(pool->isClosed());
    QVERIFY(results.empty());
    QCOMPARE(gauge.started, 3);  // nothing queued started after the cancel
  }

  void asksTheSourceOnlyWhenAWorkerIsFree() {
    // A range of a million addresses must not be built up front.
    Gauge gauge;
    int generated = 0;
    // An empty answer from the source means there are no more tasks.
    auto pool = BoundedTaskPool<int>::start(4, [&]() -> std::optional<BoundedTaskPool<int>::TaskFn> {
      if (generated == 1'000'000) return std::nullopt;
      return timed(gauge, generated++, 1ms);
    });
    QVERIFY2(generated <= 5, qPrintable(QString::number(generated)));  // the running four and one ahead
    int seen = 0;
    [](auto pool, int& seen) -> QCoro::Task<> {
      while (co_await pool->next()) {
        // Cancelled from inside the reader: the following next() must answer empty, or seen would
        // pass 20.
        if (++seen == 20) pool->cancel();
      }
    }(pool, seen);
    QTRY_VERIFY(pool->isClosed());
    QCOMPARE(seen, 20);
    // At most the 20 delivered, four running and one ahead.
    QVERIFY2(generated <= 25, qPrintable(QString::number(generated)));
  }

  void aReaderThatStopsLetsTheRestRunUnheard() {
    Gauge gauge;
    std::vector<BoundedTaskPool<int>::TaskFn> tasks;
    for (int i = 0; i < 6; ++i) tasks.push_back(timed(gauge, i, 5ms));
    auto pool = BoundedTaskPool<int>::start(2, std::move(tasks));
    const auto first = QCoro::waitFor(pool->next());
    QVERIFY(first.has_value());
    pool->stopListening();
    QTRY_VERIFY(pool->isClosed());
    // stopListening drops only the results; cancel would have kept the queued tasks from starting.
    QCOMPARE(gauge.started, 6);
    QCOMPARE(QCoro::waitFor(pool->next()), std::nullopt);
  }

  void sharedTaskAnswersEveryWaiterOnce() {
    int runs = 0;
    // The counter is a parameter, since the lambda itself does not outlive this statement.
    SharedTask<int> shared([](int& runs) -> QCoro::Task<int> {
      ++runs;
      co_await QCoro::sleepFor(10ms);
      co_return 42;
    }(runs));
    std::vector<int> answers;
    for (int i = 0; i < 3; ++i) {
      [](SharedTask<int> shared, std::vector<int>& answers) -> QCoro::Task<> {
        answers.push_back(co_await shared);
      }(shared, answers);
    }
    QTRY_COMPARE(answers.size(), std::size_t(3));
    QCOMPARE(answers, (std::vector<int>{42, 42, 42}));
    QCOMPARE(runs, 1);
    QVERIFY(shared.isDone());
    // A waiter that comes after the end still gets the answer.
    QCOMPARE(QCoro::waitFor([](SharedTask<int> s) -> QCoro::Task<int> { co_return co_await s; }(shared)), 42);

    SharedTask<> failing([]() -> QCoro::Task<> {
      co_await QCoro::sleepFor(1ms);
      throw std::runtime_error("broken");
    }());
    // The error is caught inside the coroutine and handed out as text; an empty text would mean
    // that nothing was thrown.
    const QString error = QCoro::waitFor([](SharedTask<> s) -> QCoro::Task<QString> {
      try {
        co_await s;
      } catch (const std::runtime_error& e) {
        co_return QString::fromUtf8(e.what());
      }
      co_return QString();
    }(failing));
    QCOMPARE(error, QString("broken"));
  }
};

// No GUI is needed, but the timers behind the sleeps need the event loop of a QCoreApplication.
QTEST_GUILESS_MAIN(BoundedTaskPoolTest)
#include "tst_bounded_task_pool.moc"
