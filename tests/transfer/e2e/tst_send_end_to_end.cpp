/*
 * Sends files from one complete instance, Alpha, to another, Bravo, over loopback and checks what
 * both sides store, show and log. init() builds and pairs the two, so a test starts with valid
 * records and an empty notice list. select() writes and chooses files; sendToBravo() blocks until
 * the flow ends, while startSendingToBravo() returns early so that whenUploadRuns() can step in
 * mid-upload. Users are scripted through sendPrompts, to be set before the send starts. An
 * impostor on Bravo's old port stands for a peer whose certificate changed.
 */
#include "transfer_instance.h"

#include "core/settings/sha1_hex.h"
#include "discovery/nearby_devices_notifier.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

using namespace pelmora;
using namespace pelmora::test;
using namespace std::chrono_literals;

namespace {

// Bravo and the impostor share name, address and port in some tests, so the certificate is what
// tells them apart; their numbers must differ.
constexpr int alphaIdentity = 21;
constexpr int bravoIdentity = 22;
constexpr int impostorIdentity = 23;

QByteArray randomBytes(qsizetype size, quint32 seed) {
  // fillRange writes whole 32-bit words, so the buffer is rounded up to a multiple of four and cut
  // afterwards: 5 bytes become 8, filled as two words, then 5 again. The same seed gives the same
  // bytes.
  QByteArray bytes((size + 3) / 4 * 4, Qt::Uninitialized);
  QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
  bytes.truncate(size);
  return bytes;
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  // A marker instead of an empty array, so that a file that can't be opened isn't taken for an
  // empty one.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Looks at the last path part only: "sub/.x" counts, ".sub/x" doesn't.
bool isTemporaryUpload(const QString& relativePath) { return QFileInfo(relativePath).fileName().startsWith('.'); }

}  // namespace

class SendEndToEndTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TransferInstance> alpha_;
  std::unique_ptr<TransferInstance> bravo_;
  // Keeps the listeners of whenUploadRuns() registered beyond the helper's return, until the next
  // init().
  std::vector<Subscription> uploadWatches_;
  std::unique_ptr<TransferInstance> impostor_;

  // Another device, named like Bravo, starts where Bravo's server was.
  QCoro::Task<> takeBravosPortByImpostor() {
    // The port has to be free before the impostor can listen on it. Bravo itself stays alive
    // without its server: port() reads its settings, and its log and inbox are still checked
    // later.
    co_await bravo_->stopServer();
    impostor_ = std::make_unique<TransferInstance>(QStringLiteral("Bravo"), impostorIdentity, bravo_->port());
  }

  // Selects files on Alpha (name -> content) and returns the selection.
  SelectedFiles select(const std::vector<std::pair<QString, QByteArray>>& files) {
    std::vector<QString> paths;
    for (const auto& [name, content] : files) paths.push_back(alpha_->writeSourceFile(name, content));
    // Sizes are taken here, when the files are chosen; writing to a path afterwards doesn't change
    // what will be offered.
    blockOn(alpha_->selectedFiles().addFiles<QString>(paths, crossFileFromPath));
    // Returned by value, so a test can change the selection later and still send the files chosen
    // now.
    return alpha_->selectedFiles().state();
  }

  // Alpha sends the files to Bravo and waits until the flow has ended.
  void sendToBravo(const SelectedFiles& files) {
    // The record is looked up at this moment. A test that changes the pairing and needs the
    // earlier record must fetch it first and call startSend itself.
    runTask(alpha_->send().startSend(alpha_->favoriteOf(*bravo_), files, bravo_->ownDevice()).then([] { return true; }),
            60000);
  }

  QCoro::Task<> startSendingToBravo(const SelectedFiles& files, bool& done) {
    // Both parameters are references that the suspended coroutine goes on using, so the caller's
    // files and flag have to outlive the returned task.
    co_await alpha_->send().startSend(alpha_->favoriteOf(*bravo_), files, bravo_->ownDevice());
    done = true;
  }

  QStringList inboxFilesWithoutTemporary() const {
    QStringList files = bravo_->inboxFiles();
    // For sends that break off, where a partly received file may still lie in the inbox under a
    // dotted name.
    files.removeIf(isTemporaryUpload);
    return files;
  }

  // Calls `act` once, as soon as Bravo has accepted the upload of a file and its body flows.
  void whenUploadRuns(std::function<void()> act) {
    // Shared by the listener's copies, so that the many progress changes that follow don't trigger
    // the action again.
    auto fired = std::make_shared<bool>(false);
    uploadWatches_.push_back(bravo_->receiveSession().listen(
        [act = std::move(act), fired](const auto&, const std::optional<ReceiveSessionState>& session) {
          // The state is empty when no session is open, which is also announced to listeners.
          if (*fired || !session) return;
          for (const auto& [id, file] : session->files) {
            if (file.status != FileStatus::sending) continue;
            *fired = true;
            // Put off to the next turn of the event loop: the action cancels or tears down things,
            // which must not happen while the notifier is still calling its listeners.
            QTimer::singleShot(0, act);
            return;
          }
        }));
  }

 private slots:
  void init() {
    uploadWatches_.clear();
    alpha_ = std::make_unique<TransferInstance>(QStringLiteral("Alpha"), alphaIdentity);
    bravo_ = std::make_unique<TransferInstance>(QStringLiteral("Bravo"), bravoIdentity);
    bravo_->approvePairingRequests();
    // Pairs without the sender's confirmation, so pairingQuestions is still empty when a test
    // begins.
    runTask(alpha_->pairingRequester().requestPairing(bravo_->ownDevice(), false).then([] { return true; }));
    QVERIFY(alpha_->favoriteOf(*bravo_) && alpha_->favoriteOf(*bravo_)->pairId);
    // Drops the notices of the pairing, as tests compare the whole list with what their own send
    // produced.
    alpha_->sendPrompts.notices.clear();
  }

  void cleanup() {
    impostor_.reset();
    alpha_.reset();
    bravo_.reset();
  }

  void sendsThreeFilesByteIdenticalIntoTheInbox() {
    // Five bytes past 3 MiB, so the last piece isn't a full block. With the 11 bytes of text and
    // 4096 of the photo the total is 3149840 bytes, which the log rounds to 3.0 MiB.
    const QByteArray big = randomBytes(3 * 1024 * 1024 + 5, 1);
    const QByteArray small = randomBytes(4096, 2);
    const SelectedFiles files = select({{"big.bin", big}, {"notes.txt", "plain text\n"}, {"photo.jpg", small}});
    alpha_->sendPrompts.summaryAnswer = true;
    // The sender's progress as the views see it, at its fullest.
    std::optional<TransferProgress> fullest;
    // Progress is gone from the notifier once the send has ended, so its fullest state has to be
    // caught on the way.
    const Subscription following = alpha_->container().get<TransferProgressNotifier>().listen([&](const auto&, const TransferProgressMap& next) {
      for (const auto& [id, progress] : next) {
        // With >= the latest of equal states wins: a file may be marked as ended after its last
        // byte was counted, when the byte total no longer grows.
        if (!fullest || progress.transferredBytes >= fullest->transferredBytes) fullest = progress;
      }
    });
    sendToBravo(files);

    // Also guards the dereferences below, should no progress have been announced at all.
    QVERIFY(fullest);
    QCOMPARE(fullest->totalBytes, qint64(big.size() + 11 + small.size()));
    QCOMPARE(fullest->transferredBytes, fullest->totalBytes);
    QCOMPARE(fullest->endedFiles, std::size_t(3));
    for (const auto& [id, file] : fullest->files) QCOMPARE(file.ended, FileStatus::finished);

    QCOMPARE(bravo_->inboxFiles(), (QStringList{"big.bin", "notes.txt", "photo.jpg"}));
    QVERIFY(readFile(bravo_->inbox() + "/big.bin") == big);
    QCOMPARE(readFile(bravo_->inbox() + "/notes.txt"), QByteArray("plain text\n"));
    QVERIFY(readFile(bravo_->inbox() + "/photo.jpg") == small);

    const auto& history = bravo_->container().get<ReceiveHistoryNotifier>().state();
    QCOMPARE(history.size(), std::size_t(3));
    for (const HistoryEntry& entry : history) {
      QCOMPARE(entry.alias, std::optional<QString>(QStringLiteral("Alpha")));
      QCOMPARE(entry.fingerprint, std::optional(alpha_->fingerprint()));
      QVERIFY(entry.unread);
    }

    const QStringList sent = alpha_->statsLines();
    const QStringList received = bravo_->statsLines();
    // One line for the whole session, not one per file.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(received.size(), 1);
    QVERIFY2(sent.front().startsWith(QStringLiteral("[STATS] send finished with Bravo: 3.0 MiB/3.0 MiB transferred, "
                                                    "3 ok, 0 failed, 0 skipped, ")),
             qPrintable(sent.front()));
    QVERIFY2(received.front().startsWith(QStringLiteral("[STATS] receive finished with Alpha: ")),
             qPrintable(received.front()));
    QVERIFY(alpha_->networkLog().contains(QStringLiteral("[TCP] Uploading finished successfully")));

    // The summary's confirmation clears the selection, which still holds the sent files.
    QCOMPARE(alpha_->sendPrompts.summaries.size(), std::size_t(1));
    QCOMPARE(alpha_->sendPrompts.summaries.front().finished, 3);
    QCOMPARE(alpha_->sendPrompts.summaries.front().totalBytes, qint64(big.size() + 11 + small.size()));
    QVERIFY(alpha_->selectedFiles().state().empty());
    QVERIFY(alpha_->send().state().empty());
    QVERIFY(alpha_->container().get<TransferProgressNotifier>().state().empty());
  }

  void keepsEveryRecordOfASessionOfManyFiles() {
    // More files than two levels of the shared record storage hold, so copies and
    // changes cross node boundaries on both sides.
    constexpr int count = 1100;
    std::vector<std::pair<QString, QByteArray>> contents;
    qint64 totalBytes = 0;
    for (int i = 0; i < count; ++i) {
      // Sizes run from 1 to 40 bytes and start over, so file 39 has 40 bytes and file 40 has 1.
      // Each file has its own seed, so mixed-up contents would be noticed, and four-digit names
      // keep them distinct.
      contents.emplace_back(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')), randomBytes(1 + i % 40, quint32(i)));
      totalBytes += contents.back().second.size();
    }
    const SelectedFiles files = select(contents);
    alpha_->sendPrompts.summaryAnswer = true;
    std::optional<TransferProgress> sentFullest;
    std::optional<TransferProgress> receivedFullest;
    const auto fullestOf = [](std::optional<TransferProgress>& fullest) {
      // Holds a reference to the caller's optional, which is declared before the subscription and
      // so outlives it.
      return [&fullest](const auto&, const TransferProgressMap& next) {
        for (const auto& [id, progress] : next) {
          // Measured by ended files, since this test asks whether every record reached its final
          // state.
          if (!fullest || progress.endedFiles >= fullest->endedFiles) fullest = progress;
        }
      };
    };
    const Subscription followingSent = alpha_->container().get<TransferProgressNotifier>().listen(fullestOf(sentFullest));
    const Subscription followingReceived =
        bravo_->container().get<TransferProgressNotifier>().listen(fullestOf(receivedFullest));
    sendToBravo(files);

    for (const std::optional<TransferProgress>& fullest : {sentFullest, receivedFullest}) {
      QVERIFY(fullest);
      QCOMPARE(fullest->files.size(), std::size_t(count));
      QCOMPARE(fullest->totalBytes, totalBytes);
      QCOMPARE(fullest->transferredBytes, totalBytes);
      QCOMPARE(fullest->endedFiles, std::size_t(count));
      for (const auto& [id, file] : fullest->files) QCOMPARE(file.ended, FileStatus::finished);
    }

    QCOMPARE(bravo_->inboxFiles().size(), count);
    for (const auto& [name, content] : contents) QVERIFY2(readFile(bravo_->inbox() + "/" + name) == content, qPrintable(name));
    const auto& history = bravo_->container().get<ReceiveHistoryNotifier>().state();
    QSet<QString> listed;
    // Counting distinct names next to the entries rules out that one file was listed twice in
    // place of another.
    for (const HistoryEntry& entry : history) listed.insert(entry.fileName);
    QCOMPARE(history.size(), std::size_t(count));
    QCOMPARE(listed.size(), count);
    QCOMPARE(alpha_->sendPrompts.summaries.size(), std::size_t(1));
    QCOMPARE(alpha_->sendPrompts.summaries.front().finished, count);
    QCOMPARE(alpha_->sendPrompts.summaries.front().failed, 0);
    QVERIFY(alpha_->send().state().empty());
    QVERIFY(bravo_->container().get<TransferProgressNotifier>().state().empty());
  }

  // A file changed on disk after it was offered goes with the offered size: a shorter
  // one fails alone, a longer one arrives as offered, its first bytes; the others arrive.
  // One deleted after it was chosen (-1) fails alone as well.
  void fileChangedAfterTheOfferGoesAsOffered_data() {
    QTest::addColumn<int>("offered");
    QTest::addColumn<int>("onDisk");
    QTest::newRow("small, shrunk") << 4096 << 1000;
    QTest::newRow("small, grown") << 4096 << 5000;
    QTest::newRow("streamed, shrunk") << 2 * 1024 * 1024 << 1024 * 1024;
    // For the deleted file -1 also counts as less than the offered size, so it shares the checks
    // of the shrunk ones.
    QTest::newRow("deleted") << 4096 << -1;
  }

  void fileChangedAfterTheOfferGoesAsOffered() {
    QFETCH(int, offered);
    QFETCH(int, onDisk);
    const QByteArray kept = randomBytes(4096, 7);
    const SelectedFiles files = select({{"kept.bin", kept}, {"changed.bin", randomBytes(offered, 8)}});
    // Another seed than the offered content, so what arrives is seen to be read at sending time.
    // For -1 an empty file is written and then removed.
    const QByteArray changed = randomBytes(std::max(onDisk, 0), 9);
    const QString path = alpha_->writeSourceFile("changed.bin", changed);
    if (onDisk < 0) QVERIFY(QFile::remove(path));
    sendToBravo(files);

    QVERIFY(readFile(bravo_->inbox() + "/kept.bin") == kept);
    const QStringList sent = alpha_->statsLines();
    QCOMPARE(sent.size(), 1);
    // The file promised more than the disk can give, so it fails while kept.bin still arrives: 1
    // ok, 1 failed.
    if (onDisk < offered) {
      QVERIFY(!inboxFilesWithoutTemporary().contains("changed.bin"));
      QVERIFY2(sent.front().contains(QStringLiteral("1 ok, 1 failed")), qPrintable(sent.front()));
    } else {
      // Of 5000 bytes on disk the first 4096 arrive, and the upload counts as a success.
      QVERIFY(readFile(bravo_->inbox() + "/changed.bin") == changed.left(offered));
      QVERIFY2(sent.front().contains(QStringLiteral("2 ok, 0 failed")), qPrintable(sent.front()));
    }
  }

  void uploadsAsManyFilesAtOnceAsTheProfileAllows() {
    // Bravo runs on a desktop: four uploads at once, counted where they arrive.
    const QByteArray content = randomBytes(6 * 1024 * 1024, 5);
    const SelectedFiles files =
        select({{"1.bin", content}, {"2.bin", content}, {"3.bin", content}, {"4.bin", content}, {"5.bin", content}});
    int mostAtOnce = 0;
    const Subscription counting = bravo_->receiveSession().listen([&](const auto&, const std::optional<ReceiveSessionState>& session) {
      if (!session) return;
      int sending = 0;
      // Counts the files in the sending state at each change of the session; the maximum has to
      // reach four and not pass it.
      for (const auto& [id, file] : session->files) sending += file.status == FileStatus::sending ? 1 : 0;
      mostAtOnce = std::max(mostAtOnce, sending);
    });
    sendToBravo(files);
    QCOMPARE(bravo_->inboxFiles().size(), 5);
    QCOMPARE(mostAtOnce, 4);
  }

  void noticesTellTheCountWithoutSummary() {
    // With the upload info off, a notice takes the place of the summary. Nobody confirms anything
    // then, so the selection keeps both files.
    alpha_->container().settings().setUploadInfo(false);
    sendToBravo(select({{"a.txt", "a"}, {"b.txt", "b"}}));
    QCOMPARE(alpha_->sendPrompts.noticeKeys(), QStringList{"uploadedToCount"});
    QCOMPARE(alpha_->sendPrompts.notices.front().text.params.at("n"), QStringLiteral("2"));
    QVERIFY(alpha_->sendPrompts.summaries.empty());
    QCOMPARE(alpha_->selectedFiles().state().size(), std::size_t(2));
  }

  void summaryLeavesAChangedSelectionAlone() {
    const SelectedFiles files = select({{"a.txt", "a"}, {"b.txt", "b"}});
    // The send still gets both files, but the selection now holds one. It differs from what was
    // sent, so confirming the summary must not clear it.
    alpha_->selectedFiles().removeAt(0);
    alpha_->sendPrompts.summaryAnswer = true;
    sendToBravo(files);
    QCOMPARE(alpha_->sendPrompts.summaries.size(), std::size_t(1));
    QCOMPARE(alpha_->selectedFiles().state().size(), std::size_t(1));
  }

  void asksForThePinUntilItIsRight() {
    bravo_->container().settings().setPassword(QStringLiteral("1234"));
    // One answer per question, in order: a wrong PIN, then the right one.
    alpha_->sendPrompts.passwordAnswers = {QStringLiteral("0000"), QStringLiteral("1234")};
    sendToBravo(select({{"secret.pdf", "%PDF-1.4"}}));

    const auto& prompts = alpha_->sendPrompts.passwordPrompts;
    QCOMPARE(prompts.size(), std::size_t(2));
    // The first question tells that the device is locked and isn't styled as an error; only a
    // wrong answer makes it one. Both are numeric, as the PIN has digits only.
    QCOMPARE(prompts[0].message, UserText::fromKey("deviceLocked", {{"name", "Bravo"}}));
    QVERIFY(!prompts[0].errorStyle);
    QVERIFY(prompts[0].numeric);
    QCOMPARE(prompts[1].message, UserText::fromKey("incorrectPassword"));
    QVERIFY(prompts[1].errorStyle);
    QVERIFY(prompts[1].numeric);
    QCOMPARE(readFile(bravo_->inbox() + "/secret.pdf"), QByteArray("%PDF-1.4"));
    // Two refusals for three offers: the one without a PIN and the one with 0000. The third is
    // accepted.
    QCOMPARE(alpha_->networkLog().filter("[423] PIN required").size(), 2);
  }

  void retryAfterALongQuestionIsPinnedAgain() {
    bravo_->container().settings().setPassword(QStringLiteral("1234"));
    const std::optional<FavoriteDevice> paired = alpha_->favoriteOf(*bravo_);
    const Device bravoAsPaired = bravo_->ownDevice();
    alpha_->sendPrompts.passwordAnswers = {QStringLiteral("1234")};
    // While the user types, the pin of the first offer runs out and another device
    // takes Bravo's address and port: the password must not reach it.
    alpha_->sendPrompts.whileAskingPassword = [this]() -> QCoro::Task<> {
      // One second past the 120 s a pin lives. Without a new pin for the retry, the endpoint would
      // accept the impostor's certificate and the password would be sent to it.
      alpha_->pinClockOffset += 121s;
      co_await takeBravosPortByImpostor();
    };
    runTask(alpha_->send().startSend(paired, select({{"a.txt", "a"}}), bravoAsPaired).then([] { return true; }));

    // Only the first offer, the one without a password, reached Bravo; the retry went to its old
    // port and ended at the certificate.
    QVERIFY2(bravo_->networkLog().filter(QStringLiteral("[TCP] Received /PRE-UPLOAD")).size() == 1,
             qPrintable(alpha_->networkLog().join('\n') + "\n--\n" + bravo_->networkLog().join('\n')));
    QVERIFY(impostor_->networkLog().filter(QStringLiteral("[TCP] Received /PRE-UPLOAD")).isEmpty());
    QCOMPARE(alpha_->sendPrompts.notices.size(), std::size_t(1));
    QVERIFY2(alpha_->sendPrompts.notices.front().text.plain.contains("expected fingerprint"),
             qPrintable(alpha_->sendPrompts.notices.front().text.plain));
    QVERIFY(bravo_->inboxFiles().isEmpty());
  }

  void dismissedPasswordCancelsTheUpload() {
    bravo_->container().settings().setPassword(QStringLiteral("letmein"));
    // No password answers are queued, so the scripted prompt returns nullopt, which stands for
    // closing the question.
    sendToBravo(select({{"secret.pdf", "%PDF-1.4"}}));
    QCOMPARE(alpha_->sendPrompts.passwordPrompts.size(), std::size_t(1));
    // The password contains letters, so the question must not be limited to digits.
    QVERIFY(!alpha_->sendPrompts.passwordPrompts[0].numeric);
    QCOMPARE(alpha_->sendPrompts.noticeKeys(), QStringList{"uploadCanceled"});
    QVERIFY(bravo_->inboxFiles().isEmpty());
    QVERIFY(alpha_->send().state().empty());
  }

  void overwriteQuestionDecidesAboutExistingFiles_data() {
    QTest::addColumn<int>("answer");  // -1: dismissed
    QTest::addColumn<QStringList>("inbox");
    QTest::addColumn<QByteArray>("existingAfter");
    QTest::newRow("overwrite") << 1 << QStringList{"a.txt", "b.txt"} << QByteArray("new a");
    // Kept files stay under their names and the new ones get "-2" before the extension.
    QTest::newRow("keep") << 0 << QStringList{"a-2.txt", "a.txt", "b-2.txt", "b.txt"} << QByteArray("old a");
    QTest::newRow("dismissed") << -1 << QStringList{"a.txt", "b.txt"} << QByteArray("old a");
  }

  void overwriteQuestionDecidesAboutExistingFiles() {
    QFETCH(int, answer);
    QFETCH(QStringList, inbox);
    QFETCH(QByteArray, existingAfter);
    // The inbox may not exist before the first file arrives, and QFile doesn't create folders.
    QDir().mkpath(bravo_->inbox());
    for (const char* name : {"a.txt", "b.txt"}) {
      QFile file(bravo_->inbox() + "/" + name);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // Appends the first letter of the name, giving "old a" and "old b". The file is closed at
      // the end of each round, before the send.
      file.write(QByteArray("old ") + name[0]);
    }
    // For -1 the answer stays unset, which the sender treats as a dismissed question.
    if (answer >= 0) alpha_->sendPrompts.overwriteAnswer = answer == 1;
    sendToBravo(select({{"a.txt", "new a"}, {"b.txt", "new b"}}));

    // One question for all clashing files, with their names on separate lines.
    QCOMPARE(alpha_->sendPrompts.overwriteQuestions, QStringList{"a.txt\nb.txt"});
    QCOMPARE(bravo_->inboxFiles(), inbox);
    QCOMPARE(readFile(bravo_->inbox() + "/a.txt"), existingAfter);
    if (answer == 0) QCOMPARE(readFile(bravo_->inbox() + "/a-2.txt"), QByteArray("new a"));
    if (answer < 0) QCOMPARE(alpha_->sendPrompts.noticeKeys(), QStringList{"uploadCanceled"});
  }

  void overwriteSettingAnswersBeforeTheQuestion() {
    alpha_->container().settings().setOverwriteExisting(true);
    QDir().mkpath(bravo_->inbox());
    QFile existing(bravo_->inbox() + "/a.txt");
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    // Closed by hand, because the object lives on through the send and its buffered bytes must be
    // on disk before the file is replaced.
    existing.close();
    sendToBravo(select({{"a.txt", "new"}}));
    QVERIFY(alpha_->sendPrompts.overwriteQuestions.isEmpty());
    QCOMPARE(readFile(bravo_->inbox() + "/a.txt"), QByteArray("new"));
  }

  void senderCancelsMidUploadThroughTheSessionQuestion() {
    // Four uploads run at once and a fifth file waits, so the receiver's session is still
    // open when the cancel arrives, whatever the aborted uploads did to their files.
    const QByteArray large = randomBytes(8 * 1024 * 1024, 3);
    const SelectedFiles files = select(
        {{"1.bin", large}, {"2.bin", large}, {"3.bin", large}, {"4.bin", large}, {"5.bin", "waiting"}});
    bool done = false;
    // Tapping the device again while it uploads offers only the cancel.
    alpha_->sendPrompts.cancelAnswer = true;
    // The watch is registered before the send starts, so the first upload isn't missed. A second
    // startSend to a device with a running send asks about cancelling it instead of sending again.
    whenUploadRuns([this, files] { alpha_->send().startSend(alpha_->favoriteOf(*bravo_), files, bravo_->ownDevice()); });
    auto sending = startSendingToBravo(files, done);
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);

    QCOMPARE(alpha_->sendPrompts.cancelQuestions.size(), 1);
    QVERIFY(alpha_->sendPrompts.cancelQuestions.front().startsWith(QStringLiteral("Bravo/")));
    QCOMPARE(alpha_->statsLines().size(), 1);
    QVERIFY2(alpha_->statsLines().front().startsWith("[STATS] send canceled-by-sender with Bravo"),
             qPrintable(alpha_->statsLines().front()));
    // That line belongs to a cancel by the receiver; here the sender ended the session itself.
    QVERIFY(!alpha_->networkLog().contains(QStringLiteral("[TCP] Uploading was canceled")));
    // Bravo ends its session when the cancel request arrives, which may be after Alpha's flow is
    // done, so its side is waited for.
    QTRY_COMPARE(bravo_->statsLines().size(), 1);
    QVERIFY2(bravo_->statsLines().front().startsWith("[STATS] receive canceled-by-sender with Alpha"),
             qPrintable(bravo_->networkLog().join('\n')));
    QVERIFY(alpha_->send().state().empty());
    QTRY_VERIFY(!bravo_->receiveSession().state());
    // Hidden files are listed too, so this also waits for partly received ones to be removed.
    QTRY_VERIFY_WITH_TIMEOUT(bravo_->inboxFiles().isEmpty(), 5000);
  }

  void receiverCancelsMidUpload() {
    alpha_->container().settings().setUploadInfo(false);
    // One file of 24 MiB, so the upload is still running when the cancel comes.
    const SelectedFiles files = select({{"large.bin", randomBytes(24 * 1024 * 1024, 4)}});
    bool done = false;
    whenUploadRuns([this] { bravo_->receive().cancelByReceiver(); });
    auto sending = startSendingToBravo(files, done);
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);

    QVERIFY(alpha_->networkLog().contains(QStringLiteral("[TCP] Uploading was canceled")));
    QCOMPARE(alpha_->statsLines().size(), 1);
    // Plain "canceled" on the sender's side, while Bravo's own line names the receiver as the one
    // who ended it.
    QVERIFY2(alpha_->statsLines().front().startsWith("[STATS] send canceled with Bravo"),
             qPrintable(alpha_->statsLines().front()));
    QCOMPARE(alpha_->sendPrompts.noticeKeys(), QStringList{"senderUploadCanceled"});
    QCOMPARE(bravo_->statsLines().size(), 1);
    QVERIFY(bravo_->statsLines().front().startsWith("[STATS] receive canceled-by-receiver with Alpha"));
    QVERIFY(alpha_->send().state().empty());
    QTRY_VERIFY_WITH_TIMEOUT(bravo_->inboxFiles().isEmpty(), 5000);
  }

  // The runtime goes mid-upload (the program's exit): its uploads stop there and the
  // send ends without resuming into the controller that is gone, while the receiver
  // keeps no file it did not get whole.
  void runtimeGoneMidUploadEndsTheSendAtOnce() {
    const SelectedFiles files = select({{"large.bin", randomBytes(24 * 1024 * 1024, 5)}});
    bool done = false;
    // Leaves runtime_ null while the container lives on. From then on the test must not call
    // alpha_->send() or the other accessors that go through the runtime.
    whenUploadRuns([this] { alpha_->endRuntime(); });
    auto sending = startSendingToBravo(files, done);
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    // Nobody tells Bravo about a cancel here; its session has to end by itself after the
    // connection breaks.
    QTRY_VERIFY_WITH_TIMEOUT(!bravo_->receiveSession().state(), 30000);
    QCOMPARE(inboxFilesWithoutTemporary(), QStringList());
  }

  void unpairedDeviceIsRefusedAndPairingOfferedAgain() {
    // Removed on one side only: Alpha still has a record with a pairId, so it sends the offer and
    // learns of the change from the refusal.
    bravo_->container().favorites().removeFavorite(alpha_->fingerprint());
    alpha_->sendPrompts.confirmPairingAnswer = false;
    sendToBravo(select({{"a.txt", "a"}}));
    QCOMPARE(alpha_->sendPrompts.noticeKeys(), QStringList{"devicesNotPaired"});
    QCOMPARE(alpha_->sendPrompts.notices.front().kind, UserNotice::Kind::error);
    QVERIFY(bravo_->inboxFiles().isEmpty());
    // Checked before the clock moves, to show that the question waits for the delay and doesn't
    // come with the notice.
    QVERIFY(alpha_->sendPrompts.pairingQuestions.isEmpty());

    // Two seconds later the pairing road opens, with its confirmation.
    QCOMPARE(alpha_->clock.requested.back(), std::chrono::milliseconds(2s));
    alpha_->clock.advance(2s);
    QTRY_COMPARE(alpha_->sendPrompts.pairingQuestions, QStringList{"Bravo"});
  }

  void unpairedRecordStartsThePairingRoad() {
    FavoriteDevice unpaired = *alpha_->favoriteOf(*bravo_);
    // Changes a copy; the stored favourite keeps its pairId. A record without one leads to pairing
    // before Bravo gets an offer.
    unpaired.pairId.reset();
    alpha_->sendPrompts.confirmPairingAnswer = false;
    runTask(alpha_->send().startSend(unpaired, select({{"a.txt", "a"}}), bravo_->ownDevice()).then([] { return true; }));
    QCOMPARE(alpha_->sendPrompts.pairingQuestions, QStringList{"Bravo"});
    QVERIFY(!bravo_->networkLog().join('\n').contains("PRE-UPLOAD"));
  }

  void changedCertificateIsRefusedByThePin() {
    // The record and address are those from before the swap, so the send still expects Bravo's
    // certificate where the impostor now answers.
    const std::optional<FavoriteDevice> paired = alpha_->favoriteOf(*bravo_);
    const Device bravoAsPaired = bravo_->ownDevice();
    runTask(takeBravosPortByImpostor());  // same address and port, another certificate
    runTask(alpha_->send().startSend(paired, select({{"a.txt", "a"}}), bravoAsPaired).then([] { return true; }));
    QCOMPARE(alpha_->sendPrompts.notices.size(), std::size_t(1));
    QCOMPARE(alpha_->sendPrompts.notices.front().kind, UserNotice::Kind::error);
    QVERIFY2(alpha_->sendPrompts.notices.front().text.plain.contains("expected fingerprint"),
             qPrintable(alpha_->sendPrompts.notices.front().text.plain));
    // The connection is refused on the certificate, before the list of files is sent.
    QVERIFY(!impostor_->networkLog().join('\n').contains("PRE-UPLOAD"));
    QVERIFY(bravo_->inboxFiles().isEmpty());
    QVERIFY(alpha_->send().state().empty());
  }

  void unreachablePeerIsCheckedAgainBeforeItIsCalledOffline() {
    NearbyDevicesNotifier& nearby = alpha_->runtime().discovery().nearbyDevices();
    // Put on the list by hand, so that its removal below can only follow from the failed send.
    nearby.addOrUpdateDevice(bravo_->ownDevice());
    QVERIFY(nearby.deviceByFingerprint(bravo_->fingerprint()));
    // Stops the server but keeps the instance, as Bravo's address and fingerprint are still needed
    // for the send.
    runTask(bravo_->stopServer());
    sendToBravo(select({{"a.txt", "a"}}));
    QCOMPARE(alpha_->sendPrompts.noticeKeys(), QStringList{"deviceOffline"});
    // The check that found it gone also took it off the list.
    QVERIFY(!nearby.deviceByFingerprint(bravo_->fingerprint()));
    QVERIFY(alpha_->send().state().empty());
  }

  void noFilesOffersToAddSome() {
    // An empty selection ends the flow with a notice that offers to add files.
    sendToBravo({});
    QCOMPARE(alpha_->sendPrompts.noticeKeys(), QStringList{"noFilesSelected"});
    QVERIFY(alpha_->sendPrompts.notices.front().offersAddFiles);
  }
};

QTEST_GUILESS_MAIN(SendEndToEndTest)
#include "tst_send_end_to_end.moc"
