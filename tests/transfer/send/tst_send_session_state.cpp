/*
 * Tests the value functions behind a send session: the text forms of its records, the change of
 * one session in an ordered map, and the change of one file's status in a session. Both update
 * functions return a new value and leave their argument as it was, so the tests compare the result
 * with the input. Files are held through shared pointers to const, which lets two states share the
 * ones that did not change.
 */
#include "transfer/send/send_session_state.h"

#include <QTest>

using namespace pelmora;

namespace {

// Leaves the status and the optional fields at their defaults; the tests count on queue as the
// first status and on null for what they do not set.
SendingFile sendingFile(const QString& id) {
  SendingFile file;
  file.file.id = id;
  file.file.fileName = id + QStringLiteral(".txt");
  file.file.size = 3;
  file.file.fileType = FileType::text;
  return file;
}

SendSessionState session(const QString& id) {
  SendSessionState state;
  state.sessionId = id;
  state.target = Device{"10.0.0.7", 41284, "ab12", "Office", QStringLiteral("Linux"), DeviceType::linux};
  state.files.insert("f1", std::make_shared<const SendingFile>(sendingFile("f1")));
  return state;
}

}  // namespace

class SendSessionStateTest : public QObject {
  Q_OBJECT

 private slots:
  void textFormsShowContentsAsByteCounts() {
    SendingFile file = sendingFile("f1");
    file.thumbnail = QByteArray(12, 'x');
    file.bytes = QByteArray(3, 'y');
    file.token = QStringLiteral("tok");
    // The inner file text comes from the codec itself, so this checks the fields around it and
    // stays valid if the form of FileDto changes.
    QCOMPARE(toText(file),
             QStringLiteral("SendingFile(file: %1, status: FileStatus.queue, token: tok, thumbnail: 12, path: null, "
                            "bytes: 3, errorMessage: null)")
                 .arg(codec::ValueCodec<FileDto>::text(file.file)));

    SendSessionState state = session("s1");
    state.cancelToken = std::make_shared<CancelToken>();
    state.startTime = 1000;
    const QString text = toText(state);
    QVERIFY2(text.startsWith(QStringLiteral("SendSessionState(sessionId: s1, remoteSessionId: null, status: "
                                            "SessionStatus.waiting, target: Device(ip: 10.0.0.7")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("files: {f1: SendingFile(file: ")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("startTime: 1000, endTime: null, cancelToken: CancelToken(canceled: "
                                          "false), errorMessage: null)")),
             qPrintable(text));
  }

  void updateSessionMapKeepsPlacesAndAppendsNewIds() {
    SendSessionMap sessions;
    // Makes a change that ignores the stored value and yields a fresh session, which is how a new
    // id gets in.
    const auto add = [](const QString& id) {
      return [id](const std::optional<SendSessionState>&) { return std::optional(session(id)); };
    };
    sessions = updateSessionMap(sessions, "a", add("a"));
    sessions = updateSessionMap(sessions, "b", add("b"));
    // Reading through current without a check is fine because "a" was added above; for an id not
    // in the map it would be empty.
    sessions = updateSessionMap(sessions, "a", [](const std::optional<SendSessionState>& current) {
      auto next = *current;
      next.status = SessionStatus::sending;
      return std::optional(next);
    });
    QCOMPARE(sessions.size(), std::size_t(2));
    // "a" keeps index 0 after its change instead of moving behind "b".
    QCOMPARE(sessions.entries()[0].first, QStringLiteral("a"));
    QCOMPARE(sessions.entries()[0].second.status, SessionStatus::sending);
    QCOMPARE(sessions.entries()[1].first, QStringLiteral("b"));

    // A change of a missing session yields none: the map stays as it was.
    const SendSessionMap unchanged = updateSessionMap(sessions, "zzz", [](const std::optional<SendSessionState>& s) {
      return s ? std::optional(*s) : std::nullopt;
    });
    QVERIFY(unchanged == sessions);
  }

  void updateSendingFileStatusReplacesOneFile() {
    SendSessionState state = session("s1");
    state.files.insert("f2", std::make_shared<const SendingFile>(sendingFile("f2")));
    const SendSessionState failed = updateSendingFileStatus(state, "f2", FileStatus::failed, QStringLiteral("[500] x"));
    QCOMPARE((*failed.files.find("f2"))->status, FileStatus::failed);
    QCOMPARE((*failed.files.find("f2"))->errorMessage, std::optional<QString>(QStringLiteral("[500] x")));
    // The untouched file is shared, not copied.
    QCOMPARE(failed.files.find("f1")->get(), state.files.find("f1")->get());
    // The earlier state still says queue: the change replaced the pointer in the new state and did
    // not touch the shared record.
    QCOMPARE((*state.files.find("f2"))->status, FileStatus::queue);
    // Passing no message clears the stored "[500] x"; it does not mean "leave it as it is".
    const SendSessionState cleared = updateSendingFileStatus(failed, "f2", FileStatus::sending, std::nullopt);
    QCOMPARE((*cleared.files.find("f2"))->errorMessage, std::nullopt);
  }
};

QTEST_GUILESS_MAIN(SendSessionStateTest)
#include "tst_send_session_state.moc"
