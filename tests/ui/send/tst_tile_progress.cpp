/*
 * Checks how a send session is turned into the numbers and texts of a transfer card. Short file
 * rows become a session, buildTileProgress reduces that session and an optional progress record to
 * one data value, and the text functions read that value. Texts are compared against catalogues
 * picked by locale, so the app's current language plays no part. Qt Test runs a slot ending in
 * _data first and then calls its partner once for each row, where QFETCH reads the columns by name
 * and type.
 */
#include "l10n/locale_settings.h"
#include "ui/send/tile_progress.h"

#include <QtTest>

using namespace pelmora;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// One file of a made-up session. With token false the file gets no token, which is the state
// before the receiver has answered.
struct FileRow {
  QString id;
  qint64 size = 0;
  FileStatus status = FileStatus::queue;
  bool token = true;
};

// Builds a session in the sending state; a test that needs another state overwrites status
// afterwards. The session holds pointers to const files, so a file must be complete, token
// included, before it is inserted. Row "a" gives the name "a.bin" and the token "t-a".
SendSessionState sessionOf(const std::vector<FileRow>& files, std::optional<qint64> startTime = std::nullopt) {
  SendSessionState session;
  session.sessionId = QStringLiteral("s1");
  session.status = SessionStatus::sending;
  session.startTime = startTime;
  for (const FileRow& row : files) {
    SendingFile file;
    file.file.id = row.id;
    file.file.fileName = row.id + QStringLiteral(".bin");
    file.file.size = row.size;
    file.status = row.status;
    if (row.token) file.token = QStringLiteral("t-") + row.id;
    session.files.insert(row.id, std::make_shared<const SendingFile>(file));
  }
  return session;
}

// Both helpers ask for a fixed locale. Tests write ::english() and ::japanese() where a fetched
// column of the same name would hide the function.
const Translations& english() { return *LocaleSettings::instance().translationsFor(AppLocale::en); }
const Translations& japanese() { return *LocaleSettings::instance().translationsFor(AppLocale::ja); }

}  // namespace

class TestTileProgress : public QObject {
  Q_OBJECT

 private slots:
  // The allowance is what gets taken off a file's sent bytes before they count as settled. It
  // grows in steps with the file size and is smaller for the careful profile. The rows at MiB - 1
  // and MiB pin the first step: 512 KiB to 1 MiB for fast, 128 KiB to 256 KiB for careful. The
  // next step lies above 10 MiB for fast, but at or below 10 MiB for careful.
  void inFlightAllowance_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<qint64>("allowance");
    QTest::newRow("fast, under 1 MiB") << MiB - 1 << true << qint64(524'288);
    QTest::newRow("fast, 1 MiB") << MiB << true << qint64(1'048'576);
    QTest::newRow("fast, 10 MiB") << 10 * MiB << true << qint64(1'048'576);
    QTest::newRow("fast, 20 MiB") << 20 * MiB << true << qint64(1'572'864);
    QTest::newRow("careful, under 1 MiB") << MiB - 1 << false << qint64(131'072);
    QTest::newRow("careful, 1 MiB") << MiB << false << qint64(262'144);
    QTest::newRow("careful, 10 MiB") << 10 * MiB << false << qint64(524'288);
    QTest::newRow("careful, 20 MiB") << 20 * MiB << false << qint64(524'288);
  }

  void inFlightAllowance() {
    QFETCH(qint64, size);
    QFETCH(bool, fast);
    QFETCH(qint64, allowance);
    // The prefix is needed: inside this class the plain name finds the test slot itself.
    QCOMPARE(pelmora::inFlightAllowance(fast ? fastUploadProfile : carefulUploadProfile, size), allowance);
  }

  // Each session state a card meets: no data before the receiver answered, after that
  // the counted files only.
  void buildsProgressForEachSessionState_data() {
    // The status travels as an int and is cast back to the enum in the test.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("tokens");
    QTest::addColumn<bool>("hasData");
    QTest::newRow("waiting, no tokens yet") << int(SessionStatus::waiting) << false << false;
    QTest::newRow("sending") << int(SessionStatus::sending) << true << true;
    QTest::newRow("finished, not yet removed") << int(SessionStatus::finished) << true << true;
    QTest::newRow("finished with errors") << int(SessionStatus::finishedWithErrors) << true << true;
    QTest::newRow("canceled by the receiver") << int(SessionStatus::canceledByReceiver) << true << true;
    QTest::newRow("canceled by the sender") << int(SessionStatus::canceledBySender) << true << true;
  }

  void buildsProgressForEachSessionState() {
    QFETCH(int, status);
    QFETCH(bool, tokens);
    QFETCH(bool, hasData);
    // The finished a and the sending b count, the skipped c does not: 2 files and 100 + 300 = 400
    // bytes, with one done and one active.
    SendSessionState session = sessionOf({{QStringLiteral("a"), 100, FileStatus::finished, tokens},
                                          {QStringLiteral("b"), 300, FileStatus::sending, tokens},
                                          {QStringLiteral("c"), 50, FileStatus::skipped, tokens}});
    session.status = SessionStatus(status);
    const auto data = buildTileProgress(session, nullptr, fastUploadProfile);
    QCOMPARE(data.has_value(), hasData);
    // The row without tokens ends here; the checks below would read an empty optional.
    if (!data) return;
    QCOMPARE(data->fileCount, 2);
    QCOMPARE(data->totalBytes, qint64(400));
    QCOMPARE(data->doneCount, 1);
    QCOMPARE(data->activeCount, 1);
    QCOMPARE(data->currentFileName, QStringLiteral("b.bin"));
    QCOMPARE(data->direction, TransferDirection::upload);
  }

  void fileCountText_data() {
    QTest::addColumn<int>("firstStatus");
    QTest::addColumn<int>("secondStatus");
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("japanese");
    // With one file the second row is never built, so secondStatus 0 is only a filler.
    QTest::newRow("one file being sent") << int(FileStatus::sending) << 0 << 1 << "a.bin" << "a.bin";
    // A single finished file leaves nothing in flight to name, so the text is empty in both
    // languages.
    QTest::newRow("one file finished") << int(FileStatus::finished) << 0 << 1 << "" << "";
    QTest::newRow("file 2 of 3") << int(FileStatus::finished) << int(FileStatus::sending) << 3
                                 << "Uploading 2 of 3 files" << "3 個中 2 個のファイルをアップロード中";
  }

  void fileCountText() {
    QFETCH(int, firstStatus);
    QFETCH(int, secondStatus);
    QFETCH(int, files);
    QFETCH(QString, english);
    QFETCH(QString, japanese);
    std::vector<FileRow> rows{{QStringLiteral("a"), 10, FileStatus(firstStatus)}};
    if (files > 1) rows.push_back({QStringLiteral("b"), 10, FileStatus(secondStatus)});
    // Tops the session up with waiting files: for files = 3 this adds one, q2. It counts towards
    // the total of 3, while the finished a and the sending b make the 2 in "2 of 3".
    for (int i = 2; i < files; ++i) rows.push_back({QStringLiteral("q%1").arg(i), 10, FileStatus::queue});
    const auto data = buildTileProgress(sessionOf(rows), nullptr, fastUploadProfile);
    QVERIFY(data);
    QCOMPARE(pelmora::fileCountText(*data, ::english()), english);
    QCOMPARE(pelmora::fileCountText(*data, ::japanese()), japanese);
  }

  // Rate = transferred / elapsed; the time left counts from the settled bytes.
  void remainingText_data() {
    QTest::addColumn<std::optional<qint64>>("start");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("transferred");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("japanese");
    using Start = std::optional<qint64>;
    // The first four rows allow no estimate, so their text is empty: there is no start, 2999 ms
    // falls one short of the 3 s minimum, the elapsed time is -5000 ms, or the rate is zero and
    // cannot be divided by.
    QTest::newRow("no start time") << Start() << qint64(10'000) << qint64(1000) << qint64(10) << "" << "";
    QTest::newRow("under 3 s") << Start(0) << qint64(2999) << qint64(1000) << qint64(10) << "" << "";
    QTest::newRow("a clock behind the start") << Start(5000) << qint64(0) << qint64(1000) << qint64(10) << "" << "";
    QTest::newRow("nothing moved yet") << Start(0) << qint64(10'000) << qint64(1000) << qint64(0) << "" << "";
    // 10 B/s, 300 B left: 30 s.
    QTest::newRow("30 s") << Start(0) << qint64(10'000) << qint64(400) << qint64(100) << "~30s remaining"
                          << "残り約 30 秒";
    // 10 B/s, 900 B left: 90 s, round(1.5) = 2 min.
    QTest::newRow("90 s reads 2 min") << Start(0) << qint64(10'000) << qint64(1000) << qint64(100)
                                      << "~2m remaining" << "残り約 2 分";
    // 1 B/s, 1800 s left.
    QTest::newRow("30 min") << Start(0) << qint64(10'000) << qint64(1810) << qint64(10) << "~30m remaining"
                            << "残り約 30 分";
    // 1 B/s, 5400 s left: round(1.5) = 2 h.
    QTest::newRow("5400 s reads 2 h") << Start(0) << qint64(10'000) << qint64(5410) << qint64(10)
                                      << "~2h remaining" << "残り約 2 時間";
    // 0 B left at 10 B/s would be 0 s; the text does not go below 1 s.
    QTest::newRow("done reads 1 s") << Start(0) << qint64(10'000) << qint64(100) << qint64(100)
                                    << "~1s remaining" << "残り約 1 秒";
  }

  void remainingText() {
    QFETCH(std::optional<qint64>, start);
    QFETCH(qint64, now);
    QFETCH(qint64, total);
    QFETCH(qint64, transferred);
    QFETCH(QString, english);
    QFETCH(QString, japanese);
    // Filled by hand instead of by buildTileProgress. Settled and transferred bytes are equal, so
    // no allowance shifts the worked numbers in the rows.
    TransferProgressData data;
    data.fileCount = 1;
    data.startTime = start;
    data.totalBytes = total;
    data.transferredBytes = transferred;
    data.settledBytes = transferred;
    QCOMPARE(pelmora::remainingText(data, now, ::english()), english);
    QCOMPARE(pelmora::remainingText(data, now, ::japanese()), japanese);
  }

  void percentFollowsTheProgressRecord_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("transferred");
    QTest::addColumn<QString>("percent");
    // A total of 0 must read 0% without a division by zero, and 300 of 200 bytes is held at 100%.
    QTest::newRow("empty files") << qint64(0) << qint64(0) << "0%";
    QTest::newRow("half") << qint64(200) << qint64(100) << "50%";
    QTest::newRow("above the total") << qint64(200) << qint64(300) << "100%";
  }

  void percentFollowsTheProgressRecord() {
    QFETCH(qint64, total);
    QFETCH(qint64, transferred);
    QFETCH(QString, percent);
    // Only the totals are set and record.files stays empty, so the percentage has to come from the
    // record's totals: 100 of 200 gives 50%.
    TransferProgress record;
    record.totalBytes = total;
    record.transferredBytes = transferred;
    const auto data = buildTileProgress(sessionOf({{QStringLiteral("a"), total, FileStatus::sending}}), &record,
                                        fastUploadProfile);
    QVERIFY(data);
    QCOMPARE(percentText(*data, english()), percent);
    QVERIFY(progressFraction(*data) >= 0 && progressFraction(*data) <= 1);
  }

  void settlesBytesOfFilesInFlight() {
    TransferProgress record;
    // Half of 50 MiB is 26,214,400 bytes sent. The fast allowance of 1,572,864 for a file this
    // large leaves 24,641,536 settled. The finished file has nothing in flight, so its 1000 bytes
    // count whole.
    record.files.insert(QStringLiteral("big"), FileProgress{50 * MiB, 0.5, std::nullopt});
    record.files.insert(QStringLiteral("done"), FileProgress{1000, 1.0, FileStatus::finished});
    record.totalBytes = 50 * MiB + 1000;
    record.transferredBytes = 25 * MiB + 1000;
    const auto data = buildTileProgress(sessionOf({{QStringLiteral("big"), 50 * MiB, FileStatus::sending},
                                                   {QStringLiteral("done"), 1000, FileStatus::finished}}),
                                        &record, fastUploadProfile);
    QVERIFY(data);
    QCOMPARE(data->settledBytes, qint64(24'641'536) + 1000);
    QCOMPARE(data->transferredBytes, 25 * MiB + 1000);
    QCOMPARE(bytesText(*data, english()), QStringLiteral("\u206625.0 MB\u2069 of \u206650.0 MB\u2069"));
  }

  void withoutARecordSumsTheFiles() {
    // With no record the total is the sum of the file sizes, and nothing counts as transferred
    // even though the file is already sending.
    const auto data = buildTileProgress(sessionOf({{QStringLiteral("a"), 2048, FileStatus::sending}}), nullptr,
                                        carefulUploadProfile);
    QVERIFY(data);
    QCOMPARE(data->totalBytes, qint64(2048));
    QCOMPARE(data->transferredBytes, qint64(0));
    QCOMPARE(percentText(*data, english()), QStringLiteral("0%"));
  }
};

// No window is opened, so an application without a GUI is enough. The .moc include has to follow
// the class because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestTileProgress)
#include "tst_tile_progress.moc"
