/*
 * Runs InboxModel over the fixture's container and files and checks what a view would get from it:
 * rows, chips, the receive card, their signals and the notices. Changes enter through the history,
 * session and progress notifiers or through the model's own actions. A first change shows at once,
 * while further arrivals or progress steps in the same frame are gathered and shown together, so
 * tests that send several poll with QTRY for the rest. Files on disk are compared as well wherever
 * an action should move or delete them.
 */
#include "inbox_fixture.h"

#include "l10n/locale_settings.h"
#include "ui/common/short_date_time_format.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace pelmora;

namespace {

// Reads through data() as a view does. Everything becomes text, so boolean roles compare as "true"
// and "false".
QStringList column(const QAbstractItemModel& model, int role) {
  QStringList values;
  for (int row = 0; row < model.rowCount(); ++row) values << model.data(model.index(row, 0), role).toString();
  return values;
}

// The fixture is only referenced and must outlive this object. The testers are declared after the
// model because they attach to its lists, and they are destroyed before it.
struct ModelUnderTest {
  InboxFixture& f;
  InboxModel model;
  QAbstractItemModelTester entriesTester;
  QAbstractItemModelTester groupsTester;

  explicit ModelUnderTest(InboxFixture& fixture)
      : f(fixture),
        model(fixture.parts()),
        entriesTester(model.entries(), QAbstractItemModelTester::FailureReportingMode::QtTest),
        groupsTester(model.groups(), QAbstractItemModelTester::FailureReportingMode::QtTest) {
    // Both are needed for the model to act as on screen: unmounted it sends no notices, and hiding
    // the tab ends a selection.
    model.setMounted(true);
    model.setInboxTabShown(true);
  }

  QStringList names() { return column(*model.entries(), InboxEntriesModel::FileNameRole); }
  QStringList chips() { return column(*model.groups(), InboxGroupsModel::NameRole); }
};

// One file in each of four states, with sizes 10, 20, 30 and 40. Ids run from "1" to "4" and names
// from "f1" to "f4", so file "2" is the one being sent.
ReceiveSessionState sessionWith(const QString& id, const QString& fingerprint) {
  ReceiveSessionState session;
  session.sessionId = id;
  session.sender.fingerprint = fingerprint;
  session.sender.alias = QStringLiteral("Alice");
  const std::vector<std::pair<FileStatus, qint64>> files{
      {FileStatus::finished, 10}, {FileStatus::sending, 20}, {FileStatus::queue, 30}, {FileStatus::skipped, 40}};
  int n = 0;
  for (const auto& [status, size] : files) {
    ++n;
    ReceivingFile file;
    file.file.id = QString::number(n);
    file.file.fileName = QStringLiteral("f%1").arg(n);
    file.file.size = size;
    file.status = status;
    file.desiredName = QStringLiteral("f%1").arg(n);
    session.files.insert(file.file.id, file);
  }
  return session;
}

// `count` older files from three senders, as one earlier session left them.
void receiveMany(InboxFixture& f, int count) {
  std::vector<ReceivedFileRecord> records;
  for (int i = 0; i < count; ++i) {
    // The three senders take turns: 0 goes to fp-0, 1 to fp-1, 2 to fp-2, 3 to fp-0 again.
    records.push_back(ReceivedFileRecord{QStringLiteral("old%1.txt").arg(i), FileType::other, 10,
                                         QStringLiteral("fp-%1").arg(i % 3), QStringLiteral("Peer %1").arg(i % 3)});
  }
  // A single call keeps the order of the list, so the file named with i stands at row i.
  f.history().addEntries(records);
}

// Flattens the recorded signals into single row numbers, whichever kind they are: an insertion of
// rows 0 to 2 gives 0, 1, 2.
QList<int> rowsOf(const QSignalSpy& spy) {
  QList<int> rows;
  for (const QList<QVariant>& call : spy) {
    // rowsInserted and rowsRemoved carry (parent, first, last), dataChanged two indexes.
    const bool ranged = call.at(1).typeId() != QMetaType::Int;
    const int first = ranged ? call.at(0).toModelIndex().row() : call.at(1).toInt();
    const int last = ranged ? call.at(1).toModelIndex().row() : call.at(2).toInt();
    for (int row = first; row <= last; ++row) rows << row;
  }
  return rows;
}

}  // namespace

class TestInboxModel : public QObject {
  Q_OBJECT

 private slots:
  void showsSendersAndTheirEntries() {
    InboxFixture f;
    f.receive("a1.txt", "a", QStringLiteral("fp-a"), QStringLiteral("Alice"));
    // An alias with markup must come out of the roles exactly as it was received.
    f.receive("b1.txt", "b", QStringLiteral("fp-b"), QStringLiteral("<b>Bob</b>"));
    f.receive("own.txt", "o", std::nullopt, std::nullopt);
    ModelUnderTest m(f);
    // The chips go by the newest entry of each sender, but this device's group stays last although
    // own.txt is the newest file.
    QCOMPARE(m.chips(), (QStringList{"<b>Bob</b>", "Alice", "This Device"}));
    QCOMPARE(m.names(), (QStringList{"own.txt", "b1.txt", "a1.txt"}));
    QCOMPARE(column(*m.model.entries(), InboxEntriesModel::DeviceNameRole),
             (QStringList{"This Device", "<b>Bob</b>", "Alice"}));
    QCOMPARE(m.model.totalUnread(), 3);
    QVERIFY(m.model.showAllDevicesChip());
    QVERIFY(m.model.markReadEnabled());
  }

  void anArrivalIsOneInsertionAndAMarkOneChangedRow() {
    InboxFixture f;
    f.receive("a.txt");
    const QString b = f.receive("b.txt");
    ModelUnderTest m(f);
    QSignalSpy inserted(m.model.entries(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(m.model.entries(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(m.model.entries(), &QAbstractItemModel::modelReset);
    f.receive("c.txt");
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0].at(1).toInt(), 0);
    QCOMPARE(inserted[0].at(2).toInt(), 0);
    // The rows pushed down by the arrival are not reported as changed; the insertion alone tells
    // the view they moved.
    QCOMPARE(changed.count(), 0);
    f.history().markRead([&](const HistoryEntry& e) { return e.id == b; });
    QCOMPARE(changed.count(), 1);
    // b stood at row 0 until c arrived in front of it.
    QCOMPARE(changed[0].at(0).toModelIndex().row(), 1);
    QCOMPARE(reset.count(), 0);
  }

  // One change among a thousand entries touches its own rows only: never a reset, never
  // a report of rows that stayed as they were.
  void oneChangeAmongAThousandTouchesOnlyItsRows_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QList<int>>("inserted");
    QTest::addColumn<QList<int>>("removed");
    QTest::addColumn<QList<int>>("changed");
    QTest::newRow("a file arrives") << "arrive" << QList<int>{0} << QList<int>{} << QList<int>{};
    // The old row is expected at 500, which holds only if its removal is announced before the
    // insertion at the front; the other way round it would already have moved to 501.
    QTest::newRow("a file replaces an older one of its name")
        << "replace" << QList<int>{0} << QList<int>{500} << QList<int>{};
    QTest::newRow("one entry is marked read") << "mark" << QList<int>{} << QList<int>{} << QList<int>{700};
    QTest::newRow("one entry is deleted") << "delete" << QList<int>{} << QList<int>{300} << QList<int>{};
    QTest::newRow("one entry is selected") << "select" << QList<int>{} << QList<int>{} << QList<int>{42};
  }

  void oneChangeAmongAThousandTouchesOnlyItsRows() {
    QFETCH(QString, change);
    QFETCH(QList<int>, inserted);
    QFETCH(QList<int>, removed);
    QFETCH(QList<int>, changed);
    InboxFixture f;
    receiveMany(f, 1000);
    ModelUnderTest m(f);
    QCOMPARE(m.model.entries()->rowCount(), 1000);
    // Looks the id up at the time of the call, so it has to run before the change that moves the
    // rows.
    const auto idAt = [&](int row) {
      return m.model.entries()->data(m.model.entries()->index(row), InboxEntriesModel::IdRole).toString();
    };
    QSignalSpy insertions(m.model.entries(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(m.model.entries(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(m.model.entries(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(m.model.entries(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(m.model.entries(), &QAbstractItemModel::layoutChanged);
    QSignalSpy chipResets(m.model.groups(), &QAbstractItemModel::modelReset);
    const QString marked = idAt(700);
    if (change == "arrive") {
      f.history().addEntry(ReceivedFileRecord{"new.txt", FileType::other, 10, QStringLiteral("fp-1"), QStringLiteral("Peer 1")});
    } else if (change == "replace") {
      // The rows count from the newest, old0.txt first: old500.txt stands at row 500.
      f.history().addEntry(ReceivedFileRecord{"old500.txt", FileType::other, 10, QStringLiteral("fp-2"), QStringLiteral("Peer 2")});
    } else if (change == "mark") {
      f.history().markRead([&](const HistoryEntry& entry) { return entry.id == marked; });
    } else if (change == "delete") {
      // The entry has no file on disk, and deleting it must still remove the row.
      m.model.deleteEntry(idAt(300));
    } else {
      m.model.longPressEntry(idAt(42));
    }
    QCOMPARE(rowsOf(insertions), inserted);
    QCOMPARE(rowsOf(removals), removed);
    QCOMPARE(rowsOf(changes), changed);
    // A reset would make the view rebuild every row and lose its place, so none is allowed for a
    // single change, nor a new layout, nor a reset of the chips.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(layouts.count(), 0);
    QCOMPARE(chipResets.count(), 0);
    // 1001 rows after an arrival, 999 after a deletion, and 1000 after a replacement, where one
    // row comes and one goes.
    QCOMPARE(m.model.entries()->rowCount(), 1000 + int(inserted.size()) - int(removed.size()));
    QCOMPARE(m.model.entries()->rowCount(), int(f.history().state().size()));
    // All entries start unread, so the count equals the rows except after one was marked read.
    QCOMPARE(m.model.totalUnread(), change == "mark" ? 999 : m.model.entries()->rowCount());
  }

  // Files that arrive while the last arrival is still being drawn reach the view
  // together at the end of the frame, in the history's order.
  void arrivalsWithinAFrameReachTheViewTogether() {
    InboxFixture f;
    receiveMany(f, 1000);
    ModelUnderTest m(f);
    QSignalSpy insertions(m.model.entries(), &QAbstractItemModel::rowsInserted);
    QSignalSpy chipCounts(&m.model, &InboxModel::filterChanged);
    // No event loop runs between these, so all fifty fall within one frame.
    for (int i = 0; i < 50; ++i) {
      f.history().addEntry(ReceivedFileRecord{QStringLiteral("new%1.txt").arg(i), FileType::other, 10,
                                              QStringLiteral("fp-%1").arg(i % 3), QStringLiteral("Peer %1").arg(i % 3)});
    }
    // Only new0.txt has been shown so far; the other 49 are held back until the event loop runs.
    QCOMPARE(rowsOf(insertions), QList<int>{0});
    QTRY_COMPARE(m.model.entries()->rowCount(), 1050);
    // One insertion for the first file and one for the 49 held back, not fifty.
    QCOMPARE(insertions.count(), 2);
    QCOMPARE(chipCounts.count(), 2);
    QCOMPARE(m.names().mid(0, 3), (QStringList{"new49.txt", "new48.txt", "new47.txt"}));
    // new49.txt is at row 0, so new1.txt is at 48 and new0.txt at 49, with the older files
    // following from row 50.
    QCOMPARE(m.names().mid(48, 3), (QStringList{"new1.txt", "new0.txt", "old0.txt"}));
    QCOMPARE(m.model.totalUnread(), 1050);
  }

  // The rows' dates come from one format per language, made when the language changes,
  // not once a row.
  void subtitlesShareOneDateFormatPerLanguage() {
    InboxFixture f;
    receiveMany(f, 1000);
    ModelUnderTest m(f);
    const auto readAll = [&] { return column(*m.model.entries(), InboxEntriesModel::SubtitleRole); };
    // The counter is shared by the whole process, so only its growth from here on is compared.
    int made = ShortDateTimeFormat::madeCount();
    setAppLocale(AppLocale::de);
    const QStringList german = readAll();
    // The second reading must find the format made by the first one.
    readAll();
    QCOMPARE(ShortDateTimeFormat::madeCount() - made, 1);
    made = ShortDateTimeFormat::madeCount();
    setAppLocale(AppLocale::en);
    const QStringList english = readAll();
    QCOMPARE(ShortDateTimeFormat::madeCount() - made, 1);
    QVERIFY(german[0] != english[0]);
    // The isolating characters, U+2068 or U+2066 up to U+2069, keep a right-to-left name from
    // reordering the parts around it. The row is old0.txt: sender "Peer 0", 10 bytes.
    QVERIFY(english[0].startsWith(QStringLiteral("\u2068Peer 0\u2069 • \u206610 B\u2069 • ")));
  }

  void deleteGoesByIdWhileAFileArrives() {
    InboxFixture f;
    const QString x = f.receive("x.txt");
    f.receive("y.txt");
    ModelUnderTest m(f);
    // The menu was opened on x; a file arrives at the front before Delete is chosen.
    f.receive("z.txt");
    // x was at row 1 when the menu opened and is at row 2 now. Going by the old row would delete
    // y.
    m.model.deleteEntry(x);
    // Checked without waiting: a deletion made through the model shows in the rows at once, even
    // right behind an arrival.
    QCOMPARE(m.names(), (QStringList{"z.txt", "y.txt"}));
    QCOMPARE(InboxFixture::filesBelow(f.inbox()), (QStringList{"y.txt", "z.txt"}));
    QCOMPARE(f.notices.size(), 1u);
    QCOMPARE(f.notices[0].notice.text.key, QStringLiteral("deletedPermanently"));
  }

  void actionsOnAGoneIdDoNothing() {
    InboxFixture f;
    const QString gone = f.receive("gone.txt");
    f.receive("kept.txt");
    // Removed before the model is built, so the model never lists this id and each action below
    // has to fail its lookup quietly.
    f.history().removeEntry(gone);
    ModelUnderTest m(f);
    m.model.openEntry(gone);
    m.model.deleteEntry(gone);
    m.model.shareEntry(gone);
    m.model.saveEntry(gone);
    m.model.longPressEntry(gone);
    QVERIFY(f.desktop.opened.isEmpty());
    QVERIFY(f.desktop.clipboard.isEmpty());
    QVERIFY(f.dialogs.suggestedNames.isEmpty());
    QVERIFY(f.notices.empty());
    // A long press on an unknown id must not start a selection with nothing in it.
    QVERIFY(!m.model.selection()->active());
    QCOMPARE(m.names(), QStringList{"kept.txt"});
  }

  void openingMarksReadAfterTheOpenerReturns() {
    InboxFixture f;
    const QString id = f.receive("a.txt");
    ModelUnderTest m(f);
    bool unreadWhileOpening = false;
    // Runs inside the opener's call, so it samples the entry before the model has had a chance to
    // mark it.
    f.desktop.onOpen = [&] { unreadWhileOpening = f.history().state()[0].unread; };
    m.model.openEntry(id);
    QVERIFY(unreadWhileOpening);
    QCOMPARE(f.desktop.opened, QStringList{QDir(f.inbox()).filePath("a.txt")});
    QVERIFY(!f.history().state()[0].unread);
  }

  // Any one sign is enough: the execute bit alone for a file of plain data, or a script or desktop
  // entry that has no execute bit.
  void aFileThatWouldRunOpensItsFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("executable");
    QTest::newRow("execute bit") << "tool" << QByteArray("data") << true;
    QTest::newRow("script") << "run.sh" << QByteArray("#!/bin/sh\necho hi\n") << false;
    QTest::newRow("desktop entry") << "app.desktop" << QByteArray("[Desktop Entry]\nExec=x\n") << false;
  }

  void aFileThatWouldRunOpensItsFolder() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, executable);
    InboxFixture f;
    const QString id = f.receive(name, content);
    if (executable) {
      // Set after receiving, because the fixture writes the file without an execute bit.
      QFile::setPermissions(QDir(f.inbox()).filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ModelUnderTest m(f);
    m.model.openEntry(id);
    // Only the folder is handed over; the file's own path must not reach the opener.
    QCOMPARE(f.desktop.opened, QStringList{f.inbox()});
  }

  void theFilterOutlivesTheView() {
    InboxFixture f;
    f.receive("a.txt", "a", QStringLiteral("fp-a"));
    f.receive("b.txt", "b", QStringLiteral("fp-b"), QStringLiteral("Bob"));
    {
      ModelUnderTest m(f);
      // Bob's file is the newer one, so his chip is at 0 and hers at 1. The choice is kept in the
      // fixture's memory when this model goes.
      m.model.selectGroup(1);  // Alice
      QCOMPARE(m.names(), QStringList{"a.txt"});
    }
    // A newer file from Alice moves her chip to the front; she stays chosen.
    f.receive("a2.txt", "a", QStringLiteral("fp-a"));
    ModelUnderTest again(f);
    QCOMPARE(again.model.selectedGroupIndex(), 0);
    QCOMPARE(again.names(), (QStringList{"a2.txt", "a.txt"}));
    QCOMPARE(column(*again.model.groups(), InboxGroupsModel::SelectedRole), (QStringList{"true", "false"}));
  }

  void markReadFollowsTheChosenGroup() {
    InboxFixture f;
    const QString a = f.receive("a.txt", "a", QStringLiteral("fp-a"));
    f.receive("b.txt", "b", QStringLiteral("fp-b"), QStringLiteral("Bob"));
    f.receive("c.txt", "c", QStringLiteral("fp-c"), QStringLiteral("Cy"));
    // Leaves only Alice's file unread, so the button has work in exactly two views: all devices
    // and her group.
    f.history().markRead([&](const HistoryEntry& e) { return e.id != a; });
    ModelUnderTest m(f);
    QCOMPARE(m.chips(), (QStringList{"Cy", "Bob", "Alice"}));
    QList<bool> enabled;
    // -1 stands for all devices; 0, 1 and 2 are the chips compared above.
    for (int group : {-1, 0, 1, 2}) {
      m.model.selectGroup(group);
      enabled << m.model.markReadEnabled();
    }
    QCOMPARE(enabled, (QList<bool>{true, false, false, true}));
    m.model.selectGroup(-1);
    m.model.markVisibleRead();
    QCOMPARE(m.model.totalUnread(), 0);
    QCOMPARE(f.notices.back().notice.text.key, QStringLiteral("markedAsRead"));
  }

  void selectionEndsWhenItsEntriesLeaveTheView() {
    InboxFixture f;
    const QString a = f.receive("a.txt", "a", QStringLiteral("fp-a"));
    const QString b = f.receive("b.txt", "b", QStringLiteral("fp-b"));
    ModelUnderTest m(f);
    QSignalSpy modes(&m.model, &InboxModel::selectionModeChanged);

    m.model.longPressEntry(a);
    QCOMPARE(m.model.selection()->selectedIds(), QStringList{a});
    // Entering selection mode also clears away a snack bar.
    QCOMPARE(f.snackBarsDismissed, 1);
    // a is the older file and therefore the second row.
    QCOMPARE(column(*m.model.entries(), InboxEntriesModel::SelectedRole), (QStringList{"false", "true"}));
    m.model.setInboxTabShown(false);
    QVERIFY(!m.model.selection()->active());

    m.model.setInboxTabShown(true);
    m.model.longPressEntry(a);
    // Both senders carry the fixture's default alias but differ in fingerprint, so there are two
    // groups. Group 0 is the newer fp-b, which takes a out of view.
    m.model.selectGroup(0);
    QVERIFY(!m.model.selection()->active());

    // Back to all devices, so that the selection below ends because its entry goes and not because
    // of the filter.
    m.model.selectGroup(-1);
    m.model.longPressEntry(b);
    f.history().removeEntry(b);
    QVERIFY(m.model.selection()->active());  // until the change has been drawn
    QTRY_VERIFY(!m.model.selection()->active());
    // Three selections, each switched on and off once: by hiding the tab, by choosing a group and
    // by losing the entry.
    QCOMPARE(modes.count(), 6);
  }

  void openInSelectionModeToggles() {
    InboxFixture f;
    const QString a = f.receive("a.txt");
    const QString b = f.receive("b.txt");
    ModelUnderTest m(f);
    m.model.longPressEntry(a);
    m.model.openEntry(b);
    // b is already selected; starting a drag on it must not toggle it off again.
    m.model.dragStartEntry(b);
    QCOMPARE(m.model.selection()->selectedIds(), (QStringList{a, b}));
    m.model.openEntry(a);
    // Deselecting the last entry ends the mode by itself, without an explicit cancel.
    m.model.openEntry(b);
    QVERIFY(!m.model.selection()->active());
    QVERIFY(f.desktop.opened.isEmpty());
  }

  void sharingPutsTheFilesThatExistOnTheClipboard() {
    InboxFixture f;
    const QString a = f.receive("a.txt");
    const QString b = f.receive("b.txt");
    // Deletes the file behind the model's back: the history still lists it and it can still be
    // selected.
    QFile::remove(QDir(f.inbox()).filePath("a.txt"));
    ModelUnderTest m(f);
    m.model.longPressEntry(b);
    m.model.longPressEntry(a);
    // The missing file is left out silently as long as another one can be copied.
    m.model.shareSelected();
    QCOMPARE(f.desktop.clipboard, QList<QStringList>{QStringList{QDir(f.inbox()).filePath("b.txt")}});
    QCOMPARE(f.notices.back().notice.text.key, QStringLiteral("copiedToClipboard"));
    QVERIFY(!m.model.selection()->active());

    m.model.shareEntry(a);
    // Sharing the missing file alone is an error that names it, and the clipboard keeps what it
    // had.
    QCOMPARE(f.desktop.clipboard.size(), 1);
    QCOMPARE(f.notices.back().notice.kind, UserNotice::Kind::error);
    QVERIFY(f.notices.back().notice.text.plain.contains("a.txt"));
  }

  void deletingTheSelectionAsksFirst() {
    InboxFixture f;
    const QString a = f.receive("a.txt");
    const QString b = f.receive("b.txt");
    const QString c = f.receive("c.txt");
    f.receive("d.txt");
    ModelUnderTest m(f);
    for (const QString& id : {a, b, c}) m.model.longPressEntry(id);

    f.dialogs.confirmDelete = false;
    // blockOn runs the action to its end, so the state can be compared on the next line. A refusal
    // must leave both the selection and the history as they were.
    blockOn(m.model.deleteSelectedNow());
    QCOMPARE(m.model.selection()->selectedCount(), 3);
    QCOMPARE(f.history().state().size(), 4u);

    f.dialogs.confirmDelete = true;
    blockOn(m.model.deleteSelectedNow());
    QCOMPARE(m.names(), QStringList{"d.txt"});
    QCOMPARE(InboxFixture::filesBelow(f.inbox()), QStringList{"d.txt"});
    QCOMPARE(f.notices.back().notice.text.key, QStringLiteral("deletedPermanentlyCount"));
    // The count is taken from what was selected, not from the four entries there were.
    QCOMPARE(f.notices.back().notice.text.params.at("n"), QStringLiteral("3"));
    QVERIFY(!m.model.selection()->active());
  }

  void savingTheSelectionEndsItUnlessCancelled() {
    InboxFixture f;
    const QString a = f.receive("a.txt");
    ModelUnderTest m(f);
    m.model.longPressEntry(a);
    // No location is queued, so the dialog answers nothing and the selection stays for another
    // try.
    blockOn(m.model.saveSelectedNow());  // the folder dialog is cancelled
    QVERIFY(m.model.selection()->active());
    f.dialogs.locations = {f.outside()};
    blockOn(m.model.saveSelectedNow());
    QVERIFY(!m.model.selection()->active());
    QCOMPARE(InboxFixture::filesBelow(f.outside()), QStringList{"a.txt"});
  }

  void theReceiveCardCountsWhatIsNotSkipped() {
    InboxFixture f;
    FavoriteDevice paired;
    paired.id = "p";
    paired.fingerprint = "fp-a";
    paired.alias = "Alice";
    // The session calls the sender "Alice"; the pairing is found by fingerprint and its edited
    // name is shown.
    paired.editedAlias = "Desk";
    f.favorites().addFavorite(paired);
    ModelUnderTest m(f);
    QVERIFY(!m.model.receiveCard().present);
    f.session.setState(sessionWith("A", "fp-a"));
    const InboxReceiveCard card = m.model.receiveCard();
    QVERIFY(card.present);
    QCOMPARE(card.senderName, QStringLiteral("Desk"));
    // Files 1 to 3 count and the skipped one does not, neither here nor in the bytes: 10 + 20 + 30
    // = 60.
    QCOMPARE(card.fileCount, 3);
    QCOMPARE(card.doneCount, 1);
    QCOMPARE(card.activeCount, 1);
    QCOMPARE(card.currentFileName, QStringLiteral("f2"));
    QCOMPARE(card.totalBytes, 60);
    // Bytes come from the progress record, which has nothing for this session yet, so even the
    // finished file adds none.
    QCOMPARE(card.transferredBytes, 0);
  }

  // The card follows the session's progress once a frame, while the engine's own
  // record takes every step.
  void theReceiveCardFollowsProgressOnceAFrame() {
    InboxFixture f;
    ModelUnderTest m(f);
    f.session.setState(sessionWith("A", "fp-a"));
    // Made after the session was set, so the card's first appearance isn't counted.
    QSignalSpy cards(&m.model, &InboxModel::receiveCardChanged);
    // The sizes as the uploads declare them: the card shows their total at once.
    f.progress.registerFiles("A", {{"1", 10}, {"2", 25}, {"3", 30}});
    // 10 + 25 + 30: the declared size of file 2 replaces the 20 from the session.
    QCOMPARE(m.model.receiveCard().totalBytes, 65);
    for (int step = 1; step <= 100; ++step) f.progress.setFileProgress("A", "2", step / 100.0);
    // The one signal is from registering the files; the hundred steps are still held back, while
    // the record below already stands at the full 25 bytes.
    QCOMPARE(cards.count(), 1);
    QCOMPARE(f.progress.state().at("A").transferredBytes, 25);
    QTRY_COMPARE(m.model.receiveCard().transferredBytes, 25);
    // All hundred steps together cost the view a single further update.
    QCOMPARE(cards.count(), 2);
    // A session that ends shows at once.
    f.session.setState(std::nullopt);
    QVERIFY(!m.model.receiveCard().present);
  }

  void cancelReachesOnlyTheSessionItWasOpenedFor() {
    InboxFixture f;
    ModelUnderTest m(f);
    f.session.setState(sessionWith("A", "fp-a"));
    f.session.setState(sessionWith("B", "fp-a"));
    // Plays a question opened for A and confirmed after B has taken its place. The answer is yes,
    // so only the id keeps B from being cancelled.
    blockOn(m.model.cancelReceiveNow("A"));
    QVERIFY(f.canceledSessions.isEmpty());
    blockOn(m.model.cancelReceiveNow("B"));
    QCOMPARE(f.canceledSessions, QStringList{"B"});
    QCOMPARE(f.notices.back().notice.text.key, QStringLiteral("senderUploadCanceled"));
  }

  void noticesWaitForTheView() {
    InboxFixture f;
    const QString a = f.receive("a.txt");
    ModelUnderTest m(f);
    m.model.setMounted(false);
    m.model.deleteEntry(a);
    // Without a view the deletion is still carried out; only its notice is withheld.
    QVERIFY(f.history().state().empty());
    QVERIFY(f.notices.empty());
  }
};

QTEST_MAIN(TestInboxModel)
#include "tst_inbox_model.moc"
