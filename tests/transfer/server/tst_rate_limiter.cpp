/*
 * Checks the token bucket limiter against a clock that moves only when a test adds to it, so
 * limits of a minute are tested exactly and without waiting. Each test makes its own limiter,
 * spends tokens, moves the clock and looks at the result of tryAcquire or at the stored buckets.
 */
#include "transfer/server/rate_limiter.h"

#include <QTest>

using namespace pelmora;
using namespace std::chrono_literals;

class RateLimiterTest : public QObject {
  Q_OBJECT

 private:
  // Qt Test uses one object for all tests, so the time carries over from one to the next. Only
  // differences count.
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
  RateLimiter limiter(int capacity) {
    // The limiter reads now_ through this pointer, so it must not outlive the test object.
    return RateLimiter(capacity, [this] { return now_; });
  }

 private slots:
  void passesABurstOfCapacityThenOnePerShare_data() {
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("shareMs");
    // Capacity times share is 60000 ms in each row: a full bucket refills in one minute.
    QTest::newRow("info") << 60 << 1000;
    QTest::newRow("pre-upload") << 20 << 3000;
    QTest::newRow("pair") << 10 << 6000;
  }

  void passesABurstOfCapacityThenOnePerShare() {
    QFETCH(int, capacity);
    QFETCH(int, shareMs);
    RateLimiter limits = limiter(capacity);
    for (int i = 0; i < capacity; ++i) QVERIFY(limits.tryAcquire(QStringLiteral("10.0.0.1")));
    QVERIFY(!limits.tryAcquire(QStringLiteral("10.0.0.1")));
    now_ += std::chrono::milliseconds(shareMs - 1);
    QVERIFY(!limits.tryAcquire(QStringLiteral("10.0.0.1")));
    now_ += 1ms;
    QVERIFY(limits.tryAcquire(QStringLiteral("10.0.0.1")));
    QVERIFY(!limits.tryAcquire(QStringLiteral("10.0.0.1")));
  }

  void refusalWithoutAWholeTokenKeepsTheRefillTime() {
    RateLimiter limits = limiter(10);
    for (int i = 0; i < 10; ++i) QVERIFY(limits.tryAcquire(QStringLiteral("a")));
    const auto start = limits.buckets().at(QStringLiteral("a")).lastRefill;
    for (int i = 0; i < 5; ++i) {
      // With capacity 10 a token takes 6 s. If a refusal moved lastRefill, a client asking once a
      // second would never earn one.
      now_ += 1s;
      QVERIFY(!limits.tryAcquire(QStringLiteral("a")));
      QCOMPARE(limits.buckets().at(QStringLiteral("a")).lastRefill, start);
    }
    now_ += 1s;  // six seconds added up: one token
    QVERIFY(limits.tryAcquire(QStringLiteral("a")));
    QCOMPARE(limits.buckets().at(QStringLiteral("a")).lastRefill, now_);
  }

  void clientsNeverShareABucket() {
    RateLimiter limits = limiter(1);
    QVERIFY(limits.tryAcquire(QStringLiteral("10.0.0.1")));
    QVERIFY(limits.tryAcquire(QStringLiteral("10.0.0.2")));
    QVERIFY(!limits.tryAcquire(QStringLiteral("10.0.0.1")));
  }

  void idleBucketsAreForgottenAfterTwoWindows() {
    RateLimiter limits = limiter(2);
    QVERIFY(limits.tryAcquire(QStringLiteral("a")));
    QVERIFY(limits.tryAcquire(QStringLiteral("a")));
    now_ += 120s;
    // Another client makes the call, because forgetting "a" must not depend on "a" coming back.
    QVERIFY(limits.tryAcquire(QStringLiteral("b")));
    QVERIFY2(limits.buckets().contains(QStringLiteral("a")), "a bucket exactly 120 s old stays");
    now_ += 1ms;
    QVERIFY(limits.tryAcquire(QStringLiteral("b")));
    QVERIFY(!limits.buckets().contains(QStringLiteral("a")));
    QVERIFY(limits.tryAcquire(QStringLiteral("a")));
    QCOMPARE(limits.buckets().at(QStringLiteral("a")).tokens, 1);
  }

  void refillNeverExceedsCapacity() {
    RateLimiter limits = limiter(3);
    QVERIFY(limits.tryAcquire(QStringLiteral("a")));
    // A share is 20 s, so 100 s are worth 5 tokens. The 2 left would become 7, but the cap holds
    // them at 3, and the next call leaves 2.
    now_ += 100s;
    QVERIFY(limits.tryAcquire(QStringLiteral("a")));
    QCOMPARE(limits.buckets().at(QStringLiteral("a")).tokens, 2);
  }
};

QTEST_GUILESS_MAIN(RateLimiterTest)
#include "tst_rate_limiter.moc"
