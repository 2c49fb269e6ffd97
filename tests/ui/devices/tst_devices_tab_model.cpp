/*
 * Tests the devices tab model together with a favorites service and its persisted store. The model
 * gets its dialogs as callbacks that suspend on OpenDialog until the test answers, so a test can
 * change the list or destroy the model while a dialog is open. Changes travel from the service to
 * the model's rows, and signal spies, collected notices and a listener on the service record what
 * happened. Tests that change the stored order or content also read the list back from
 * persistence. Drags come from ReorderDrag, whose drop signal is connected to the model.
 */
#include "core/favorites/favorites_service.h"
#include "store_fixture.h"
#include "ui/devices/devices_tab_model.h"
#include "ui/devices/reorder_drag.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorosignal.h>

using namespace pelmora;

namespace {

// Peer text as shown: inside its own direction isolate.
QString isolated(const QString& text) { return QChar(u'\u2068') + text + QChar(u'\u2069'); }

// The identifying fields derive from the name, so tests can write id-A or fp-A directly. The last
// address part is the first character's code modulo 200: A is 65 and gives 10.0.0.65. The name
// must not be empty, since front() needs a character.
FavoriteDevice paired(const QString& name) {
  FavoriteDevice device;
  device.id = QStringLiteral("id-") + name;
  device.fingerprint = QStringLiteral("fp-") + name;
  device.ip = QStringLiteral("10.0.0.") + QString::number(name.front().unicode() % 200);
  device.port = 41284;
  device.alias = name;
  device.deviceType = DeviceType::windows;
  device.pairId = QStringLiteral("peer-") + name;
  return device;
}

// A dialog the test answers: it stays open until `answer` is called.
class OpenDialog : public QObject {
  Q_OBJECT

 public:
  // Counts edit and confirm dialogs together.
  int opened = 0;
  // The awaiting side resumes from the event loop.
  void answer() {
    // The signal reaches a coroutine that is already waiting; with no dialog open it is lost, so
    // answer() has to come after the call that opens one.
    emit answered();
    QCoreApplication::processEvents();
  }

 signals:
  void answered();
};

}  // namespace

class TestDevicesTabModel : public QObject {
  Q_OBJECT

  std::optional<StoreFixture> store_;
  std::shared_ptr<PersistenceService> persistence_;
  std::unique_ptr<FavoritesService> favorites_;
  std::unique_ptr<WritableNotifier<Device>> ownDevice_;
  std::vector<UserNotice> notices_;
  OpenDialog dialog_;
  // Empty means that the edit dialog was dismissed.
  std::optional<FavoriteDeviceEdit> editAnswer_;
  bool confirmAnswer_ = false;
  std::vector<std::pair<UserText, UserText>> questions_;
  // Counts change notifications from the favorites service; the tests take one notification as one
  // write.
  int writes_ = 0;
  Subscription countingWrites_;

  // Both dialogs read their answer after the wait, so a test may set editAnswer_ or confirmAnswer_
  // once the dialog is already open. The callbacks capture the fixture, not the model, and so stay
  // valid when the model is gone.
  std::unique_ptr<DevicesTabModel> makeModel() {
    return std::make_unique<DevicesTabModel>(DevicesTabModelDependencies{
        .favorites = *favorites_,
        .ownDevice = *ownDevice_,
        .editFavorite = [this](FavoriteDevice) -> QCoro::Task<std::optional<FavoriteDeviceEdit>> {
          ++dialog_.opened;
          co_await qCoro(&dialog_, &OpenDialog::answered);
          co_return editAnswer_;
        },
        .confirm = [this](UserText title, UserText message) -> QCoro::Task<bool> {
          questions_.emplace_back(title, message);
          ++dialog_.opened;
          co_await qCoro(&dialog_, &OpenDialog::answered);
          co_return confirmAnswer_;
        },
        .editDeviceName = {},
        .showNotice = [this](UserNotice notice) { notices_.push_back(std::move(notice)); },
    });
  }

  void seed(const QStringList& names) {
    for (const QString& name : names) favorites_->addFavorite(paired(name));
    // Attached after the adds, so that seeding does not count as writes.
    countingWrites_ = favorites_->listen([this](const auto&, const auto&) { ++writes_; });
  }

  static QStringList rowNames(const DevicesTabModel& model) {
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) {
      // Strips "id-" from the id, so a row keeps its name here when only the alias changes, while
      // id-A2 gives A2.
      names << model.index(row).data(DevicesTabModel::IdRole).toString().mid(3);
    }
    return names;
  }

  QStringList storedNames() const {
    QStringList names;
    // A new service loads the list from persistence, so the result does not come from the memory
    // of favorites_.
    const FavoritesService reread(*persistence_);
    for (const FavoriteDevice& device : reread.state()) names << device.alias;
    return names;
  }

 private slots:
  void init() {
    // The service works on the persistence, and the persistence was opened from the store, so they
    // are released in that order before emplace replaces the store.
    favorites_.reset();
    persistence_.reset();
    store_.emplace();
    persistence_ = store_->open();
    favorites_ = std::make_unique<FavoritesService>(*persistence_);
    ownDevice_ = std::make_unique<WritableNotifier<Device>>(
        Device{QStringLiteral("10.0.0.1"), 41284, QStringLiteral("own"), QStringLiteral("Desk"), {}, DeviceType::linux});
    // QTest runs all tests on one fixture object, so what the previous test recorded has to be
    // cleared here.
    notices_.clear();
    questions_.clear();
    editAnswer_.reset();
    confirmAnswer_ = false;
    writes_ = 0;
    dialog_.opened = 0;
  }

  void layoutFollowsTheWidth_data() {
    QTest::addColumn<qreal>("width");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("cardStyle");
    QTest::addColumn<qreal>("paddingTop");
    QTest::addColumn<qreal>("paddingSide");
    // The side padding is half of what the page has beyond 500: (1280 - 500) / 2 = 390.
    QTest::newRow("1280") << 1280.0 << true << true << 16.0 << 390.0;
    QTest::newRow("700") << 700.0 << true << true << 16.0 << 100.0;
    // One below 700 ends the wide layout, and the top padding drops from 16 to 8. The side padding
    // keeps its formula: (699 - 500) / 2 = 99.5.
    QTest::newRow("699") << 699.0 << false << true << 8.0 << 99.5;
    // Half of the remaining 20 would be 10, so the lower limit of 16 applies.
    QTest::newRow("520, the side inset at least 16") << 520.0 << false << true << 8.0 << 16.0;
    QTest::newRow("500") << 500.0 << false << true << 8.0 << 16.0;
    // Below 500 the card style ends, and the paddings become zero with it.
    QTest::newRow("499") << 499.0 << false << false << 0.0 << 0.0;
    QTest::newRow("480") << 480.0 << false << false << 0.0 << 0.0;
  }

  void layoutFollowsTheWidth() {
    QFETCH(qreal, width);
    QFETCH(bool, wide);
    QFETCH(bool, cardStyle);
    QFETCH(qreal, paddingTop);
    QFETCH(qreal, paddingSide);
    const auto model = makeModel();
    QSignalSpy layout(model.get(), &DevicesTabModel::layoutChanged);
    model->setWindowWidth(width);
    model->setPageWidth(width);
    // One signal for each setter, even though both receive the same value.
    QCOMPARE(layout.count(), 2);
    QCOMPARE(model->wide(), wide);
    QCOMPARE(model->cardStyle(), cardStyle);
    QCOMPARE(model->paddingTop(), paddingTop);
    QCOMPARE(model->paddingBottom(), paddingTop);
    QCOMPARE(model->paddingLeft(), paddingSide);
    QCOMPARE(model->paddingRight(), paddingSide);
  }

  void wideWindowWithANarrowPageKeepsCardStyle() {
    const auto model = makeModel();
    model->setWindowWidth(800);
    // A window this narrow would lose the cards, so it is the window that decides the style and
    // the top padding. The sides follow the page: (450 - 500) / 2 is negative and gives way to the
    // minimum of 16.
    model->setPageWidth(450);  // beside the rail
    QVERIFY(model->cardStyle());
    QCOMPARE(model->paddingTop(), 16.0);
    QCOMPARE(model->paddingLeft(), 16.0);
  }

  void headerShowsTheRunningServersAliasOrADash() {
    const auto model = makeModel();
    QCOMPARE(model->headerAlias(), isolated(QStringLiteral("Desk")));
    QSignalSpy changed(model.get(), &DevicesTabModel::headerAliasChanged);
    Device stopped = ownDevice_->state();
    stopped.alias = QStringLiteral("-");
    stopped.port = -1;
    ownDevice_->setState(stopped);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model->headerAlias(), isolated(QStringLiteral("-")));
    stopped.ip = QStringLiteral("10.0.0.9");  // not shown: no signal
    ownDevice_->setState(stopped);
    QCOMPARE(changed.count(), 1);
  }

  void rowsFollowTheStoreRowByRow() {
    seed({"A", "B", "C"});
    const auto model = makeModel();
    // Watches the model's signals from here on and fails the test when they do not match its rows.
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy moved(model.get(), &QAbstractItemModel::rowsMoved);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    QCOMPARE(rowNames(*model), (QStringList{"A", "B", "C"}));
    QCOMPARE(model->index(0).data(DevicesTabModel::DeviceTypeRole).toString(), QStringLiteral("windows"));

    // Discovery refreshes B's name: that row repaints, nothing else.
    favorites_->updateFavoriteDevice(QStringLiteral("fp-B"), QStringLiteral("B2"), QStringLiteral("10.0.0.66"), 41284);
    // The address passed is the one B already had, 66 being the code of B, so the name is the sole
    // difference.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(model->index(1).data(DevicesTabModel::NameRole).toString(), isolated(QStringLiteral("B2")));

    // A fields no row shows: nothing.
    FavoriteDevice hidden = favorites_->state()[2];
    hidden.hideDevice = true;
    // Adding a known fingerprint replaces the record instead of creating a second one.
    favorites_->addFavorite(hidden);
    QCOMPARE(changed.count(), 1);

    // A re-pairing keeps the row's place and identity only when the id stays; a new id
    // is a new row in the same place.
    FavoriteDevice repaired = paired(QStringLiteral("A"));
    repaired.id = QStringLiteral("id-A2");
    // The fingerprint is still fp-A, so the store swaps the record in place, while the model sees
    // one id go and another come.
    favorites_->addFavorite(repaired);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(rowNames(*model), (QStringList{"A2", "B", "C"}));

    // Index 2 goes to index 0: A2, B, C becomes C, A2, B, reported as one move and not as a
    // removal and an insertion.
    favorites_->reorderFavorites(2, 0);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(rowNames(*model), (QStringList{"C", "A2", "B"}));

    favorites_->removeFavorite(QStringLiteral("fp-B"));
    // The spies add up over the whole test: one removal from the re-pairing and one from here.
    QCOMPARE(removed.count(), 2);
    QCOMPARE(rowNames(*model), (QStringList{"C", "A2"}));
    // A reset would make a view rebuild its whole list; the changes above have to get by with row
    // signals.
    QCOMPARE(reset.count(), 0);
  }

  void emptyFollowsTheList() {
    const auto model = makeModel();
    QVERIFY(model->empty());
    QSignalSpy empty(model.get(), &DevicesTabModel::emptyChanged);
    favorites_->addFavorite(paired(QStringLiteral("A")));
    QVERIFY(!model->empty());
    favorites_->removeFavorite(QStringLiteral("fp-A"));
    QVERIFY(model->empty());
    // One signal when the list fills and one when it empties again.
    QCOMPARE(empty.count(), 2);
  }

  void dropMovesTheRowAtOnceAndWritesOnce_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("expected");
    // The target is the row's index after the move, here 2. Qt's own move signals count before the
    // row is taken out and would name 3.
    QTest::newRow("first below the last") << 0 << 2 << QStringList{"B", "C", "A"};
    QTest::newRow("last to the top") << 2 << 0 << QStringList{"C", "A", "B"};
    QTest::newRow("one down") << 0 << 1 << QStringList{"B", "A", "C"};
  }

  void dropMovesTheRowAtOnceAndWritesOnce() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, expected);
    seed({"A", "B", "C"});
    const auto model = makeModel();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy moved(model.get(), &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    model->moveDevice(QStringLiteral("id-") + rowNames(*model).at(from), to);
    QCOMPARE(rowNames(*model), expected);
    // The service also notifies the model about the new order, and that must not cause a second
    // move.
    QCOMPARE(moved.count(), 1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(writes_, 1);
    QCOMPARE(storedNames(), expected);
  }

  // The drag as the list drives it: the lifted row lands where its middle is (half a
  // row moved is one step), within the rows, and the drop moves the lifted record by
  // its id with one write. A key no record has any more moves nothing; rows that come
  // or go under the finger end the drag without a drop; so does a grab taken away.
  void dragLandsTheLiftedRecord_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("key");  // empty: the row's own id
    QTest::addColumn<double>("rowsMoved");
    QTest::addColumn<QString>("unpairedMeanwhile");
    QTest::addColumn<bool>("released");
    QTest::addColumn<int>("landing");  // -1: no drop
    QTest::addColumn<QStringList>("expected");
    const QString none;
    // 0 + 3.0 lies beyond the last row and is held at index 2.
    QTest::newRow("first past the last (0,3)") << 0 << none << 3.0 << none << true << 2 << QStringList{"B", "C", "A"};
    // 2.3 rounds to two steps.
    QTest::newRow("first just below the last") << 0 << none << 2.3 << none << true << 2 << QStringList{"B", "C", "A"};
    QTest::newRow("last to the top (2,0)") << 2 << none << -2.0 << none << true << 0 << QStringList{"C", "A", "B"};
    // 1 - 9 is far below zero and is held at index 0.
    QTest::newRow("far above the top") << 1 << none << -9.0 << none << true << 0 << QStringList{"B", "A", "C"};
    // 0.4 of a row of 56 is 22.4, less than the 28 of half a row, so the row stays in place and no
    // drop is sent.
    QTest::newRow("less than half a row") << 0 << none << 0.4 << none << true << -1 << QStringList{"A", "B", "C"};
    QTest::newRow("just over half a row") << 0 << none << 0.6 << none << true << 1 << QStringList{"B", "A", "C"};
    // The drag still drops at 1 + 1 = 2; it is the model that finds no record with this id and
    // leaves the order alone.
    QTest::newRow("a stale id") << 1 << QStringLiteral("id-gone") << 1.0 << none << true << 2
                                << QStringList{"A", "B", "C"};
    QTest::newRow("the lifted row unpaired meanwhile") << 1 << none << 1.0 << QStringLiteral("fp-B") << true << -1
                                                       << QStringList{"A", "C"};
    // C itself is still paired, but its index shifts from 2 to 1 when A goes, and the drag ends
    // without a drop.
    QTest::newRow("a row above unpaired meanwhile") << 2 << none << -2.0 << QStringLiteral("fp-A") << true << -1
                                                    << QStringList{"B", "C"};
    QTest::newRow("grab taken away") << 0 << none << 2.0 << none << false << -1 << QStringList{"A", "B", "C"};
  }

  void dragLandsTheLiftedRecord() {
    QFETCH(int, row);
    QFETCH(QString, key);
    QFETCH(double, rowsMoved);
    QFETCH(QString, unpairedMeanwhile);
    QFETCH(bool, released);
    QFETCH(int, landing);
    QFETCH(QStringList, expected);
    seed({"A", "B", "C"});
    const auto model = makeModel();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    ReorderDrag drag;
    // The drop signal carries the key and the landing index, which moveDevice takes as id and
    // target.
    connect(&drag, &ReorderDrag::dropped, model.get(), &DevicesTabModel::moveDevice);
    QSignalSpy dropped(&drag, &ReorderDrag::dropped);
    // The list binds the count to its rows.
    const auto followRows = [&] { drag.setCount(model->rowCount()); };
    followRows();
    constexpr qreal rowHeight = 56;
    drag.begin(row, rowHeight, key.isEmpty() ? QStringLiteral("id-") + rowNames(*model).at(row) : key);
    QVERIFY(drag.active());
    // Stops half way, so that the unpairing below falls in the middle of the drag.
    drag.move(rowsMoved * rowHeight / 2);
    if (!unpairedMeanwhile.isEmpty()) {
      favorites_->removeFavorite(unpairedMeanwhile);
      followRows();
    }
    // Taken after the unpairing, whose own removal counts as a write too.
    const int writesBefore = writes_;
    drag.move(rowsMoved * rowHeight);
    // When the row count has changed, the drag is already over and this call must not bring a
    // drop.
    drag.end(released);
    QVERIFY(!drag.active());
    QCOMPARE(dropped.count(), landing < 0 ? 0 : 1);
    // first() needs an entry, so rows that expect no drop are left out.
    if (landing >= 0) QCOMPARE(dropped.first().at(1).toInt(), landing);
    QCOMPARE(rowNames(*model), expected);
    QCOMPARE(storedNames(), expected);
    // The stale id gives a drop but no write, so a landing alone is not enough to expect one.
    QCOMPARE(writes_ - writesBefore, landing >= 0 && key.isEmpty() ? 1 : 0);
  }

  void failedDropShowsTheErrorAndReturnsToTheStoredOrder() {
    seed({"A", "B", "C"});
    const auto model = makeModel();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Broken after seeding, so A, B, C is the last order that reached the store.
    store_->breakWrites();
    model->moveDevice(QStringLiteral("id-A"), 2);
    // No event loop runs in between, so the rows have to be back in the stored order when
    // moveDevice returns.
    QCOMPARE(rowNames(*model), (QStringList{"A", "B", "C"}));
    QCOMPARE(notices_.size(), std::size_t(1));
    QCOMPARE(notices_.front().kind, UserNotice::Kind::error);
    QVERIFY(!notices_.front().text.plain.isEmpty());
  }

  void editIsMergedOntoTheRecordAsItIsWhenTheDialogEnds() {
    seed({"A", "B"});
    const auto model = makeModel();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    model->openPairedDevice(0);
    QCOMPARE(dialog_.opened, 1);
    // While the dialog is open, A pairs again and is moved below B.
    FavoriteDevice repaired = paired(QStringLiteral("A"));
    repaired.pairId = QStringLiteral("peer-new");
    favorites_->addFavorite(repaired);
    // Row 0 is now B, so an edit applied to the row it was opened from would hit the wrong device.
    model->moveDevice(QStringLiteral("id-A"), 1);
    // In order: the custom name, upload off, overwrite on, not hidden.
    editAnswer_ = FavoriteDeviceEdit{QStringLiteral("Lab"), false, true, false};
    dialog_.answer();
    QCOMPARE(rowNames(*model), (QStringList{"B", "A"}));
    // Copied by value, because the service is a temporary that ends with this statement.
    const FavoriteDevice stored = FavoritesService(*persistence_).state().back();
    // The new pairId survives, so the edit went onto the current record and did not bring back the
    // copy the dialog was opened with.
    QCOMPARE(stored.pairId, QStringLiteral("peer-new"));
    QCOMPARE(stored.editedAlias, QStringLiteral("Lab"));
    QVERIFY(!stored.allowUpload);
    QCOMPARE(model->index(1).data(DevicesTabModel::NameRole).toString(), isolated(QStringLiteral("Lab")));
  }

  void dismissedOrStaleEditWritesNothing() {
    seed({"A", "B"});
    const auto model = makeModel();
    // Dumps the whole store, so a change in any stored field would show, not just one in the list
    // of names.
    const auto storedBytes = [this] { return QByteArray::fromStdString(store_->readStore().dump()); };
    const QByteArray before = storedBytes();
    model->openPairedDevice(1);
    dialog_.answer();  // dismissed: no edit
    QCOMPARE(storedBytes(), before);

    model->openPairedDevice(1);
    favorites_->removeFavorite(QStringLiteral("fp-B"));
    // Taken again, because the removal itself changes the store.
    const QByteArray unpaired = storedBytes();
    // This time there is an edit to apply, so it is the missing record that has to stop the write.
    editAnswer_ = FavoriteDeviceEdit{QStringLiteral("Gone"), false, false, true};
    dialog_.answer();  // its device was unpaired meanwhile
    QCOMPARE(dialog_.opened, 2);
    QCOMPARE(storedBytes(), unpaired);
    QCOMPARE(storedNames(), QStringList{"A"});
  }

  void unpairAsksAndRemovesEveryRecordOfTheFingerprintOnYesOnly() {
    const QString a = toJson(paired(QStringLiteral("A")));
    const QString b = toJson(paired(QStringLiteral("B")));
    // Written straight to the preferences, because addFavorite replaces a record with a known
    // fingerprint and could not produce the second A.
    persistence_->preferences().set(prefkeys::devices, QStringList{a, b, a});
    // The list just written is picked up by loading it into a new service.
    favorites_ = std::make_unique<FavoritesService>(*persistence_);
    const auto model = makeModel();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    model->confirmUnpair(0);
    QCOMPARE(questions_.size(), std::size_t(1));
    QCOMPARE(questions_[0].first, UserText::fromKey("deleteNamed", {{"name", "A"}}));
    QCOMPARE(questions_[0].second, UserText::fromKey("cannotBeUndone"));
    dialog_.answer();
    // confirmAnswer_ is still false from init, so this answer was a no.
    QCOMPARE(model->rowCount(), 3);

    confirmAnswer_ = true;
    // Row 2 is the second A. Removal goes by fingerprint and takes the A in row 0 as well, which
    // leaves B.
    model->confirmUnpair(2);
    dialog_.answer();
    QCOMPARE(rowNames(*model), QStringList{"B"});
    QCOMPARE(storedNames(), QStringList{"B"});
  }

  void unpairAnsweredAfterTheTabWentRemovesNothing() {
    seed({"A"});
    auto model = makeModel();
    model->confirmUnpair(0);
    // The confirm dialog is still waiting on dialog_, which outlives the model, so the yes below
    // arrives when the model is gone.
    model.reset();
    confirmAnswer_ = true;
    dialog_.answer();
    QCOMPARE(storedNames(), QStringList{"A"});
  }

  void peerNamesStayPlainTextInIsolates() {
    FavoriteDevice device = paired(QStringLiteral("A"));
    // U+202E is the right-to-left override, which would reverse the display of the text after it.
    // The expected name lacks it, while the markup stays as literal characters.
    device.alias = QStringLiteral("\u202E<b>X</b><img src=file:///etc/hosts>");
    favorites_->addFavorite(device);
    const auto model = makeModel();
    QCOMPARE(model->index(0).data(DevicesTabModel::NameRole).toString(),
             isolated(QStringLiteral("<b>X</b><img src=file:///etc/hosts>")));
  }
};

QTEST_GUILESS_MAIN(TestDevicesTabModel)
#include "tst_devices_tab_model.moc"
