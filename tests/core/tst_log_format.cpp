/*
 * Checks the text that log records turn into, the moment printed lines reach standard output, the
 * root level chosen from command-line arguments, and the filtering of named loggers by that level.
 * Records are built by recordAt, mostly at the fixed instant kMorning, and compared as whole
 * strings with their padding. The time zone is set to UTC before the first test because the
 * expected texts are written in UTC. Standard output, the root level and the root listener belong
 * to the whole process, so the tests that change them also set them back.
 */
#include "core/logging/log_record.h"
#include "core/logging/logger.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <ctime>

#include <unistd.h>

using namespace pelmora;
using namespace std::chrono;

namespace {

// 2024-05-01 08:30:00 UTC
constexpr sys_seconds kMorning{seconds{1714552200}};

// The logger name is always "Init", and error and stack trace start empty; a test that needs them
// sets them on the returned record.
LogRecord recordAt(system_clock::time_point time, LogLevel level, QString message) {
  return LogRecord{time, level, QStringLiteral("Init"), std::move(message), std::nullopt, std::nullopt};
}

// A file that cannot be opened yields "unreadable", so the comparison shows that cause instead of
// looking like missing output.
QByteArray contentsOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

}  // namespace

class LogFormatTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The C library takes up a changed TZ through tzset, so both calls come before any time is
    // formatted.
    qputenv("TZ", "UTC");
    tzset();
  }

  void formatsLine_data() {
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    // 250'000 microseconds are exactly 250 milliseconds with nothing left over, so three digits
    // are enough. The next row leaves a rest of 123 and prints all six.
    QTest::newRow("whole milliseconds print three digits")
        << qint64(250'000) << int(LogLevel::info) << QStringLiteral("hello")
        << QStringLiteral("2024-05-01 08:30:00.250    [INFO] [Init] hello\n");
    QTest::newRow("microseconds print six digits")
        << qint64(250'123) << int(LogLevel::info) << QStringLiteral("hello")
        << QStringLiteral("2024-05-01 08:30:00.250123    [INFO] [Init] hello\n");
    // Leading zeros are kept: 7 microseconds print as .000007.
    QTest::newRow("sub-millisecond only") << qint64(7) << int(LogLevel::fine) << QStringLiteral("x")
                                          << QStringLiteral("2024-05-01 08:30:00.000007    [FINE] [Init] x\n");
    // The level is right-aligned with its brackets to nine characters, after one separating space.
    // "[WARNING]" fills all nine and gets that single space, "[INFO]" has six and gets four
    // spaces, "[ALL]" has five and gets five.
    QTest::newRow("warning is not padded") << qint64(0) << int(LogLevel::warning) << QStringLiteral("bad")
                                           << QStringLiteral("2024-05-01 08:30:00.000 [WARNING] [Init] bad\n");
    QTest::newRow("all is padded to nine") << qint64(0) << int(LogLevel::all) << QStringLiteral("a")
                                           << QStringLiteral("2024-05-01 08:30:00.000     [ALL] [Init] a\n");
    // The space after the logger name stays even when no message follows it.
    QTest::newRow("empty message") << qint64(0) << int(LogLevel::info) << QString()
                                   << QStringLiteral("2024-05-01 08:30:00.000    [INFO] [Init] \n");
    // The line break becomes a backslash and the letter n, so the record still holds just one real
    // line break, at its end. The rest of the imitated header stays readable as message text.
    QTest::newRow("newline from a peer cannot start a line")
        << qint64(0) << int(LogLevel::info) << QStringLiteral("alias\n2024-01-01 00:00:00.000 [WARNING] [Init] fake")
        << QStringLiteral("2024-05-01 08:30:00.000    [INFO] [Init] alias\\n2024-01-01 00:00:00.000 [WARNING] [Init] fake\n");
    // Tab and carriage return get their short forms, while 0x1b and 0x7f become \x and two hex
    // digits. The "[31m" after the escape character is printable and stays.
    QTest::newRow("terminal escapes and tabs are escaped")
        << qint64(0) << int(LogLevel::info) << QStringLiteral("a\x1b[31mred\tb\r\x7f")
        << QStringLiteral("2024-05-01 08:30:00.000    [INFO] [Init] a\\x1b[31mred\\tb\\r\\x7f\n");
    QTest::newRow("non-ASCII text stays") << qint64(0) << int(LogLevel::info) << QStringLiteral("Grüße 名前")
                                          << QStringLiteral("2024-05-01 08:30:00.000    [INFO] [Init] Grüße 名前\n");
  }

  void formatsLine() {
    QFETCH(qint64, micros);
    QFETCH(int, level);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(formatLogRecord(recordAt(kMorning + microseconds{micros}, LogLevel(level), message)), expected);
  }

  // Lines following one another each carry their own time, within one second, across
  // its end and before 1970, as the full date and time reads it.
  void linesInARowKeepTheirOwnTimes() {
    // The times step forward over a second's end, then back, then an hour ahead and below zero, so
    // text kept from the previous line would show up as wrong. Before 1970 the fraction still
    // counts up from the whole second below: one microsecond before zero is second -1 plus 999999,
    // not second 0 with a negative rest.
    const QList<system_clock::time_point> times{
        kMorning + microseconds{999'999}, kMorning + microseconds{1'000'000}, kMorning + microseconds{1'000'001},
        kMorning,                         kMorning + seconds{3600},         sys_seconds{seconds{-1}} + microseconds{500},
        sys_seconds{seconds{-1}},         sys_seconds{seconds{0}} - microseconds{1}};
    const QStringList expected{
        QStringLiteral("2024-05-01 08:30:00.999999"), QStringLiteral("2024-05-01 08:30:01.000"),
        QStringLiteral("2024-05-01 08:30:01.000001"), QStringLiteral("2024-05-01 08:30:00.000"),
        QStringLiteral("2024-05-01 09:30:00.000"),    QStringLiteral("1969-12-31 23:59:59.000500"),
        QStringLiteral("1969-12-31 23:59:59.000"),    QStringLiteral("1969-12-31 23:59:59.999999")};
    QStringList shown;
    for (const system_clock::time_point time : times) shown << formatLogTime(time);
    QCOMPARE(shown, expected);
  }

  void writesErrorAndStackTraceOnLinesOfTheirOwn() {
    LogRecord record = recordAt(kMorning, LogLevel::warning, QStringLiteral("Starting server failed"));
    // A line break inside the error is escaped, while those in the stack trace are kept, because a
    // trace is expected to span several lines.
    record.error = QStringLiteral("Address in use\nforged line");
    record.stackTrace = QStringLiteral("#0 start\n#1 main");
    QCOMPARE(formatLogRecord(record), QStringLiteral("2024-05-01 08:30:00.000 [WARNING] [Init] Starting server failed\n"
                                                     "Address in use\\nforged line\n"
                                                     "#0 start\n#1 main\n"));
  }

  // Lines reach the output together within a tenth of a second, a warning at once: none
  // waits in the buffer for the process to end.
  void printedLinesReachTheOutputSoon() {
    QTemporaryFile output;
    QVERIFY(output.open());
    // Sends out what is already buffered, which would otherwise land in the temporary file after
    // the switch.
    std::fflush(stdout);
    // Keeps a second descriptor for the real output, needed to switch back below.
    const int shown = dup(STDOUT_FILENO);
    dup2(output.handle(), STDOUT_FILENO);
    printLogRecordToStdout(recordAt(kMorning, LogLevel::info, QStringLiteral("first")));
    printLogRecordToStdout(recordAt(kMorning, LogLevel::info, QStringLiteral("second")));
    // Waits well past the tenth of a second while events are processed, with no flush by the test
    // itself.
    QTest::qWait(250);
    // Reads through a separate open of the file. Reading from output would move the file offset
    // that standard output now shares with it.
    const QByteArray afterAWhile = contentsOf(output.fileName());
    printLogRecordToStdout(recordAt(kMorning, LogLevel::warning, QStringLiteral("bad")));
    // Read without any wait, so the warning must have been written before the print call returned.
    const QByteArray afterTheWarning = contentsOf(output.fileName());
    // Flushes while the descriptor still points at the file, so leftover text does not turn up in
    // the real output.
    std::fflush(stdout);
    dup2(shown, STDOUT_FILENO);
    close(shown);
    // Compared only after the switch back: a failing QCOMPARE leaves the function at once and
    // would skip the restore, and its report belongs in the real output.
    QCOMPARE(afterAWhile, QByteArray("2024-05-01 08:30:00.000    [INFO] [Init] first\n"
                                      "2024-05-01 08:30:00.000    [INFO] [Init] second\n"));
    QCOMPARE(afterTheWarning, afterAWhile + "2024-05-01 08:30:00.000 [WARNING] [Init] bad\n");
  }

  void verboseSwitchIsWholeArgumentAndCaseSensitive_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("level");
    QTest::newRow("none") << QStringList{} << int(LogLevel::info);
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << int(LogLevel::all);
    QTest::newRow("--verbose") << QStringList{QStringLiteral("--verbose")} << int(LogLevel::all);
    QTest::newRow("anywhere") << QStringList{QStringLiteral("/startup"), QStringLiteral("-v")} << int(LogLevel::all);
    QTest::newRow("-V") << QStringList{QStringLiteral("-V")} << int(LogLevel::info);
    QTest::newRow("--Verbose") << QStringList{QStringLiteral("--Verbose")} << int(LogLevel::info);
    QTest::newRow("-verbose") << QStringList{QStringLiteral("-verbose")} << int(LogLevel::info);
    // Both arguments contain "-v" but neither equals it, so the level stays at info.
    QTest::newRow("part of an argument") << QStringList{QStringLiteral("-vv"), QStringLiteral("x-v")}
                                         << int(LogLevel::info);
  }

  void verboseSwitchIsWholeArgumentAndCaseSensitive() {
    QFETCH(QStringList, arguments);
    QFETCH(int, level);
    QCOMPARE(int(rootLogLevelForArguments(arguments)), level);
  }

  void rootLevelFiltersNamedLoggers() {
    std::vector<LogRecord> seen;
    const LogListener previous = setRootLogListener([&](const LogRecord& record) { seen.push_back(record); });
    const Logger logger(QStringLiteral("NearbyDevices"));

    setRootLogLevel(LogLevel::info);
    // Below the root level, so the listener is not called. The logger existed before the level was
    // set, which shows that the level is looked up at each call.
    logger.fine(QStringLiteral("Requesting 192.168.1.5"));
    logger.info(QStringLiteral("shown"));
    QCOMPARE(seen.size(), std::size_t(1));
    QCOMPARE(seen[0].message, QStringLiteral("shown"));
    QCOMPARE(seen[0].loggerName, QStringLiteral("NearbyDevices"));

    setRootLogLevel(LogLevel::all);
    logger.fine(QStringLiteral("Requesting 192.168.1.5"));
    QCOMPARE(seen.size(), std::size_t(2));
    QCOMPARE(int(seen[1].level), int(LogLevel::fine));

    setRootLogLevel(LogLevel::info);
    // The lambda refers to the local vector seen, so the former listener has to be back before
    // that vector goes away.
    setRootLogListener(previous);
  }
};

QTEST_GUILESS_MAIN(LogFormatTest)
#include "tst_log_format.moc"
