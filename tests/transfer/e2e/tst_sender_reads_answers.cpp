/*
 * Runs a real sending instance, Alpha, against a receiver whose answers are scripted, and checks
 * what the sender makes of them. A test sets the receiver's answers first, then sends files or
 * asks for pairing and waits for that task to end. Only then does it look at the notices, stats
 * lines, network log and session state left behind. Both ends are built anew for each test and
 * each data row.
 */
#include "scripted_receiver.h"
#include "transfer_instance.h"

#include <QTest>

using namespace pelmora;
using namespace pelmora::test;

namespace {

constexpr int alphaIdentity = 31;
constexpr int deltaIdentity = 32;

}  // namespace

// The program's send side against a receiver whose answers the test writes.
class SenderReadsAnswersTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TransferInstance> alpha_;
  std::unique_ptr<ScriptedReceiver> delta_;

  // Writes one source file per name, so "a.txt" holds "content of a.txt", and waits until all are
  // added before it returns the selection.
  SelectedFiles select(const QStringList& names) {
    std::vector<QString> paths;
    for (const QString& name : names) paths.push_back(alpha_->writeSourceFile(name, "content of " + name.toUtf8()));
    blockOn(alpha_->selectedFiles().addFiles<QString>(paths, crossFileFromPath));
    return alpha_->selectedFiles().state();
  }

  void sendToDelta(const SelectedFiles& files) {
    runTask(alpha_->send().startSend(delta_->pairedRecord(), files, delta_->device()).then([] { return true; }),
            30000);
  }

  // The receiver's cancel request for the session it refused an upload of.
  void postCancelAsDelta() {
    // Connects under delta's identity, the one the paired receiver uses, so that the cancel comes
    // from the peer of the session.
    RawHttpsClient client;
    if (!client.connect(quint16(alpha_->port()), &identity(deltaIdentity))) return;
    client.send(request("POST", QByteArray("/darova/tarvel/cancel?sessionId=") + ScriptedReceiver::remoteSessionId));
    // Waiting for one response keeps the client alive until alpha has answered.
    client.readResponses(1);
  }

 private slots:
  void init() {
    alpha_ = std::make_unique<TransferInstance>(QStringLiteral("Alpha"), alphaIdentity);
    delta_ = std::make_unique<ScriptedReceiver>(deltaIdentity);
    alpha_->container().settings().setUploadInfo(false);
  }

  void cleanup() {
    // Without these resets the next init would construct a new Alpha while the old one still
    // exists, since an assignment builds the new object first.
    delta_.reset();
    alpha_.reset();
  }

  void uploadCarriesTheTypeOfTheFile() {
    sendToDelta(select({"report.pdf", "photo.jpg"}));
    // A sorted copy, so that the check does not depend on which of the two uploads arrives first.
    QList<QByteArray> types = delta_->uploadContentTypes;
    std::sort(types.begin(), types.end());
    QCOMPARE(types, (QList<QByteArray>{"application/pdf", "image/jpeg"}));
  }

  void offerAnsweredWithoutContentEndsTheSessionAsFinished() {
    delta_->offerStatus = 204;
    // A change to an empty map adds nothing here, so the last item is the last status the session
    // had, even though the session is gone by the end.
    QList<SessionStatus> seen;
    const Subscription following = alpha_->send().listen([&](const auto&, const SendSessionMap& next) {
      for (const auto& [id, session] : next) seen << session.status;
    });
    sendToDelta(select({"a.txt"}));
    QCOMPARE(seen.last(), SessionStatus::finished);
    QVERIFY(!seen.contains(SessionStatus::finishedWithErrors));
    QVERIFY(alpha_->sendPrompts.notices.empty());
    QVERIFY(alpha_->statsLines().isEmpty());
    QVERIFY(delta_->uploadContentTypes.isEmpty());
    QVERIFY(alpha_->send().state().empty());
  }

  // A refusal of the session fails the file unless the receiver's cancel follows it.
  void refusedUploadsFailTheirFilesUnlessTheReceiverCancels_data() {
    // One refused file gives a notice without a number, two give the counting notice with n = "2";
    // the count is checked only in the row that names one.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("receiverCancels");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QString>("count");
    QTest::newRow("one refused") << QStringList{"a.txt"} << false << "finished-with-errors"
                                 << QStringList{"failedToUploadTo"} << "";
    QTest::newRow("two refused") << QStringList{"a.txt", "b.txt"} << false << "finished-with-errors"
                                 << QStringList{"failedToUploadToCount"} << "2";
    QTest::newRow("receiver canceled") << QStringList{"a.txt"} << true << "canceled"
                                       << QStringList{"senderUploadCanceled"} << "";
  }

  void refusedUploadsFailTheirFilesUnlessTheReceiverCancels() {
    QFETCH(QStringList, files);
    QFETCH(bool, receiverCancels);
    QFETCH(QString, outcome);
    QFETCH(QStringList, notices);
    QFETCH(QString, count);
    // The refusal is the same in all rows; only the cancel sent after it separates "canceled" from
    // "finished-with-errors".
    delta_->uploadRefusal = ApiError{403, QStringLiteral("Invalid IP address: 127.0.0.1"), QStringLiteral("SESSION_INVALID")};
    if (receiverCancels) delta_->afterRefusal = [this] { postCancelAsDelta(); };
    sendToDelta(select(files));

    const QStringList stats = alpha_->statsLines();
    QCOMPARE(stats.size(), 1);
    QVERIFY2(stats.front().startsWith("[STATS] send " + outcome + " with Delta"), qPrintable(stats.front()));
    QCOMPARE(alpha_->sendPrompts.noticeKeys(), notices);
    // Reading the front notice relies on the comparison above, which ends the test if the list is
    // not as expected.
    if (!count.isEmpty()) QCOMPARE(alpha_->sendPrompts.notices.front().text.params.at("n"), count);
    const QString closing = receiverCancels ? QStringLiteral("[TCP] Uploading was canceled")
                                            : QStringLiteral("[TCP] Uploading finished with errors");
    QVERIFY(alpha_->networkLog().contains(closing));
    QVERIFY(alpha_->send().state().empty());
  }

  void pairingAnswerSpellingTheFingerprintInCapitalsIsAccepted() {
    runTask(alpha_->pairingRequester().requestPairing(delta_->device(), false).then([] { return true; }));
    QCOMPARE(alpha_->sendPrompts.noticeKeys(), (QStringList{"pairingRequestSent", "pairedWith"}));
    // Looked up by the fingerprint as delta's own device record spells it.
    const std::optional<FavoriteDevice> stored = alpha_->container().favorites().find(delta_->device().fingerprint);
    QVERIFY(stored);
    QCOMPARE(stored->pairId, std::optional<QString>(QStringLiteral("cccc")));
  }
};

QTEST_GUILESS_MAIN(SenderReadsAnswersTest)
#include "tst_sender_reads_answers.moc"
