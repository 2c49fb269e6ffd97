/*
 * Pins down the exact text of byte sizes and of the one-line transfer summary. Size rows go
 * straight to formatByteSize(), while summaries are built by formatTransferStats() and passed
 * through a NetworkLogService, so the expected strings include the tag the log adds. The rows
 * concentrate on rounding, unit limits, missing or reversed times and overflow.
 */
#include "transfer/history/transfer_stats.h"

#include "core/network_log/network_log_service.h"

#include <QTest>

using namespace pelmora;

namespace {

// The line as the network log shows it: the stats channel writes the tag.
QString loggedLine(const QString& text) {
  // A fresh service for each call makes back() the line just logged; the text is returned by
  // value, so it outlives the service.
  NetworkLogService networkLog;
  networkLog.log(NetworkLogChannel::stats, text);
  return networkLog.state().back().log;
}

}  // namespace

class TransferStatsTest : public QObject {
  Q_OBJECT

 private slots:
  void formatsByteSizesInSteps_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1.0 KiB";
    // 1280 / 1024 is exactly 1.25, so this row tells rounding half up (1.3) from rounding half to
    // even (1.2).
    QTest::newRow("1280 rounds half up") << qint64(1280) << "1.3 KiB";
    QTest::newRow("1536") << qint64(1536) << "1.5 KiB";
    // The unit is chosen from the byte count before rounding: 1023.999 KiB prints as 1024.0 KiB
    // and does not move up to MiB.
    QTest::newRow("just below a MiB") << qint64(1048575) << "1024.0 KiB";
    QTest::newRow("1 MiB") << qint64(1048576) << "1.0 MiB";
    // GiB is the largest unit, so the number grows past 1024 instead.
    QTest::newRow("1 TiB stays in GiB") << qint64(1099511627776) << "1024.0 GiB";
  }

  void formatsByteSizesInSteps() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(formatByteSize(bytes), text);
  }

  void formatsTheSummaryLine_data() {
    QTest::addColumn<std::vector<FileStat>>("stats");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<std::optional<qint64>>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<QString>("line");
    // About 2,000,000 bytes in 11600 - 10000 = 1600 ms is 1,250,000 B/s, or 1.19 MiB/s, shown as
    // 1.2.
    QTest::newRow("one failed, one finished")
        << std::vector<FileStat>{{1000, FileStatus::failed, true}, {2000000, FileStatus::finished, true}}
        << "finished-with-errors" << std::optional<qint64>(10000) << qint64(11600)
        << "[STATS] receive finished-with-errors with Office PC: 1.9 MiB/1.9 MiB transferred, 1 ok, 1 failed, "
           "0 skipped, 1600ms, 1.2 MiB/s";
    // Without a start time the duration and the speed are both 0, which also avoids dividing by
    // zero.
    QTest::newRow("canceled before any upload")
        << std::vector<FileStat>{{500, FileStatus::queue, true}, {500, FileStatus::queue, true}}
        << "canceled-by-sender" << std::optional<qint64>() << qint64(5000)
        << "[STATS] receive canceled-by-sender with Office PC: 0 B/1000 B transferred, 0 ok, 0 failed, 0 skipped, "
           "0ms, 0 B/s";
    // 5000 - 9000 would be negative, so the duration is held at 0 and the speed follows.
    QTest::newRow("end before start")
        << std::vector<FileStat>{{10, FileStatus::finished, true}} << "finished" << std::optional<qint64>(9000)
        << qint64(5000)
        << "[STATS] receive finished with Office PC: 10 B/10 B transferred, 1 ok, 0 failed, 0 skipped, 0ms, 0 B/s";
    // The 4096 skipped bytes appear in neither the transferred nor the offered size; 1024 bytes in
    // 1000 ms gives 1.0 KiB/s.
    QTest::newRow("skipped files count only as skipped")
        << std::vector<FileStat>{{4096, FileStatus::skipped, false}, {1024, FileStatus::finished, true}}
        << "finished" << std::optional<qint64>(0) << qint64(1000)
        << "[STATS] receive finished with Office PC: 1.0 KiB/1.0 KiB transferred, 1 ok, 0 failed, 1 skipped, "
           "1000ms, 1.0 KiB/s";
    const qint64 max = std::numeric_limits<qint64>::max();
    // The sizes saturate at 2^63 - 1 bytes, shown as 2^33 GiB. The true time span does not fit in
    // a qint64 either; the expected duration is 2^62 ms, which makes 2 bytes per ms, or 2000 B/s,
    // printed as 2.0 KiB/s.
    QTest::newRow("offered sizes that overflow saturate")
        << std::vector<FileStat>{{max, FileStatus::finished, true}, {max, FileStatus::finished, true}} << "finished"
        << std::optional<qint64>(std::numeric_limits<qint64>::min()) << max
        << "[STATS] receive finished with Office PC: 8589934592.0 GiB/8589934592.0 GiB transferred, 2 ok, 0 failed, "
           "0 skipped, 4611686018427387904ms, 2.0 KiB/s";
  }

  void formatsTheSummaryLine() {
    QFETCH(std::vector<FileStat>, stats);
    QFETCH(QString, outcome);
    QFETCH(std::optional<qint64>, startMs);
    QFETCH(qint64, endMs);
    QFETCH(QString, line);
    QCOMPARE(loggedLine(formatTransferStats(QStringLiteral("Office PC"), QStringLiteral("receive"), endMs, stats,
                                            outcome, startMs)),
             line);
  }

  // Chained QString::arg() calls would fill markers inside an alias that was already inserted, so
  // the alias has to come out untouched. The empty file list also checks that all counts and sizes
  // print as zero.
  void keepsAnAliasThatLooksLikePlaceholders() {
    const QString line = loggedLine(
        formatTransferStats(QStringLiteral("%1 %7 %10"), QStringLiteral("send"), 0, {}, QStringLiteral("finished"), {}));
    QCOMPARE(line, QStringLiteral("[STATS] send finished with %1 %7 %10: 0 B/0 B transferred, 0 ok, 0 failed, "
                                  "0 skipped, 0ms, 0 B/s"));
  }
};


QTEST_GUILESS_MAIN(TransferStatsTest)
#include "tst_transfer_stats.moc"
