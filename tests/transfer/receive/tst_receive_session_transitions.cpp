/*
 * Checks the rules that move a receive session from one state to the next: settling a file, ending
 * the session, judging a sender's cancel request and deciding whether uploads may go on. Each test
 * builds its own session from one fixture and passes it to free functions that hand back new
 * values, so no state is shared between tests. Settling is a chain: the session and tally returned
 * for one file are the input for the next, and a completion appears only when no open file is
 * left.
 */
#include "transfer/receive/receive_session_transitions.h"

#include "transfer/wire/wire_status.h"

#include <QTest>

using namespace pelmora;

// QTest keeps the cells of a data table by metatype, so types used with addColumn and QFETCH have
// to be known to Qt's meta-object system.
Q_DECLARE_METATYPE(FileStatus)
Q_DECLARE_METATYPE(SessionStatus)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString senderIp = QStringLiteral("192.168.1.20");
// Contains letters on purpose: the row that lowercases it would otherwise compare two identical
// strings and prove nothing about case.
const QString senderFingerprint = QStringLiteral("AB12CD34");

// A session of three files, the first already finished.
ReceiveSessionState threeFiles(SessionStatus status = SessionStatus::sending) {
  ReceiveSessionState session;
  session.sessionId = QStringLiteral("s1");
  session.status = status;
  session.sender = Device{senderIp, 53317, senderFingerprint, QStringLiteral("Office PC"), std::nullopt,
                          DeviceType::linux};
  for (const char* id : {"f1", "f2", "f3"}) {
    ReceivingFile file;
    file.file.id = QString::fromLatin1(id);
    file.file.fileName = QString::fromLatin1(id) + QStringLiteral(".txt");
    file.status = FileStatus::sending;
    session.files.insert(file.file.id, file);
  }
  // Works on a copy and inserts it under the same key, which replaces the entry, so the session
  // still has three files: one finished and two sending.
  ReceivingFile first = *session.files.find(QStringLiteral("f1"));
  first.status = FileStatus::finished;
  session.files.insert(QStringLiteral("f1"), first);
  return session;
}

}  // namespace

class ReceiveSessionTransitionsTest : public QObject {
  Q_OBJECT

 private slots:
  void aSessionEndsOnlyWithItsLastOpenFile() {
    const ReceiveSessionState start = threeFiles();
    // The tally reads open, finished, failed: f2 and f3 are open, f1 is finished, and nothing has
    // failed yet.
    QCOMPARE(FileTally::of(start), (FileTally{2, 1, 0}));
    SettledFile second = settleFile(start, FileTally::of(start), QStringLiteral("f2"), FileStatus::failed,
                                    std::nullopt, QStringLiteral("Disk full"), 1000);
    QVERIFY(!second.completion);
    QCOMPARE(second.tally, (FileTally{1, 1, 1}));
    // The tally carried along must equal a fresh count of the files; otherwise the next settleFile
    // call would start from wrong numbers and could end the session too early or too late.
    QCOMPARE(second.tally, FileTally::of(second.session));
    QCOMPARE(second.session.status, SessionStatus::sending);
    QCOMPARE(second.session.endTime, std::nullopt);
    QCOMPARE(second.session.files.find(QStringLiteral("f2"))->errorMessage, std::optional<QString>("Disk full"));

    // Takes the tally from {1, 1, 1} to no open files, two finished and one failed. The earlier
    // failure decides the outcome although this last file succeeds.
    const SettledFile last = settleFile(second.session, second.tally, QStringLiteral("f3"), FileStatus::finished,
                                        QStringLiteral("/inbox/f3.txt"), std::nullopt, 2000);
    // QVERIFY leaves the test function when it fails, so the dereferences below run only when a
    // completion exists.
    QVERIFY(last.completion);
    QCOMPARE(last.completion->outcome, SessionOutcome::finishedWithErrors);
    QCOMPARE(last.completion->finishedCount, 2);
    QCOMPARE(last.completion->alias, QStringLiteral("Office PC"));
    QCOMPARE(last.session.status, SessionStatus::finishedWithErrors);
    QCOMPARE(last.session.endTime, std::optional<qint64>(2000));
    QCOMPARE(last.completion->session, last.session);
  }

  void aSessionWithoutFailuresFinishes_data() {
    QTest::addColumn<FileStatus>("second");
    QTest::addColumn<int>("finished");
    QTest::newRow("all finished") << FileStatus::finished << 3;
    // A skipped file closes without counting as finished or as an error: f1 and f3 give 2, and the
    // outcome is still finished.
    QTest::newRow("one skipped") << FileStatus::skipped << 2;
  }

  void aSessionWithoutFailuresFinishes() {
    QFETCH(FileStatus, second);
    QFETCH(int, finished);
    const ReceiveSessionState start = threeFiles();
    const SettledFile middle =
        settleFile(start, FileTally::of(start), QStringLiteral("f2"), second, std::nullopt, std::nullopt, 1);
    const SettledFile last = settleFile(middle.session, middle.tally, QStringLiteral("f3"), FileStatus::finished,
                                        std::nullopt, std::nullopt, 2);
    QVERIFY(last.completion);
    QCOMPARE(last.completion->outcome, SessionOutcome::finished);
    QCOMPARE(last.completion->finishedCount, finished);
    QCOMPARE(last.session.status, SessionStatus::finished);
  }

  void onlyTheSessionsOwnSenderMayCancelIt_data() {
    QTest::addColumn<SessionStatus>("status");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("fingerprint");
    QTest::addColumn<std::optional<QString>>("sessionId");
    QTest::addColumn<bool>("allowed");
    const std::optional<QString> own = QStringLiteral("s1");
    // Stays empty to stand for a request that carries no session id.
    const std::optional<QString> none;
    QTest::newRow("sender, sending, own id") << SessionStatus::sending << senderIp << senderFingerprint << own << true;
    QTest::newRow("fingerprint in other case")
        << SessionStatus::sending << senderIp << senderFingerprint.toLower() << own << true;
    // The id may be left out only while the session is waiting; the next row sends the same
    // request during sending and is refused.
    QTest::newRow("waiting needs no id") << SessionStatus::waiting << senderIp << senderFingerprint << none << true;
    QTest::newRow("sending needs the id") << SessionStatus::sending << senderIp << senderFingerprint << none << false;
    QTest::newRow("another session id")
        << SessionStatus::sending << senderIp << senderFingerprint << std::optional<QString>("s2") << false;
    QTest::newRow("another address")
        << SessionStatus::sending << QStringLiteral("192.168.1.21") << senderFingerprint << own << false;
    QTest::newRow("another certificate") << SessionStatus::sending << senderIp << QStringLiteral("FFFF") << own << false;
    // An empty fingerprint is refused even though the address and session id both match.
    QTest::newRow("no certificate") << SessionStatus::sending << senderIp << QString() << own << false;
    QTest::newRow("already finished") << SessionStatus::finished << senderIp << senderFingerprint << own << false;
  }

  void onlyTheSessionsOwnSenderMayCancelIt() {
    QFETCH(SessionStatus, status);
    QFETCH(QString, ip);
    QFETCH(QString, fingerprint);
    QFETCH(std::optional<QString>, sessionId);
    QFETCH(bool, allowed);
    const std::optional<ApiError> refusal = refusalOfSenderCancel(threeFiles(status), ip, fingerprint, sessionId);
    // An empty result means the cancel is allowed, so the negated optional is compared with the
    // expected flag.
    QCOMPARE(!refusal, allowed);
    if (refusal) QCOMPARE(refusal->statusCode, wireStatus::forbidden);
  }

  void uploadsStopOnceTheSessionStopsReceiving() {
    const ReceiveSessionState sending = threeFiles();
    QVERIFY(isStillReceiving(&sending, QStringLiteral("s1")));
    QVERIFY(!isStillReceiving(&sending, QStringLiteral("s2")));
    // A null pointer stands for having no session at all, and must answer no rather than be
    // dereferenced.
    QVERIFY(!isStillReceiving(nullptr, QStringLiteral("s1")));
    const ReceiveSessionState ended = endedSession(sending, SessionStatus::canceledByReceiver, 5);
    QVERIFY(!isStillReceiving(&ended, QStringLiteral("s1")));
    QCOMPARE(ended.endTime, std::optional<qint64>(5));
  }
};

QTEST_GUILESS_MAIN(ReceiveSessionTransitionsTest)
#include "tst_receive_session_transitions.moc"
