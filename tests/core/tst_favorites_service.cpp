/*
 * Runs FavoritesService against a preferences store on disk and compares the list in up to three
 * places: in memory through state(), in the file through storedFingerprints, and in a second
 * service built over the same persistence. init builds a new store, persistence and service before
 * each test and each data row, so a list holds just what that test adds. Order checks compare
 * fingerprints, while checks on content compare whole records. Tests of calls that must not write,
 * or whose write must fail, fill the list first and then call breakWrites.
 */
#include "core/favorites/favorites_service.h"
#include "store_fixture.h"

#include <QTest>

using namespace pelmora;

namespace {

// The alias and pairId follow from the arguments: device("A") gives alias "Peer A" and pairId
// "peer-id". Devices made without an id share "id", so a test that looks entries up by id has to
// pass its own.
FavoriteDevice device(const QString& fingerprint, const QString& id = QStringLiteral("id")) {
  FavoriteDevice d;
  d.id = id;
  d.fingerprint = fingerprint;
  d.ip = QStringLiteral("192.168.1.2");
  d.port = 41284;
  d.alias = QStringLiteral("Peer ") + fingerprint;
  d.deviceType = DeviceType::android;
  d.pairId = QStringLiteral("peer-") + id;
  return d;
}

QStringList fingerprints(const std::vector<FavoriteDevice>& devices) {
  QStringList list;
  for (const FavoriteDevice& d : devices) list << d.fingerprint;
  return list;
}

// The list as the store holds it, decoded again.
QStringList storedFingerprints(const StoreFixture& store) {
  // Each element of "devices" is a string that itself holds a JSON object, so it is decoded a
  // second time. The key must already be in the file, as operator[] on a const Json cannot insert
  // a missing one.
  QStringList list;
  const Json stored = store.readStore();
  for (const auto& text : stored["devices"]) {
    list << fromJson<FavoriteDevice>(QString::fromStdString(text.get<std::string>())).fingerprint;
  }
  return list;
}

}  // namespace

class TestFavoritesService : public QObject {
  Q_OBJECT

  std::optional<StoreFixture> store_;
  std::shared_ptr<PersistenceService> persistence_;
  // Declared after persistence_, on which it is built. Members are destroyed in reverse order, so
  // the service goes first, then the persistence, then the store.
  std::unique_ptr<FavoritesService> favorites_;

  // Entries share the id "id" and still stay separate, because addFavorite matches by fingerprint.
  // Seeding "A" twice would leave one entry.
  void seed(const QStringList& list) {
    for (const QString& fingerprint : list) favorites_->addFavorite(device(fingerprint));
  }

 private slots:
  void init() {
    // The old service and persistence are released before emplace destroys the store they worked
    // on. In the first run both resets do nothing.
    favorites_.reset();
    persistence_.reset();
    store_.emplace();
    persistence_ = store_->open();
    favorites_ = std::make_unique<FavoritesService>(*persistence_);
  }

  void addAppendsNewAndReplacesKnownInPlace() {
    seed({QStringLiteral("A"), QStringLiteral("B")});
    // Same fingerprint as the first entry but another id, so a match by id would append this
    // record instead of replacing the old one.
    FavoriteDevice replacement = device(QStringLiteral("A"), QStringLiteral("other-id"));
    replacement.allowUpload = false;
    replacement.editedAlias = QStringLiteral("Office");
    favorites_->addFavorite(replacement);
    favorites_->addFavorite(device(QStringLiteral("C")));

    QCOMPARE(fingerprints(favorites_->state()), (QStringList{"A", "B", "C"}));
    // Compares the whole record: the new id, the switched-off upload and the edited alias all come
    // from the replacement, while the place at the front is that of the old entry.
    QCOMPARE(favorites_->state().front(), replacement);
    QCOMPARE(storedFingerprints(*store_), (QStringList{"A", "B", "C"}));
    // The second service loads its list from the same persistence, so this also shows that the
    // fields survive encoding and decoding.
    QCOMPARE(FavoritesService(*persistence_).state(), favorites_->state());
  }

  void updateRefreshesAnnouncedFieldsOnly() {
    FavoriteDevice named = device(QStringLiteral("A"));
    named.editedAlias = QStringLiteral("Office");
    named.allowOverwrite = false;
    favorites_->addFavorite(named);

    favorites_->updateFavoriteDevice(QStringLiteral("A"), QStringLiteral("New name"), QStringLiteral("10.0.0.9"), 5000);
    // Starting from a copy of named makes the comparison cover the untouched fields too: the
    // edited alias "Office" and allowOverwrite = false must survive the update.
    FavoriteDevice expected = named;
    expected.alias = QStringLiteral("New name");
    expected.ip = QStringLiteral("10.0.0.9");
    expected.port = 5000;
    QCOMPARE(favorites_->state(), std::vector<FavoriteDevice>{expected});
    QCOMPARE(FavoritesService(*persistence_).state(), std::vector<FavoriteDevice>{expected});
  }

  void updateThatChangesNothingWritesNothing() {
    seed({QStringLiteral("A")});
    const FavoriteDevice stored = favorites_->state().front();
    int notifications = 0;
    // The subscription needs a name that lives to the end of the test, since listening stops when
    // it is destroyed.
    const Subscription counting = favorites_->listen([&](const auto&, const auto&) { ++notifications; });
    // Any write would now fail, so not failing shows that nothing was written.
    store_->breakWrites();
    favorites_->updateFavoriteDevice(stored.fingerprint, stored.alias, stored.ip, stored.port);
    // An update for a fingerprint that is not in the list is ignored; it does not add an entry.
    favorites_->updateFavoriteDevice(QStringLiteral("unpaired"), QStringLiteral("x"), QStringLiteral("10.0.0.1"), 1);
    QCOMPARE(favorites_->state().front(), stored);
    QCOMPARE(notifications, 0);
  }

  void removeDropsEveryEntryWithTheFingerprint() {
    // Duplicates can only come from the store.
    const QString a = toJson(device(QStringLiteral("A")));
    const QString b = toJson(device(QStringLiteral("B")));
    // Written past the service, because addFavorite would replace the first A instead of storing a
    // second one. The service under test is then built afterwards so that it loads this list.
    persistence_->preferences().set(prefkeys::devices, QStringList{a, b, a});
    FavoritesService favorites(*persistence_);
    favorites.removeFavorite(QStringLiteral("A"));
    QCOMPARE(fingerprints(favorites.state()), QStringList{"B"});
    favorites.removeFavorite(QStringLiteral("a"));  // fingerprints compare exactly
    QCOMPARE(fingerprints(favorites.state()), QStringList{"B"});
    QCOMPARE(storedFingerprints(*store_), QStringList{"B"});
  }

  void reorderPutsTheEntryAtItsFinalIndex_data() {
    QTest::addColumn<int>("oldIndex");
    QTest::addColumn<int>("newIndex");
    QTest::addColumn<QStringList>("expected");
    // The new index counts in the finished list, after the entry was taken out. Moving 0 to 2 in A
    // B C D leaves B C D and inserts A at 2, giving B C A D; moving 3 to 1 leaves A B C and gives
    // A D B C.
    QTest::newRow("forward") << 0 << 2 << QStringList{"B", "C", "A", "D"};
    QTest::newRow("backward") << 3 << 1 << QStringList{"A", "D", "B", "C"};
    QTest::newRow("same place") << 1 << 1 << QStringList{"A", "B", "C", "D"};
    QTest::newRow("to the end") << 0 << 3 << QStringList{"B", "C", "D", "A"};
  }

  void reorderPutsTheEntryAtItsFinalIndex() {
    QFETCH(int, oldIndex);
    QFETCH(int, newIndex);
    QFETCH(QStringList, expected);
    seed({"A", "B", "C", "D"});
    // With the file gone, the stored list can only be read back if reorderFavorites wrote it,
    // which matters for the row where the order does not change.
    QFile::remove(store_->storePath());
    favorites_->reorderFavorites(oldIndex, newIndex);
    QCOMPARE(fingerprints(favorites_->state()), expected);
    QCOMPARE(storedFingerprints(*store_), expected);  // written even when the order stays
  }

  void reorderOutsideTheListIsRefused_data() {
    QTest::addColumn<int>("oldIndex");
    QTest::addColumn<int>("newIndex");
    // Valid indexes for three entries are 0 to 2, so 3 is the first one too large, for the old and
    // the new index alike.
    QTest::newRow("old too large") << 3 << 0;
    QTest::newRow("new too large") << 0 << 3;
    QTest::newRow("negative") << -1 << 0;
  }

  void reorderOutsideTheListIsRefused() {
    QFETCH(int, oldIndex);
    QFETCH(int, newIndex);
    seed({"A", "B", "C"});
    const Json before = store_->readStore();
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, favorites_->reorderFavorites(oldIndex, newIndex));
    QCOMPARE(fingerprints(favorites_->state()), (QStringList{"A", "B", "C"}));
    QVERIFY(store_->readStore() == before);
  }

  void editIsMergedOntoTheRecordAsItIsNow() {
    seed({"A", "B", "C"});
    // A copy from before the changes below. Only its fingerprint is used later, as the key that
    // finds the current record.
    const FavoriteDevice opened = favorites_->state().front();
    // Meanwhile the device paired again (new ids, new address) and moved to the end.
    FavoriteDevice repaired = device(QStringLiteral("A"), QStringLiteral("new-id"));
    repaired.ip = QStringLiteral("10.0.0.7");
    favorites_->addFavorite(repaired);
    // The list is now B, C, A, with the newly paired record last.
    favorites_->reorderFavorites(0, 2);

    const FavoriteDeviceEdit edit{QStringLiteral("  Lab PC "), false, false, true};
    favorites_->applyEdit(opened.fingerprint, edit);

    const FavoriteDevice expected = withEdit(repaired, edit);
    QCOMPARE(favorites_->state().back(), expected);
    QCOMPARE(expected.pairId, repaired.pairId);
    QCOMPARE(fingerprints(favorites_->state()), (QStringList{"B", "C", "A"}));
    QCOMPARE(FavoritesService(*persistence_).state(), favorites_->state());
  }

  void editOfAGoneOrUnchangedRecordWritesNothing() {
    seed({"A"});
    const FavoriteDevice stored = favorites_->state().front();
    store_->breakWrites();  // any write would now throw
    favorites_->applyEdit(QStringLiteral("gone"), FavoriteDeviceEdit{QStringLiteral("X"), false, false, true});
    // These values equal what a record from device() already holds, so the merged record is the
    // same and no write follows.
    favorites_->applyEdit(stored.fingerprint, FavoriteDeviceEdit{std::nullopt, true, true, false});
    QCOMPARE(favorites_->state().front(), stored);
  }

  void moveTakesTheRecordByIdToItsFinalIndex_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("finalIndex");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("first below the last") << "id-A" << 2 << QStringList{"B", "C", "A"};
    QTest::newRow("last to the top") << "id-C" << 0 << QStringList{"C", "A", "B"};
    // An index outside the list is pulled to the nearest end, here 3 to 2 and in the next row -4
    // to 0. reorderFavorites throws for such values instead.
    QTest::newRow("past the end clamped") << "id-A" << 3 << QStringList{"B", "C", "A"};
    QTest::newRow("before the start clamped") << "id-B" << -4 << QStringList{"B", "A", "C"};
  }

  void moveTakesTheRecordByIdToItsFinalIndex() {
    QFETCH(QString, id);
    QFETCH(int, finalIndex);
    QFETCH(QStringList, expected);
    // Each device gets its own id because moveFavorite finds the record by id, not by fingerprint.
    for (const QString f : {"A", "B", "C"}) favorites_->addFavorite(device(f, QStringLiteral("id-") + f));
    int notifications = 0;
    const Subscription counting = favorites_->listen([&](const auto&, const auto&) { ++notifications; });
    favorites_->moveFavorite(id, finalIndex);
    QCOMPARE(fingerprints(favorites_->state()), expected);
    QCOMPARE(storedFingerprints(*store_), expected);
    // One notification means listeners see the move as a single change, without a state in which
    // the record is missing.
    QCOMPARE(notifications, 1);
  }

  void moveOfAGoneIdOrToItsOwnPlaceWritesNothing() {
    for (const QString f : {"A", "B"}) favorites_->addFavorite(device(f, QStringLiteral("id-") + f));
    store_->breakWrites();
    favorites_->moveFavorite(QStringLiteral("stale"), 0);
    favorites_->moveFavorite(QStringLiteral("id-B"), 1);
    // Index 7 is clamped to 1, where B already stands, so this too counts as no move.
    favorites_->moveFavorite(QStringLiteral("id-B"), 7);
    QCOMPARE(fingerprints(favorites_->state()), (QStringList{"A", "B"}));
  }

  void failedWriteKeepsTheOldList() {
    seed({"A"});
    store_->breakWrites();
    // Both calls throw and the list stays [A], so memory does not run ahead of what the file
    // holds.
    QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, favorites_->addFavorite(device(QStringLiteral("B"))));
    QVERIFY_THROWS_EXCEPTION(PreferenceStoreError, favorites_->removeFavorite(QStringLiteral("A")));
    QCOMPARE(fingerprints(favorites_->state()), QStringList{"A"});
  }

  void actionsInARowEachStartFromThePreviousResult() {
    seed({"A", "B"});
    // Traced: A is renamed in [A, B], adding C gives [A, B, C], moving 2 to 0 gives [C, A, B], and
    // removing B leaves [C, A]. The new alias must still be there at index 1.
    favorites_->updateFavoriteDevice(QStringLiteral("A"), QStringLiteral("Renamed"), QStringLiteral("10.0.0.5"), 1);
    favorites_->addFavorite(device(QStringLiteral("C")));
    favorites_->reorderFavorites(2, 0);
    favorites_->removeFavorite(QStringLiteral("B"));
    QCOMPARE(fingerprints(favorites_->state()), (QStringList{"C", "A"}));
    QCOMPARE(favorites_->state()[1].alias, QStringLiteral("Renamed"));
    QCOMPARE(FavoritesService(*persistence_).state(), favorites_->state());
  }

  void storedEntryWithoutOptionalKeysTakesDefaults() {
    persistence_->preferences().set(
        prefkeys::devices,
        QStringList{QStringLiteral(R"({"id":"1","fingerprint":"F","ip":"10.0.0.2","port":41284,"alias":"Old",)"
                                   R"("deviceType":"windows"})")});
    // The record is copied out before the temporary service is destroyed at the end of the
    // statement. at(0) throws if the entry was not loaded.
    const FavoriteDevice loaded = FavoritesService(*persistence_).state().at(0);
    QVERIFY(loaded.allowUpload);
    QVERIFY(loaded.allowOverwrite);
    QVERIFY(!loaded.hideDevice);
    QCOMPARE(loaded.pairId, std::nullopt);
    QCOMPARE(loaded.deviceModel, std::nullopt);
    QCOMPARE(loaded.editedAlias, std::nullopt);
    QCOMPARE(loaded.deviceType, DeviceType::windows);
  }
};

QTEST_GUILESS_MAIN(TestFavoritesService)
#include "tst_favorites_service.moc"
