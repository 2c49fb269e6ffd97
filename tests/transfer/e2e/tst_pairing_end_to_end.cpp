/*
 * Runs two complete instances of the program on loopback and follows a pairing request from
 * Alpha's requester to Bravo's server, its scripted user and back. init() builds a fresh pair for
 * each test. requestPairing() takes the program's own client road and blocks until it ends, while
 * postPair() sends a handmade body under a chosen certificate. Outcomes are read from favourites,
 * notices, logs and the pending slot. Script Bravo's answer before requesting: otherwise its page
 * closes unanswered and the request waits on a clock that only the test moves.
 */
#include "transfer_instance.h"

#include "transfer/wire/pair_dto.h"

#include <QTest>

using namespace pelmora;
using namespace pelmora::test;
using namespace std::chrono_literals;

namespace {

// Each number picks a stored test identity. They must differ, since favourites are looked up by
// certificate fingerprint and Charlie has to count as another device than Alpha.
constexpr int alphaIdentity = 11;
constexpr int bravoIdentity = 12;
constexpr int charlieIdentity = 13;

// Builds the body by hand so a test can claim a fingerprint other than its connection's, or leave
// the port out.
QByteArray pairBody(const RegisterDto& info, const QString& pairId) {
  return QByteArray::fromStdString(toMap(PairDto{info, pairId}).dump());
}

}  // namespace

class PairingEndToEndTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TransferInstance> alpha_;
  std::unique_ptr<TransferInstance> bravo_;

  void requestPairing(TransferInstance& from, const TransferInstance& to, bool confirm = true) {
    // Passing false for confirm skips the question to the requesting user, so pairingQuestions
    // stays untouched.
    runTask(from.pairingRequester().requestPairing(to.ownDevice(), confirm).then([] { return true; }));
  }

  RawResponse postPair(const TransferInstance& to, int clientIdentity, const QByteArray& body) {
    RawHttpsClient client;
    // The client identity is the certificate shown in the handshake, independent of what the body
    // claims. A failed connection, like a missing answer within 15 s, gives a default RawResponse,
    // so front() isn't called on an empty list.
    if (!client.connect(quint16(to.ownDevice().port), &identity(clientIdentity))) return {};
    client.send(request("POST", "/darova/tarvel/pair", body));
    const auto responses = client.readResponses(1, 15000);
    return responses.empty() ? RawResponse{} : responses.front();
  }

 private slots:
  void init() {
    alpha_ = std::make_unique<TransferInstance>(QStringLiteral("Alpha"), alphaIdentity);
    bravo_ = std::make_unique<TransferInstance>(QStringLiteral("Bravo"), bravoIdentity);
  }

  void cleanup() {
    alpha_.reset();
    bravo_.reset();
  }

  void approvedPairingStoresEachSideWithTheOthersId() {
    // Has to come before the request, as the page's callback is looked up when the page opens.
    bravo_->approvePairingRequests();
    requestPairing(*alpha_, *bravo_);

    QCOMPARE(alpha_->sendPrompts.pairingQuestions, QStringList{"Bravo"});
    QCOMPARE(bravo_->receivePrompts.pairingPages.size(), std::size_t(1));
    const FavoriteDevice page = bravo_->receivePrompts.pairingPages.front();
    // The port is the one Alpha's server announced, not the connection's source port.
    QCOMPARE(page.port, alpha_->ownDevice().port);
    QCOMPARE(page.ip, QStringLiteral("127.0.0.1"));
    QCOMPARE(page.deviceType, DeviceType::linux);

    const auto alphasRecord = alpha_->favoriteOf(*bravo_);
    const auto bravosRecord = bravo_->favoriteOf(*alpha_);
    QVERIFY(alphasRecord && bravosRecord);
    // The ids are made per side and linked crosswise: if Alpha's record is "x" and Bravo's is "y",
    // Alpha's pairId is "y" and Bravo's is "x".
    QVERIFY(alphasRecord->id != bravosRecord->id);
    QCOMPARE(alphasRecord->pairId, std::optional(bravosRecord->id));
    QCOMPARE(bravosRecord->pairId, std::optional(alphasRecord->id));
    QCOMPARE(alphasRecord->port, bravo_->ownDevice().port);
    QCOMPARE(alphasRecord->alias, QStringLiteral("Bravo"));
    QCOMPARE(alpha_->sendPrompts.noticeKeys(), (QStringList{"pairingRequestSent", "pairedWith"}));
    QVERIFY(alpha_->networkLog().contains(QStringLiteral("[TCP] Sending /PAIR to Bravo, 127.0.0.1")));
    QVERIFY(bravo_->networkLog().contains(QStringLiteral("[TCP] Approved pairing with Alpha, 127.0.0.1")));
    QVERIFY(!bravo_->pendingPairing());
  }

  void declinedPairingStoresNothing() {
    bravo_->declinePairingRequests();
    requestPairing(*alpha_, *bravo_);
    QVERIFY(!alpha_->favoriteOf(*bravo_));
    QVERIFY(!bravo_->favoriteOf(*alpha_));
    QCOMPARE(alpha_->sendPrompts.noticeKeys(), (QStringList{"pairingRequestSent", "pairingRequestDeclined"}));
    QCOMPARE(alpha_->sendPrompts.notices.back().kind, UserNotice::Kind::error);
    QVERIFY(bravo_->networkLog().contains(QStringLiteral("[TCP] Declined pairing with Alpha, 127.0.0.1")));
  }

  void dismissedConfirmationSendsNothing() {
    alpha_->sendPrompts.confirmPairingAnswer = false;
    requestPairing(*alpha_, *bravo_);
    // The filter would catch both the line for sending and one for receiving, so neither side may
    // have started.
    QVERIFY(alpha_->networkLog().filter(QStringLiteral("/PAIR")).isEmpty());
    QVERIFY(bravo_->networkLog().filter(QStringLiteral("/PAIR")).isEmpty());
  }

  void unansweredRequestIsDeclinedAfterFiveMinutesAndBlocksOthers() {
    // Bravo's page closes without an answer: the answer is awaited 300 s more.
    bool firstDone = false;
    // The request stays suspended while the test goes on, so the task is kept in a variable. The
    // continuation writes to firstDone by reference, which therefore has to be declared before it.
    auto first = alpha_->pairingRequester().requestPairing(bravo_->ownDevice(), false).then([&] { firstDone = true; });
    QTRY_VERIFY(bravo_->pendingPairing().has_value());
    // Comparing the whole list also shows that just one wait was started.
    QCOMPARE(bravo_->clock.requested, std::vector<std::chrono::milliseconds>{300s});

    // While it waits, the same device is told to wait and another one that Bravo is busy.
    requestPairing(*alpha_, *bravo_, false);
    // This second request ends at once while the first still holds Bravo's slot; it neither
    // replaces nor answers it.
    QCOMPARE(alpha_->sendPrompts.noticeKeys().last(), QStringLiteral("waitingForApproval"));
    QCOMPARE(alpha_->sendPrompts.notices.back().kind, UserNotice::Kind::notice);
    TransferInstance charlie(QStringLiteral("Charlie"), charlieIdentity);
    requestPairing(charlie, *bravo_, false);
    QCOMPARE(charlie.sendPrompts.noticeKeys().last(), QStringLiteral("busyWithAnotherRequest"));

    // One second short of the 300 s. The real 50 ms after it let queued events run, so an answer
    // given too early would show in firstDone.
    bravo_->clock.advance(299s);
    QTest::qWait(50);
    QVERIFY(!firstDone);
    bravo_->clock.advance(1s);
    QTRY_VERIFY(firstDone);
    QCOMPARE(alpha_->sendPrompts.noticeKeys().last(), QStringLiteral("pairingRequestDeclined"));
    QVERIFY(!bravo_->pendingPairing());
    QVERIFY(!bravo_->favoriteOf(*alpha_));
  }

  void requesterHangingUpEndsTheWaitAndFreesTheSlot() {
    // Nobody answers Bravo's page; Alpha gives up and closes its connection.
    {
      RawHttpsClient client;
      // Uses Alpha's own certificate, matching the fingerprint in the body, so the request gets as
      // far as the page.
      QVERIFY(client.connect(quint16(bravo_->ownDevice().port), &identity(alphaIdentity)));
      client.send(request("POST", "/darova/tarvel/pair",
                          pairBody(TransferInstance::registerDtoOf(alpha_->ownDevice()), QStringLiteral("00aa"))));
      QTRY_VERIFY(bravo_->pendingPairing().has_value());
      // Taken out of the slot now, because pendingPairing() is empty once the slot is freed and
      // the channel has to be checked until then.
      const auto channel = bravo_->pendingPairing()->channel;
      QVERIFY(!channel->isClosed());
      client.socket().disconnectFromHost();
      QVERIFY(client.waitForClosed());
      // The wait ends without the five minutes' clock moving.
      QTRY_VERIFY(channel->isClosed());
    }
    // The slot is freed some turns of the event loop after the channel closes, hence a second
    // wait.
    QTRY_VERIFY(!bravo_->pendingPairing());
    QVERIFY(!bravo_->favoriteOf(*alpha_));

    // The next device is asked, not told that Bravo is busy.
    TransferInstance charlie(QStringLiteral("Charlie"), charlieIdentity);
    bravo_->approvePairingRequests();
    requestPairing(charlie, *bravo_, false);
    QCOMPARE(charlie.sendPrompts.noticeKeys().last(), QStringLiteral("pairedWith"));
    QVERIFY(bravo_->favoriteOf(charlie));
  }

  void requestClaimingAnotherCertificateIsDeclinedWithoutAsking() {
    // Bravo would approve if asked, so the missing record shows that the request was stopped
    // before the page.
    bravo_->approvePairingRequests();
    // Charlie's certificate, Alpha's name and fingerprint.
    const RawResponse response =
        postPair(*bravo_, charlieIdentity,
                 pairBody(TransferInstance::registerDtoOf(alpha_->ownDevice()), QStringLiteral("00ff")));
    QCOMPARE(response.status, 403);
    QVERIFY(response.body.contains("Pairing request declined"));
    QVERIFY(bravo_->receivePrompts.pairingPages.empty());
    QVERIFY(!bravo_->favoriteOf(*alpha_));
  }

  void requestWithoutPortRecordsOwnServerPort() {
    bravo_->approvePairingRequests();
    RegisterDto info = TransferInstance::registerDtoOf(alpha_->ownDevice());
    // Without an announced port the request is still accepted, and Bravo files Alpha under the
    // port of Bravo's own server.
    info.port.reset();
    const RawResponse response = postPair(*bravo_, alphaIdentity, pairBody(info, QStringLiteral("00ff")));
    QCOMPARE(response.status, 200);
    const PairDto answer = fromJson<PairDto>(response.body);
    QCOMPARE(answer.info.fingerprint, bravo_->fingerprint());
    QCOMPARE(answer.info.port, std::optional<qint64>(bravo_->ownDevice().port));
    QCOMPARE(bravo_->favoriteOf(*alpha_)->port, bravo_->ownDevice().port);
    // The answer carries the id of Bravo's record; a requester keeps it as its pairId.
    QCOMPARE(bravo_->favoriteOf(*alpha_)->id, answer.pairId);
  }

  void blockedUnpairedRequestsReachOnlyPairedDevices() {
    bravo_->approvePairingRequests();
    bravo_->container().settings().setBlockUnpaired(true);
    requestPairing(*alpha_, *bravo_);
    QVERIFY(!alpha_->favoriteOf(*bravo_));
    // The status and message of the refusal are shown behind the peer's alias, as plain text and
    // not by a key.
    QCOMPARE(alpha_->sendPrompts.notices.back().text.plain, QStringLiteral("Bravo: [404] Not available"));

    // A device paired before may pair again.
    bravo_->container().settings().setBlockUnpaired(false);
    requestPairing(*alpha_, *bravo_);
    bravo_->container().settings().setBlockUnpaired(true);
    requestPairing(*alpha_, *bravo_);
    QCOMPARE(alpha_->sendPrompts.noticeKeys().last(), QStringLiteral("pairedWith"));
    // Two pages for three requests: the blocked one opened none, the one after unblocking and the
    // one from the paired device opened one each.
    QCOMPARE(bravo_->receivePrompts.pairingPages.size(), std::size_t(2));
  }

  void withoutScreensTheRequestIsDeclinedAtOnce_data() {
    QTest::addColumn<bool>("navigator");
    QTest::addColumn<bool>("mounted");
    QTest::newRow("no navigator") << false << false;
    QTest::newRow("navigator not mounted") << true << false;
  }

  void withoutScreensTheRequestIsDeclinedAtOnce() {
    QFETCH(bool, navigator);
    QFETCH(bool, mounted);
    // An approving user is set up all the same, so an opened page would leave a record behind and
    // fail the checks below.
    bravo_->approvePairingRequests();
    bravo_->receivePrompts.navigator = navigator;
    // Both have to hold for a question: a navigator to open the page on and a mounted window. Each
    // row lacks at least one.
    bravo_->window.mounted = mounted;
    requestPairing(*alpha_, *bravo_, false);
    QCOMPARE(alpha_->sendPrompts.noticeKeys(), (QStringList{"pairingRequestSent", "pairingRequestDeclined"}));
    QVERIFY(bravo_->networkLog().contains(
        QStringLiteral("[TCP] Declined pairing with Alpha, 127.0.0.1: no screen to ask the user")));
    // Declined without waiting for the answer's time.
    QVERIFY(bravo_->clock.requested.empty());
    QVERIFY(bravo_->receivePrompts.pairingPages.empty());
    QVERIFY(!bravo_->pendingPairing());
    QVERIFY(!bravo_->favoriteOf(*alpha_));
  }
};

QTEST_GUILESS_MAIN(PairingEndToEndTest)
#include "tst_pairing_end_to_end.moc"
