/*
 * Exercises the per-session progress state kept by TransferProgressNotifier and the value-style
 * updates of TransferProgress beneath it. Most tests drive a notifier through registration,
 * progress and status calls, then read the totals from state(); a listener and a counting wake
 * lock show which calls had a visible effect. The arithmetic tests skip the notifier and chain
 * withFileSizes() and withFileProgress(), sizes first, because progress is turned into bytes from
 * a known size. Each test builds its own objects, so nothing carries over between them.
 */
#include "transfer/history/display_wake_lock.h"
#include "transfer/history/transfer_progress_notifier.h"

#include <QTest>

using namespace pelmora;

namespace {

// Stands in for the real lock and counts calls rather than holding a flag, so a redundant request
// or release shows up as a wrong number. Tests declare it before the notifier that holds its
// pointer, so it is destroyed after that notifier.
class CountingWakeLock : public DisplayWakeLock {
 public:
  void request() override { ++requests; }
  void release() override { ++releases; }
  int requests = 0;
  int releases = 0;
};

const QString session = QStringLiteral("s1");

}  // namespace

class TransferProgressTest : public QObject {
  Q_OBJECT

 private slots:
  void registeringTheSameSizesTwiceNotifiesOnce() {
    CountingWakeLock wakeLock;
    TransferProgressNotifier notifier(&wakeLock);
    int notifications = 0;
    const Subscription counting = notifier.listen([&](const auto&, const auto&) { ++notifications; });

    // An empty file list must not create a session, or the lock would be requested with nothing to
    // transfer.
    notifier.registerFiles(session, {});
    QVERIFY(notifier.state().empty());
    QCOMPARE(wakeLock.requests, 0);

    notifier.registerFiles(session, {{"a", 100}, {"b", 300}});
    // Equal sizes change nothing, so listeners stay quiet and the count remains 1.
    notifier.registerFiles(session, {{"a", 100}, {"b", 300}});
    QCOMPARE(notifications, 1);
    QCOMPARE(wakeLock.requests, 1);
    QCOMPARE(notifier.state().at(session).totalBytes, 400);
  }

  void registeringFewerFilesDropsTheOthers() {
    TransferProgressNotifier notifier;
    notifier.registerFiles(session, {{"a", 100}, {"b", 300}});
    notifier.setFileProgress(session, "a", 0.5);
    notifier.setFileProgress(session, "b", 1.0);
    notifier.setFileStatus(session, "b", FileStatus::finished);
    // 100 * 0.5 + 300 * 1.0 = 350.
    QCOMPARE(notifier.state().at(session).transferredBytes, 350);

    // The new list replaces the old one: "a" keeps its 0.5 and gives 50 bytes, while "b" takes its
    // size, its bytes and its ended count with it.
    notifier.registerFiles(session, {{"a", 100}});
    const TransferProgress& progress = notifier.state().at(session);
    QCOMPARE(progress.totalBytes, 100);
    QCOMPARE(progress.transferredBytes, 50);
    QVERIFY(!progress.files.contains("b"));
    QCOMPARE(progress.endedFiles, std::size_t(0));
  }

  void progressIsClampedAndRoundedAwayFromZero_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<double>("reported");
    QTest::addColumn<double>("stored");
    QTest::addColumn<qint64>("transferred");
    QTest::newRow("above one") << qint64(10) << 1.5 << 1.0 << qint64(10);
    QTest::newRow("below zero") << qint64(10) << -0.2 << 0.0 << qint64(0);
    // 3 * 0.5 = 1.5 bytes, stored as 2.
    QTest::newRow("half a byte rounds up") << qint64(3) << 0.5 << 0.5 << qint64(2);
    // The largest qint64 becomes 2^63 when converted to double, one past the range, so converting
    // the product straight back would be undefined; the result must still be exactly the maximum.
    QTest::newRow("huge size stays in range") << std::numeric_limits<qint64>::max() << 1.0 << 1.0
                                              << std::numeric_limits<qint64>::max();
  }

  void progressIsClampedAndRoundedAwayFromZero() {
    QFETCH(qint64, size);
    QFETCH(double, reported);
    QFETCH(double, stored);
    QFETCH(qint64, transferred);
    const TransferProgress progress = TransferProgress{}.withFileSizes({{"a", size}}).withFileProgress("a", reported);
    QCOMPARE(progress.files.at("a").fraction, stored);
    QCOMPARE(progress.transferredBytes, transferred);
  }

  // Both sums, offered and transferred, must stop at the maximum, since signed overflow is
  // undefined.
  void sizesThatOverflowSaturate() {
    const qint64 max = std::numeric_limits<qint64>::max();
    const TransferProgress progress =
        TransferProgress{}.withFileSizes({{"a", max}, {"b", max}}).withFileProgress("a", 1.0).withFileProgress("b", 1.0);
    QCOMPARE(progress.totalBytes, max);
    QCOMPARE(progress.transferredBytes, max);
  }

  void progressOfUnknownFilesAndSessions() {
    TransferProgressNotifier notifier;
    // Progress may arrive before registration: the session is created with a file of size 0, so
    // the fraction is kept but yields no bytes.
    notifier.setFileProgress("never-registered", "x", 0.4);
    const TransferProgress& created = notifier.state().at("never-registered");
    QCOMPARE(created.files.at("x").size, 0);
    QCOMPARE(created.files.at("x").fraction, 0.4);
    QCOMPARE(created.transferredBytes, 0);

    notifier.registerFiles(session, {{"a", 10}});
    // Here the session exists but the file does not; without a known size, 0.7 adds nothing to the
    // total.
    notifier.setFileProgress(session, "unknown", 0.7);
    QCOMPARE(notifier.state().at(session).transferredBytes, 0);
  }

  void onlyFinishedAndFailedAreRecorded() {
    TransferProgressNotifier notifier;
    notifier.registerFiles(session, {{"a", 10}});
    int notifications = 0;
    const Subscription counting = notifier.listen([&](const auto&, const auto&) { ++notifications; });
    for (FileStatus status : {FileStatus::sending, FileStatus::queue, FileStatus::skipped}) {
      notifier.setFileStatus(session, "a", status);
    }
    QCOMPARE(notifications, 0);
    QCOMPARE(notifier.state().at(session).endedFiles, std::size_t(0));

    notifier.setFileStatus(session, "a", FileStatus::failed);
    notifier.setFileStatus(session, "a", FileStatus::failed);
    notifier.setFileStatus(session, "a", FileStatus::finished);
    // The first failed and the change to finished each notify; the repeated failed does not. The
    // ended count stays at 1 because it counts files, not status changes.
    QCOMPARE(notifications, 2);
    QCOMPARE(notifier.state().at(session).files.at("a").ended, FileStatus::finished);
    QCOMPARE(notifier.state().at(session).endedFiles, std::size_t(1));
  }

  void removingTheLastSessionReleasesTheWakeLock() {
    CountingWakeLock wakeLock;
    TransferProgressNotifier notifier(&wakeLock);
    notifier.registerFiles("one", {{"a", 1}});
    notifier.setFileProgress("two", "b", 0.5);  // not idle: no second request
    QCOMPARE(wakeLock.requests, 1);

    // Neither removal may release the lock: the first matches no session, and after the second
    // "two" is still present.
    notifier.removeSession("absent");
    notifier.removeSession("one");
    QCOMPARE(wakeLock.releases, 0);
    notifier.removeSession("two");
    QCOMPARE(wakeLock.releases, 1);
    QVERIFY(notifier.state().empty());
  }
};

QTEST_GUILESS_MAIN(TransferProgressTest)
#include "tst_transfer_progress.moc"
