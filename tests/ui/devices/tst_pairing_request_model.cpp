/*
 * Runs two transfer instances in one process and lets Alpha ask Bravo to pair. Bravo's prompts
 * turn each request into a page model, on which the test presses the buttons, and the outcome is
 * read from both sides' favorites, notices and Bravo's log. The exchange moves on only while
 * events are processed, so tests wait with waitForPage() and the QTRY macros. A test must bring
 * its request to an end, because cleanup() waits for requestDone_ before it takes the instances
 * down.
 */
#include "../../transfer/e2e/transfer_instance.h"

#include "ui/devices/pairing_request_model.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace pelmora;
using namespace pelmora::test;

namespace {

constexpr int alphaIdentity = 31;
constexpr int bravoIdentity = 32;

// Bravo's screens: each pairing request opens a page model, which stays until the
// test ends so that a page of an ended request can still be pressed.
class PagePrompts : public QObject, public PairingPrompts {
  Q_OBJECT

 public:
  // Keeps a reference, so the instance must outlive this object; cleanup() destroys them in that
  // order.
  explicit PagePrompts(TransferInstance& instance) : instance_(instance) {}

  bool hasNavigator() const override { return true; }

  // Suspends for as long as the page is open: it shows the page, waits for closed(), then reports
  // the pop. The page itself stays in pages afterwards.
  QCoro::Task<> showPairingRequest(PendingPairing request, FavoriteDevice pending) override {
    auto page = std::make_unique<PairingRequestModel>(
        PairingRequestModelDependencies{
            .favorites = instance_.container().favorites(),
            .pairing = instance_.runtime().pairing(),
            .server = instance_.runtime().server(),
            .editFavorite = [this](FavoriteDevice) -> QCoro::Task<std::optional<FavoriteDeviceEdit>> {
              // Answers at once with whatever the test put in dialogAnswer beforehand, in place of
              // a dialog.
              co_return dialogAnswer;
            },
            .showNotice = [this](UserNotice notice) { notices.push_back(std::move(notice)); },
        },
        std::move(request), std::move(pending));
    // Taken before the move into pages. It stays valid when the vector grows, since that moves the
    // owning pointers and not the models.
    PairingRequestModel* shown = page.get();
    pages.push_back(std::move(page));
    emit opened();
    co_await shown->closed();
    // The shell pops the page; a pop answers no unless it was answered.
    shown->popped();
  }

  PairingRequestModel* current() { return pages.empty() ? nullptr : pages.back().get(); }

  std::vector<std::unique_ptr<PairingRequestModel>> pages;
  std::vector<UserNotice> notices;
  std::optional<FavoriteDeviceEdit> dialogAnswer;

 signals:
  void opened();

 private:
  TransferInstance& instance_;
};

}  // namespace

class TestPairingRequestModel : public QObject {
  Q_OBJECT

  std::unique_ptr<TransferInstance> alpha_;
  std::unique_ptr<TransferInstance> bravo_;
  std::unique_ptr<PagePrompts> pages_;
  // Set by the continuation on Alpha's side, so it tells that Alpha's request is over, not that
  // Bravo has finished with it.
  bool requestDone_ = false;

  // Alpha asks Bravo to pair and goes on; the test answers on Bravo's page.
  void startPairing() {
    // Needed when a test pairs twice: a value left from the first request would let the wait for
    // the second pass at once.
    requestDone_ = false;
    alpha_->pairingRequester().requestPairing(bravo_->ownDevice(), false).then([this] { requestDone_ = true; });
  }

  // The newest page once `count` pages opened; none when they did not in time.
  PairingRequestModel* waitForPage(std::size_t count = 1) {
    // Pages are never removed during a test, so count is the total so far: a second request waits
    // for 2. The exact comparison also rejects an unexpected extra page.
    if (!QTest::qWaitFor([&] { return pages_->pages.size() == count; }, 15000)) return nullptr;
    return pages_->current();
  }

  QStringList alphaNoticeKeys() const { return alpha_->sendPrompts.noticeKeys(); }

 private slots:
  void init() {
    alpha_ = std::make_unique<TransferInstance>(QStringLiteral("Alpha"), alphaIdentity);
    bravo_ = std::make_unique<TransferInstance>(QStringLiteral("Bravo"), bravoIdentity);
    pages_ = std::make_unique<PagePrompts>(*bravo_);
    // Has to be in place before startPairing(), or the request would not reach these pages.
    bravo_->pairing().setPrompts(pages_.get());
  }

  void cleanup() {
    // The pending continuation captures this object and the request uses both instances, so
    // nothing is torn down before it ends.
    QTRY_VERIFY(requestDone_);
    // Bravo holds a plain pointer to the prompts, so it is cleared before they are destroyed.
    bravo_->pairing().setPrompts(nullptr);
    pages_.reset();
    alpha_.reset();
    bravo_.reset();
  }

  void approveStoresThenAnswersWithThisDevice() {
    startPairing();
    PairingRequestModel* opened = waitForPage();
    QVERIFY(opened);
    PairingRequestModel& page = *opened;
    QCOMPARE(page.name(), QStringLiteral("\u2068Alpha\u2069"));
    QCOMPARE(page.ip(), QStringLiteral("127.0.0.1"));
    QSignalSpy closing(&page, &PairingRequestModel::closeRequested);
    page.approve();
    // Checked with no event processing in between: approve() asks to close before it returns.
    QCOMPARE(closing.count(), 1);
    // Stored before the answer left.
    QVERIFY(bravo_->favoriteOf(*alpha_));
    QTRY_VERIFY(requestDone_);
    const auto alphaOfBravo = alpha_->favoriteOf(*bravo_);
    const auto bravoOfAlpha = bravo_->favoriteOf(*alpha_);
    QVERIFY(alphaOfBravo);
    // The records refer to each other crosswise: each side's pairId is the id under which the
    // other side stored it.
    QCOMPARE(alphaOfBravo->pairId, bravoOfAlpha->id);
    QCOMPARE(bravoOfAlpha->pairId, alphaOfBravo->id);
    QCOMPARE(pages_->notices.back().text, UserText::fromKey("pairedWith", {{"name", "Alpha"}}));
    QVERIFY(alphaNoticeKeys().contains("pairedWith"));
  }

  void everyOtherWayOffThePageDeclinesOnce_data() {
    QTest::addColumn<bool>("declineButton");
    QTest::newRow("decline") << true;
    QTest::newRow("back") << false;
  }

  void everyOtherWayOffThePageDeclinesOnce() {
    QFETCH(bool, declineButton);
    startPairing();
    PairingRequestModel* opened = waitForPage();
    QVERIFY(opened);
    PairingRequestModel& page = *opened;
    if (declineButton) {
      page.decline();
    } else {
      // PagePrompts calls popped() again once closed() finishes, so the counts of one below also
      // guard against a second answer.
      page.popped();
    }
    QTRY_VERIFY(requestDone_);
    QVERIFY(!bravo_->favoriteOf(*alpha_));
    QVERIFY(!alpha_->favoriteOf(*bravo_));
    QCOMPARE(alphaNoticeKeys().filter("pairingRequestDeclined").size(), 1);
    QCOMPARE(bravo_->networkLog().filter("Declined pairing").size(), 1);
  }

  void editedRecordIsStoredAndNamed() {
    pages_->dialogAnswer = FavoriteDeviceEdit{QStringLiteral("Lab"), false, true, false};
    startPairing();
    PairingRequestModel* opened = waitForPage();
    QVERIFY(opened);
    PairingRequestModel& page = *opened;
    QSignalSpy changed(&page, &PairingRequestModel::pendingChanged);
    // The edit changes only the pending record; nothing is stored until approve().
    runTask(page.editPending());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(page.name(), QStringLiteral("\u2068Lab\u2069"));
    page.approve();
    QTRY_VERIFY(requestDone_);
    const auto stored = bravo_->favoriteOf(*alpha_);
    QVERIFY(stored);
    QCOMPARE(stored->editedAlias, QStringLiteral("Lab"));
    QVERIFY(!stored->allowUpload);
    // The edit goes into editedAlias and leaves the device's own alias alone, while the notice
    // uses the edited name.
    QCOMPARE(stored->alias, QStringLiteral("Alpha"));
    QCOMPARE(pages_->notices.back().text, UserText::fromKey("pairedWith", {{"name", "Lab"}}));
  }

  void serverStopEndsThePageAndStoresNothing() {
    startPairing();
    PairingRequestModel* opened = waitForPage();
    QVERIFY(opened);
    PairingRequestModel& page = *opened;
    QSignalSpy closing(&page, &PairingRequestModel::closeRequested);
    runTask(bravo_->stopServer());
    QTRY_COMPARE(closing.count(), 1);
    QCOMPARE(pages_->notices.back().text, UserText::fromKey("pairingRequestEnded", {{"name", "Alpha"}}));
    // The page object outlives its request, so a late press is possible and must store nothing.
    page.approve();
    QVERIFY(!bravo_->favoriteOf(*alpha_));
    QTRY_VERIFY(requestDone_);
    QVERIFY(!alpha_->favoriteOf(*bravo_));
  }

  void failedStoreKeepsThePageAndDeclineStillAnswers() {
    startPairing();
    PairingRequestModel* opened = waitForPage();
    QVERIFY(opened);
    PairingRequestModel& page = *opened;
    QSignalSpy closing(&page, &PairingRequestModel::closeRequested);
    const QString store = QDir(bravo_->container().persistence().supportFolder()).filePath("preferences.json");
    QFile::remove(store);
    // A directory in the place of the preferences file makes writing that file fail, whatever
    // permissions the test runs with.
    QVERIFY(QDir().mkdir(store));
    page.approve();
    QCOMPARE(closing.count(), 0);
    QCOMPARE(pages_->notices.back().kind, UserNotice::Kind::error);
    // The request must still be pending with its channel open, or the decline below could not
    // reach Alpha.
    QVERIFY(bravo_->pendingPairing());
    QVERIFY(!bravo_->pendingPairing()->channel->isClosed());
    page.decline();
    QTRY_VERIFY(requestDone_);
    QCOMPARE(alphaNoticeKeys().filter("pairingRequestDeclined").size(), 1);
    QDir().rmdir(store);
  }

  void pageOfAnEndedRequestCannotAnswerTheNext() {
    startPairing();
    PairingRequestModel* firstOpened = waitForPage();
    QVERIFY(firstOpened);
    PairingRequestModel& first = *firstOpened;
    first.decline();
    QTRY_VERIFY(requestDone_);
    // Alpha may finish before Bravo has cleared the request, so both are awaited before the next
    // one starts.
    QTRY_VERIFY(!bravo_->pendingPairing());

    startPairing();
    PairingRequestModel* secondOpened = waitForPage(2);
    QVERIFY(secondOpened);
    PairingRequestModel& second = *secondOpened;
    // Both requests come from Alpha, so an answer matched by device alone would hit the second
    // request. The old page must leave it pending and unanswered.
    first.approve();
    first.decline();
    QVERIFY(bravo_->pendingPairing());
    QVERIFY(!bravo_->pendingPairing()->channel->isClosed());
    QVERIFY(!bravo_->favoriteOf(*alpha_));
    second.approve();
    QTRY_VERIFY(requestDone_);
    QVERIFY(alpha_->favoriteOf(*bravo_));
  }

  void compactBelowSixHundredSix_data() {
    QTest::addColumn<qreal>("height");
    QTest::addColumn<bool>("compact");
    QTest::newRow("605") << 605.0 << true;
    QTest::newRow("606") << 606.0 << false;
  }

  void compactBelowSixHundredSix() {
    QFETCH(qreal, height);
    QFETCH(bool, compact);
    // Built directly, without a request or callbacks, because only the height is exercised.
    PairingRequestModel page(
        PairingRequestModelDependencies{
            .favorites = bravo_->container().favorites(),
            .pairing = bravo_->runtime().pairing(),
            .server = bravo_->runtime().server(),
            .editFavorite = {},
            .showNotice = {},
        },
        PendingPairing{}, FavoriteDevice{});
    QSignalSpy changed(&page, &PairingRequestModel::compactChanged);
    page.setAvailableHeight(height);
    QCOMPARE(page.compact(), compact);
    // One signal is expected in both rows, even for 606, where compact() ends up false.
    QCOMPARE(changed.count(), 1);
    // No request was started, so the flag is set by hand; otherwise the wait in cleanup() would
    // time out.
    requestDone_ = true;
  }
};

QTEST_GUILESS_MAIN(TestPairingRequestModel)
#include "tst_pairing_request_model.moc"
