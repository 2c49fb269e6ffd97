/*
 * Checks the history of received files against a real store in a temporary folder: when it is
 * written, how the list behaves under replacement and copying, how counts by sender follow its
 * changes, and how its stored text matches the record codec. Tests change the list through a
 * ReceiveHistoryNotifier and compare its state with stored(), or with a second notifier built on
 * the same store. Additions are saved after a pause, so a test that wants them on disk must flush,
 * wait or end the notifier; marking and removing save at once.
 */
#include "core/container/block_on.h"
#include "core/persistence/persistence_service.h"
#include "transfer/history/available_save_path.h"
#include "transfer/history/history_tally.h"
#include "transfer/history/receive_history_notifier.h"
#include "transfer/history/stored_history_encoder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>
#include <QTimer>

#include <limits>

using namespace pelmora;

// QTest data tables keep their values as metatypes, so a HistoryEntry column needs this. The macro
// has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(pelmora::HistoryEntry)

namespace {

// The sender is the same for all of these; tests vary the size where they must tell a replacement
// from the entry it replaced.
ReceivedFileRecord received(const QString& name, qint64 size = 10) {
  return ReceivedFileRecord{name, FileType::text, size, QStringLiteral("fp"), QStringLiteral("Office PC")};
}

// A template because it reads a HistoryList, the vector from stored() and the parts of a step
// alike.
template <class Entries>
QStringList namesOf(const Entries& entries) {
  QStringList names;
  for (const HistoryEntry& entry : entries) names << entry.fileName;
  return names;
}

}  // namespace

class ReceiveHistoryTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    persistence_ = blockOn(PersistenceService::init(PersistenceStartup{dir_->path(), {}, {}, {}, {}}));
  }

  void cleanup() {
    // The store goes before the folder it lies in, so nothing still uses the folder when it is
    // deleted.
    persistence_.reset();
    dir_.reset();
  }

  void burstOfAdditionsIsWrittenOnceAfterTheLast() {
    ReceiveHistoryNotifier history(*persistence_);
    QElapsedTimer clock;
    clock.start();
    history.addEntry(received("a.txt"));
    QTest::qWait(500);
    history.addEntry(received("b.txt"));
    const qint64 second = clock.elapsed();
    QCOMPARE(namesOf(history.state()), (QStringList{"b.txt", "a.txt"}));

    QTest::qWait(700);  // 1.2 s after the first addition, 0.7 s after the second
    // A timer counted from the first addition would have had 1.2 s by now; the empty store shows
    // that the second addition pushed the write back.
    QVERIFY(stored().empty());
    QTRY_COMPARE_WITH_TIMEOUT(namesOf(stored()), (QStringList{"b.txt", "a.txt"}), 2000);
    // Measured from the second addition: a write timed from the first one would come about 500 ms
    // too early for this bound.
    QVERIFY(clock.elapsed() - second >= 950);
    QVERIFY(!history.isDirty());
  }

  void newerEntryReplacesTheOneWithTheSameName() {
    ReceiveHistoryNotifier history(*persistence_);
    history.addEntries({received("a.txt", 1), received("b.txt", 2)});
    history.addEntry(received("a.txt", 3));
    QCOMPARE(namesOf(history.state()), (QStringList{"a.txt", "b.txt"}));
    // The names alone would not show the replacement, as a.txt stood in front before; the size
    // going from 1 to 3 does.
    QCOMPARE(history.state().front().fileSize, 3);
    QVERIFY(history.state().front().unread);
    // Id, time and unread mark are not part of the record passed in, so they are filled in when
    // the entry is made.
    QCOMPARE(history.state().front().id.size(), 32);
    QCOMPARE(history.state().front().timestamp.timeSpec(), Qt::UTC);
  }

  void longHistoryKeepsItsOrderThroughAdditionsAndReplacements() {
    ReceiveHistoryNotifier history(*persistence_);
    QStringList expected;
    for (int i = 0; i < 1100; ++i) {
      const QString name = QStringLiteral("f%1.txt").arg(i);
      history.addEntry(received(name, i));
      // Each addition goes to the front, so the list runs from f1099.txt down to f0.txt.
      expected.prepend(name);
    }
    QCOMPARE(namesOf(history.state()), expected);

    // Each listener sees the list before the change as it was.
    QStringList seenBefore;
    const Subscription watching = history.listen([&](const HistoryList& previous, const HistoryList&) { seenBefore = namesOf(previous); });
    // One name from the middle of the list and one that is new, so a single change both replaces
    // and adds.
    history.addEntries({received("f500.txt", 7), received("new.txt", 8)});
    QCOMPARE(seenBefore, expected);
    // A batch keeps its own order at the front, f500.txt before new.txt, which is why the expected
    // names are prepended in reverse.
    expected.removeOne("f500.txt");
    expected.prepend("new.txt");
    expected.prepend("f500.txt");
    QCOMPARE(namesOf(history.state()), expected);
    QCOMPARE(history.state().front().fileSize, 7);
    QCOMPARE(history.state()[1].fileSize, 8);
    QCOMPARE(history.state().back().fileName, QStringLiteral("f0.txt"));

    history.flush();
    QCOMPARE(namesOf(stored()), expected);
    // A second notifier on the same store must read back the same order that flush wrote.
    QCOMPARE(namesOf(ReceiveHistoryNotifier(*persistence_).state()), expected);
  }

  // A second session of the same names (the inbox emptied in between) replaces every
  // entry one by one; older versions of the list, held by listeners, stay as they were.
  void replacingManyNamesKeepsOrderAndPositions() {
    ReceiveHistoryNotifier history(*persistence_);
    QStringList expected;
    for (int i = 0; i < 1000; ++i) {
      const QString name = QStringLiteral("f%1.txt").arg(i);
      history.addEntry(received(name, i));
      expected.prepend(name);
    }
    // This copy is held through 800 replacements and compared again at the end.
    const HistoryList before = history.state();
    const QStringList namesBefore = expected;

    for (const int count : {100, 700}) {
      for (int i = 0; i < count; ++i) {
        // 7 and 1000 share no factor, so no name comes twice within a round: i = 142 gives
        // f994.txt and i = 143 wraps round to f1.txt. The first round stays below the wrap, ending
        // at f693.txt; the second starts with the same hundred names and goes on past it.
        const QString name = QStringLiteral("f%1.txt").arg((i * 7) % 1000);
        history.addEntry(received(name, 5000 + i));
        expected.removeOne(name);
        expected.prepend(name);
      }
      const HistoryList& now = history.state();
      // Replacing never changes the size, so it stays at 1000 in both rounds.
      QCOMPARE(now.size(), std::size_t(expected.size()));
      QCOMPARE(namesOf(now), expected);
      // Reads the list a second time by index, which must agree with iteration after entries have
      // gone from many places in the middle.
      QStringList byIndex;
      for (std::size_t i = 0; i < now.size(); ++i) byIndex << now[i].fileName;
      QCOMPARE(byIndex, expected);
      QCOMPARE(now.back().fileName, expected.last());
      QVERIFY(now.holdsName(QStringLiteral("f7.txt")));
      // The names end at f999.txt, so this one was never added.
      QVERIFY(!now.holdsName(QStringLiteral("f1000.txt")));
      // f7.txt is replaced at i = 1 of both rounds and must still be met only once.
      QCOMPARE(std::count_if(now.begin(), now.end(), [](const HistoryEntry& e) { return e.fileName == "f7.txt"; }),
               std::ptrdiff_t(1));
    }
    // The last replacement has i = 699, so the front entry is f893.txt with size 5699.
    QCOMPARE(history.state().front().fileSize, 5000 + 699);
    QCOMPARE(namesOf(before), namesBefore);
    QVERIFY(!(before == history.state()));

    history.flush();
    QCOMPARE(namesOf(ReceiveHistoryNotifier(*persistence_).state()), expected);
  }

  // A history read from the store finds its names in every copy, also in copies made
  // before the first lookup and grown apart since.
  void storedHistoryFindsItsNamesInEveryCopy() {
    {
      // The writer never flushes; leaving the block ends it, and that writes its pending
      // additions.
      ReceiveHistoryNotifier writer(*persistence_);
      for (int i = 0; i < 300; ++i) writer.addEntry(received(QStringLiteral("f%1.txt").arg(i), i));
    }
    ReceiveHistoryNotifier history(*persistence_);
    const HistoryList stored = history.state();
    // Both copies are taken before anything is looked up by name, then the lists part: this one
    // gains x.txt, the history gains y.txt and a new f10.txt.
    HistoryList other = stored;
    other.prepend(HistoryEntry{QStringLiteral("x"), QStringLiteral("x.txt"), FileType::text, 1,
                               QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt, true});
    history.addEntries({received("f10.txt", 1), received("y.txt", 2)});

    const HistoryList& now = history.state();
    // 300 stored entries and y.txt make 301, as f10.txt only replaces its older self.
    QCOMPARE(now.size(), std::size_t(301));
    QCOMPARE(now.front().fileName, QStringLiteral("f10.txt"));
    QCOMPARE(std::count_if(now.begin(), now.end(), [](const HistoryEntry& e) { return e.fileName == "f10.txt"; }),
             std::ptrdiff_t(1));
    QCOMPARE(now.indexOf(now[1]), std::optional<std::size_t>(1));
    QCOMPARE(now.indexOf(now.back()), std::optional<std::size_t>(300));
    QVERIFY(!now.holdsName(QStringLiteral("x.txt")));
    QVERIFY(stored.holdsName(QStringLiteral("f10.txt")));
    QVERIFY(!stored.holdsName(QStringLiteral("y.txt")));
    QVERIFY(!stored.holdsName(QStringLiteral("x.txt")));
    // The stored list runs from f299.txt down, so index 290 is f9.txt, right behind f10.txt at
    // 289. Had the replacement of f10.txt in the history reached this copy, the position would be
    // off.
    QCOMPARE(stored.indexOf(stored[290]), std::optional<std::size_t>(290));
    QVERIFY(other.holdsName(QStringLiteral("x.txt")));
    QVERIFY(!other.holdsName(QStringLiteral("y.txt")));
    QCOMPARE(other.indexOf(other.front()), std::optional<std::size_t>(0));
    QCOMPARE(other.size(), std::size_t(301));
  }

  // Every change either tells how it came from the version before (additions and
  // replacements) or tells nothing; what it tells is the change, and the counts by
  // sender kept through it are the counts taken anew.
  void changesComeAsStepsThatTheCountsFollow() {
    ReceiveHistoryNotifier history(*persistence_);
    // Counted in full once here; from then on it is only carried along by follow in the listener.
    HistoryTally kept(history.state());
    int steps = 0;
    const Subscription following = history.listen([&](const HistoryList& previous, const HistoryList& next) {
      const std::optional<HistoryListStep> step = next.stepFrom(previous);
      // The yes-or-no question must give the same answer as asking for the step itself.
      QCOMPARE(next.comesByStepFrom(previous), step.has_value());
      if (step) {
        ++steps;
        // Replays the step on the names: taking out the removed ones and putting the added ones in
        // front must give the new list.
        QStringList names = namesOf(previous);
        for (const HistoryEntry& gone : step->removed) QVERIFY(names.removeOne(gone.fileName));
        QCOMPARE(namesOf(step->added) + names, namesOf(next));
      }
      // Called for changes without a step too, where follow has only the new list to count from.
      kept.follow(step, next);
      QVERIFY(kept == HistoryTally(next));
    });
    // A sender below zero stands for an entry without a fingerprint, though it still has an alias,
    // "Peer -1".
    const auto from = [](int i, int sender) {
      return ReceivedFileRecord{QStringLiteral("f%1.txt").arg(i), FileType::text, 1,
                                sender < 0 ? std::nullopt : std::optional(QStringLiteral("fp%1").arg(sender)),
                                QStringLiteral("Peer %1").arg(sender)};
    };
    // Enough replacements for the gone marks to be swept out along the way.
    for (int i = 0; i < 1000; ++i) history.addEntry(from(i % 300, i % 4 - 1));
    // The loop adds 300 new names and replaces 700; the bound lets fewer than 100 of these changes
    // come without a step. As 300 is a multiple of 4, a name returns from the same sender each
    // time in the loop, so the change of sender has to be made below.
    QVERIFY(steps > 900);
    // A sender's newest file replaced by another sender's, then deleted, then marks.
    history.addEntry(from(999 % 300, 0));
    // The front entry is f99.txt, which went from sender 2 to sender 0 just above.
    history.removeEntry(history.state().front().id);
    history.markRead([](const HistoryEntry& entry) { return entry.fileName.endsWith(QStringLiteral("7.txt")); });
    // f1.txt moves from sender 0 to sender 2, f2.txt from sender 1 to none, and f5000.txt is new,
    // all in one change.
    history.addEntries({from(1, 2), from(2, -1), from(5000, 1)});
    QCOMPARE(kept.unread(), int(std::count_if(history.state().begin(), history.state().end(),
                                               [](const HistoryEntry& e) { return e.unread; })));
    // f1.txt heads the batch and so the list, and it now belongs to sender 2.
    QCOMPARE(kept.senders().front().fingerprint, QStringLiteral("fp2"));
  }

  void flushAndTheEndOfTheNotifierWriteAtOnce() {
    {
      ReceiveHistoryNotifier history(*persistence_);
      history.addEntry(received("a.txt"));
      history.flush();
      // Read straight after flush with no turn of the event loop between, so the save timer cannot
      // have done the writing.
      QCOMPARE(namesOf(stored()), QStringList{"a.txt"});
      history.addEntry(received("b.txt"));
    }
    // Gone before its timer fired: the addition is on disk all the same.
    QCOMPARE(namesOf(stored()), (QStringList{"b.txt", "a.txt"}));
    ReceiveHistoryNotifier reloaded(*persistence_);
    QCOMPARE(namesOf(reloaded.state()), (QStringList{"b.txt", "a.txt"}));
    // Each entry on disk is the record codec's own text of it.
    QStringList written;
    // Takes the raw texts rather than parsed records, so a difference in spelling or key order
    // would show as well.
    persistence_->preferences().forEachText(prefkeys::files,
                                            [&written](std::string_view text) { written << QString::fromUtf8(text); });
    QCOMPARE(written, (QStringList{toJson(reloaded.state()[0]), toJson(reloaded.state()[1])}));
  }

  // A write across turns of the event loop lands as flush writes it, and nothing that
  // changes meanwhile is lost: an addition stays pending for the save timer, a marking
  // written at once is not overwritten by the older list.
  void writingInSlicesKeepsWhatChangesMeanwhile() {
    ReceiveHistoryNotifier history(*persistence_);
    history.addEntries({received("a.txt"), received("b.txt")});
    // First the quiet case: nothing changes during the write, so nothing is left to save.
    blockOn(history.flushInSlices());
    QVERIFY(!history.isDirty());
    QStringList written;
    persistence_->preferences().forEachText(prefkeys::files,
                                            [&written](std::string_view text) { written << QString::fromUtf8(text); });
    QCOMPARE(written, (QStringList{toJson(history.state()[0]), toJson(history.state()[1])}));

    history.addEntry(received("c.txt"));
    // Fires on a turn of the event loop while blockOn waits, so d.txt arrives after the write of
    // c.txt, a.txt and b.txt has begun.
    QTimer::singleShot(0, [&history] { history.addEntry(received("d.txt")); });
    blockOn(history.flushInSlices());
    // The write lands the list it started with and must not clear the dirty mark, or d.txt would
    // never be saved.
    QVERIFY(history.isDirty());
    QCOMPARE(namesOf(stored()), (QStringList{"c.txt", "a.txt", "b.txt"}));
    QTRY_COMPARE_WITH_TIMEOUT(namesOf(stored()), (QStringList{"d.txt", "c.txt", "a.txt", "b.txt"}), 3000);
    QVERIFY(!history.isDirty());

    history.addEntry(received("e.txt"));
    // Unlike an addition, marking saves the whole list itself, with the pending e.txt, so nothing
    // stays dirty afterwards.
    QTimer::singleShot(0, [&history] { history.markRead([](const HistoryEntry&) { return true; }); });
    blockOn(history.flushInSlices());
    QVERIFY(!history.isDirty());
    QCOMPARE(namesOf(stored()), (QStringList{"e.txt", "d.txt", "c.txt", "a.txt", "b.txt"}));
    for (const HistoryEntry& entry : stored()) QVERIFY(!entry.unread);
  }

  void readsStoredEntriesLeniently() {
    persistence_->preferences().set(
        prefkeys::files,
        QStringList{R"({"id":"1","fileName":"old.txt","fileType":"text","fileSize":5,"timestamp":"2024-05-01T10:00:00.000Z","fingerprint":null})",
                    R"({"id":"2","fileName":"read.txt","fileType":"image","fileSize":5,"timestamp":"2024-05-01T10:00:00.000Z","unread":false})"});
    ReceiveHistoryNotifier history(*persistence_);
    QCOMPARE(history.state().size(), std::size_t(2));
    // The first entry has no unread key and counts as unread; only an explicit false, as in the
    // second, marks it read.
    QVERIFY(history.state()[0].unread);
    QVERIFY(!history.state()[0].fingerprint);
    QVERIFY(!history.state()[1].unread);
    QCOMPARE(history.state()[1].fileType, FileType::image);
  }

  // Stored entries read exactly as the record codec reads each text on its own; a text
  // the codec refuses is skipped.
  void storedEntriesReadAsTheRecordCodecReadsThem_data() {
    // Rows give only the text. Whether it is accepted, and as what, is asked of fromJson in the
    // test, so a new row needs no expected result.
    QTest::addColumn<QString>("text");
    const QString written = toJson(HistoryEntry{QStringLiteral("0123456789abcdef0123456789abcdef"),
                                                QStringLiteral("photos\\beach.jpg"), FileType::image, 4096,
                                                QDateTime(QDate(2026, 12, 16), QTime(12, 0, 0, 123), Qt::UTC),
                                                QStringLiteral("fp"), QStringLiteral("Office PC"), false});
    // The required members without their braces, so that a row can append members of its own, or
    // broken text, before the object is closed.
    const QString base = QStringLiteral(R"("id": "1", "fileName": "a.txt", "fileType": "text", "fileSize": 5, "timestamp": "2024-05-01T10:00:00.000Z")");
    const auto with = [&base](const char* more) { return QStringLiteral("{") + base + QLatin1String(more) + QStringLiteral("}"); };
    QTest::newRow("as written") << written;
    QTest::newRow("spaced and broken over lines") << QStringLiteral(" {\n\t\"id\" : \"1\" ,\r\n \"fileName\":\"a\",\"fileType\":\"pdf\",\"fileSize\":0,\"timestamp\":\"2024-05-01T10:00:00.000Z\" } \n");
    QTest::newRow("keys in another order") << QStringLiteral(R"({"unread": true, "timestamp": "2024-05-01T10:00:00.000Z", "fileSize": 7, "alias": "B", "fileType": "video", "fileName": "b", "id": "2", "fingerprint": "ff"})");
    QTest::newRow("optional keys missing") << with("");
    QTest::newRow("optional keys null") << with(R"(, "fingerprint": null, "alias": null, "unread": null)");
    QTest::newRow("read") << with(R"(, "unread": false)");
    QTest::newRow("escapes in texts") << QStringLiteral("{\"id\": \"1\", \"fileName\": \"say \\\"hi\\\"\\\\\\u00e9\\ud83d\\ude00\\/\\t.txt\", \"fileType\": \"text\", \"fileSize\": 5, \"timestamp\": \"2024-05-01T10:00:00.000Z\", \"alias\": \"caf\\u00e9\"}");
    QTest::newRow("other scripts unescaped") << with(R"(, "alias": "Офис 办公室 😀")");
    QTest::newRow("escaped key") << QStringLiteral("{\"\\u0069d\": \"1\", \"fileName\": \"a\", \"fileType\": \"text\", \"fileSize\": 5, \"timestamp\": \"2024-05-01T10:00:00.000Z\"}");
    // A nul within the text, where handling it as a C string would cut it short.
    QTest::newRow("escaped nul") << with(", \"alias\": \"a\\u0000b\"");
    QTest::newRow("unknown keys of every kind") << with(R"(, "extra": "x", "n": -3, "r": 1.5, "o": {"a": [1]}, "l": [], "b": false, "z": null)");
    QTest::newRow("size as text") << QStringLiteral(R"({"id": "1", "fileName": "a", "fileType": "text", "fileSize": "12", "timestamp": "2024-05-01T10:00:00.000Z"})");
    QTest::newRow("size as real") << QStringLiteral(R"({"id": "1", "fileName": "a", "fileType": "text", "fileSize": 12.5, "timestamp": "2024-05-01T10:00:00.000Z"})");
    QTest::newRow("size with exponent") << QStringLiteral(R"({"id": "1", "fileName": "a", "fileType": "text", "fileSize": 1e3, "timestamp": "2024-05-01T10:00:00.000Z"})");
    QTest::newRow("negative size") << QStringLiteral(R"({"id": "1", "fileName": "a", "fileType": "text", "fileSize": -0, "timestamp": "2024-05-01T10:00:00.000Z"})");
    // This is 2^63 - 1, the last value a qint64 holds; the next row is one more.
    QTest::newRow("largest size") << QStringLiteral(R"({"id": "1", "fileName": "a", "fileType": "text", "fileSize": 9223372036854775807, "timestamp": "2024-05-01T10:00:00.000Z"})");
    QTest::newRow("size beyond 64 bits") << QStringLiteral(R"({"id": "1", "fileName": "a", "fileType": "text", "fileSize": 9223372036854775808, "timestamp": "2024-05-01T10:00:00.000Z"})");
    // JSON allows no leading zeros in numbers, so this tests the number syntax and not the range.
    QTest::newRow("size with a leading zero") << QStringLiteral(R"({"id": "1", "fileName": "a", "fileType": "text", "fileSize": 012, "timestamp": "2024-05-01T10:00:00.000Z"})");
    QTest::newRow("unknown file type") << QStringLiteral(R"({"id": "1", "fileName": "a", "fileType": "movie", "fileSize": 1, "timestamp": "2024-05-01T10:00:00.000Z"})");
    QTest::newRow("file type as a number") << QStringLiteral(R"({"id": "1", "fileName": "a", "fileType": 3, "fileSize": 1, "timestamp": "2024-05-01T10:00:00.000Z"})");
    QTest::newRow("time without milliseconds") << QStringLiteral(R"({"id": "1", "fileName": "a", "fileType": "text", "fileSize": 1, "timestamp": "2024-05-01T10:00:00Z"})");
    QTest::newRow("time with an offset") << QStringLiteral(R"({"id": "1", "fileName": "a", "fileType": "text", "fileSize": 1, "timestamp": "2024-05-01T10:00:00.000+02:00"})");
    // The same moment as 2024-05-01T10:00:00.000Z, but as a number where a text is expected.
    QTest::newRow("time as milliseconds") << QStringLiteral(R"({"id": "1", "fileName": "a", "fileType": "text", "fileSize": 1, "timestamp": 1714557600000})");
    QTest::newRow("time that is no date") << QStringLiteral(R"({"id": "1", "fileName": "a", "fileType": "text", "fileSize": 1, "timestamp": "2024-13-01T10:00:00.000Z"})");
    QTest::newRow("id as a number") << QStringLiteral(R"({"id": 5, "fileName": "a", "fileType": "text", "fileSize": 1, "timestamp": "2024-05-01T10:00:00.000Z"})");
    QTest::newRow("id missing") << QStringLiteral(R"({"fileName": "a", "fileType": "text", "fileSize": 1, "timestamp": "2024-05-01T10:00:00.000Z"})");
    QTest::newRow("id null") << QStringLiteral(R"({"id": null, "fileName": "a", "fileType": "text", "fileSize": 1, "timestamp": "2024-05-01T10:00:00.000Z"})");
    // Parsers differ on repeated keys, so both readers must pick the same one of the two.
    QTest::newRow("name twice") << with(R"(, "fileName": "b.txt")");
    QTest::newRow("alias twice, then null") << with(R"(, "alias": "A", "alias": null)");
    QTest::newRow("unread as text") << with(R"(, "unread": "false")");
    QTest::newRow("unread as a number") << with(R"(, "unread": 0)");
    QTest::newRow("fingerprint as a number") << with(R"(, "fingerprint": 12)");
    // A complete object followed by more text, so a reader that stops at the closing brace would
    // not notice.
    QTest::newRow("text after the object") << with("") + QStringLiteral(" x");
    QTest::newRow("comma after the last member") << with(",");
    QTest::newRow("bad literal") << with(R"(, "unread": tru)");
    // From here on the texts are an object without the required keys, JSON of another kind, or no
    // JSON at all.
    QTest::newRow("empty object") << QStringLiteral("{}");
    QTest::newRow("a list") << QStringLiteral("[]");
    QTest::newRow("not JSON") << QStringLiteral("not json");
    QTest::newRow("empty text") << QString();
  }

  void storedEntriesReadAsTheRecordCodecReadsThem() {
    QFETCH(QString, text);
    std::vector<HistoryEntry> expected;
    try {
      // If the codec throws, expected stays empty here and the history must hold just the two
      // neighbours.
      expected.push_back(fromJson<HistoryEntry>(text));
    } catch (const CodecError&) {
    }
    // Between two entries of the written form, so that a text that goes wrong shows in
    // its neighbours too.
    const QString neighbour = toJson(HistoryEntry{QStringLiteral("n"), QStringLiteral("n.txt"), FileType::other, 1,
                                                  QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6), Qt::UTC),
                                                  std::nullopt, std::nullopt, true});
    persistence_->preferences().set(prefkeys::files, QStringList{neighbour, text, neighbour});
    // Both neighbours have the same id and name, yet both are expected: reading the store does not
    // merge entries by name as adding does.
    expected.insert(expected.begin(), fromJson<HistoryEntry>(neighbour));
    expected.push_back(fromJson<HistoryEntry>(neighbour));

    ReceiveHistoryNotifier history(*persistence_);
    QCOMPARE(history.state().toVector(), expected);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // QDateTime values are equal when they mean the same moment, so whether the time is held as
      // UTC or otherwise needs a check of its own.
      QCOMPARE(history.state()[i].timestamp.timeSpec(), expected[i].timestamp.timeSpec());
    }
  }

  // A long history comes from a few senders: their texts are held once, not per entry.
  // Entries are stored as the record codec writes them, byte for byte, so that what an
  // earlier version reads back is the same.
  void entriesAreStoredAsTheRecordCodecWritesThem_data() {
    QTest::addColumn<HistoryEntry>("entry");
    const QDateTime noon(QDate(2026, 12, 16), QTime(12, 0, 0, 123), Qt::UTC);
    const HistoryEntry plain{QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("photos/beach.jpg"),
                             FileType::image, 4096, noon, QStringLiteral("fp"), QStringLiteral("Office PC"), true};
    // Copies the plain entry and lets the row change the copy, so each row differs only in what it
    // names.
    const auto with = [&plain](auto change) {
      HistoryEntry entry = plain;
      change(entry);
      return entry;
    };
    QTest::newRow("plain") << plain;
    QTest::newRow("read, no sender") << with([](HistoryEntry& e) {
      e.unread = false;
      e.fingerprint.reset();
      e.alias.reset();
    });
    QTest::newRow("empty texts") << with([](HistoryEntry& e) {
      e.id.clear();
      e.fileName.clear();
      // An alias that is present but holds a null QString, unlike the reset in the row before,
      // which leaves none.
      e.alias = QString();
    });
    QTest::newRow("quotes, backslashes, controls") << with([](HistoryEntry& e) {
      // 0x1f is the last control character JSON requires to be escaped, while 0x7f needs no
      // escape; the nul is added as a QChar in the middle so that text follows it.
      e.fileName = QStringLiteral("say \"hi\"\\ \b\f\n\r\t") + QChar(1) + QChar(0x1f) + QChar(0x7f) + QChar(0) + u'/';
    });
    QTest::newRow("other scripts") << with([](HistoryEntry& e) { e.alias = QStringLiteral("Офис 办公室 😀 é"); });
    // Half of a surrogate pair has no valid UTF-8 form, so the encoder must treat it just as the
    // codec does.
    QTest::newRow("lone surrogate") << with([](HistoryEntry& e) { e.fileName = QStringLiteral("a") + QChar(0xd800) + u'b'; });
    QTest::newRow("every file type") << with([](HistoryEntry& e) { e.fileType = FileType::apk; });
    QTest::newRow("sizes at the ends") << with([](HistoryEntry& e) { e.fileSize = std::numeric_limits<qint64>::max(); });
    // The smallest qint64 has no positive counterpart, so writing its digits by negating it first
    // would overflow.
    QTest::newRow("negative size") << with([](HistoryEntry& e) { e.fileSize = std::numeric_limits<qint64>::min(); });
    QTest::newRow("zero size, the epoch") << with([](HistoryEntry& e) {
      e.fileSize = 0;
      e.timestamp = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    });
    // One millisecond before the epoch is 1969-12-31T23:59:59.999Z; division that rounds toward
    // zero would put it in 1970.
    QTest::newRow("just before the epoch") << with([](HistoryEntry& e) { e.timestamp = QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC); });
    QTest::newRow("leap day") << with([](HistoryEntry& e) { e.timestamp = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC); });
    QTest::newRow("first year") << with([](HistoryEntry& e) { e.timestamp = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC); });
    QTest::newRow("last four-digit year") << with([](HistoryEntry& e) { e.timestamp = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC); });
    // One day after the previous row's date, where the year no longer fits four digits.
    QTest::newRow("five-digit year") << with([](HistoryEntry& e) { e.timestamp = QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC); });
    // QDate has no year 0, so -1 is the year directly before year 1.
    QTest::newRow("year before the first") << with([](HistoryEntry& e) { e.timestamp = QDateTime(QDate(-1, 12, 31), QTime(0, 0), Qt::UTC); });
    // 00:30 at one hour ahead of UTC is 23:30 on 2025-12-31 in UTC, so day, month and year all
    // change on conversion.
    QTest::newRow("time with an offset") << with([](HistoryEntry& e) { e.timestamp = QDateTime(QDate(2026, 1, 1), QTime(0, 30), QTimeZone(3600)); });
    // The UTC moment depends on the machine's time zone; the row still works anywhere because the
    // codec's text is made on the same machine.
    QTest::newRow("local time") << with([](HistoryEntry& e) { e.timestamp = QDateTime(QDate(2026, 6, 1), QTime(8, 0), Qt::LocalTime); });
    QTest::newRow("no time") << with([](HistoryEntry& e) { e.timestamp = QDateTime(); });
  }

  void entriesAreStoredAsTheRecordCodecWritesThem() {
    QFETCH(HistoryEntry, entry);
    std::string written;
    appendStoredHistoryText(entry, written);
    // The record codec's dump is the reference. Whole byte strings are compared, so key order,
    // spacing and escapes must all match.
    QCOMPARE(QByteArray::fromStdString(written), QByteArray::fromStdString(toMap(entry).dump()));
  }

  void storedEntriesOfOneSenderShareItsTexts() {
    // The id fills both places marked %1, the id and the file name, and the fingerprint goes into
    // %2.
    const auto entry = [](int id, const char* fingerprint) {
      return QStringLiteral(R"({"id":"%1","fileName":"f%1","fileType":"other","fileSize":1,"timestamp":"2024-05-01T10:00:00.000Z","fingerprint":"%2","alias":"Office PC"})")
          .arg(id)
          .arg(QLatin1String(fingerprint));
    };
    persistence_->preferences().set(prefkeys::files, QStringList{entry(1, "aa"), entry(2, "bb"), entry(3, "aa")});
    ReceiveHistoryNotifier history(*persistence_);
    const HistoryList& entries = history.state();
    QCOMPARE(entries.size(), std::size_t(3));
    QCOMPARE(*entries[0].fingerprint, QStringLiteral("aa"));
    QCOMPARE(*entries[1].fingerprint, QStringLiteral("bb"));
    // isSharedWith asks whether two strings use the same memory, which equal text alone would not
    // show.
    QVERIFY(entries[0].fingerprint->isSharedWith(*entries[2].fingerprint));
    QVERIFY(!entries[0].fingerprint->isSharedWith(*entries[1].fingerprint));
    // These two entries have different fingerprints but the same alias, so sharing goes by the
    // text and not by the sender.
    QVERIFY(entries[0].alias->isSharedWith(*entries[1].alias));
    QVERIFY(entries[1].alias->isSharedWith(*entries[2].alias));
  }

  void markingAndRemovingWriteTheListAndDeleteFiles() {
    const QString inbox = persistence_->defaultDestination();
    QDir().mkpath(inbox + "/sub");
    // Real files in the inbox, so that the removals below can be seen on disk.
    for (const QString name : {"a.txt", "b.txt", "sub/c.txt"}) {
      QFile file(inbox + "/" + name);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ReceiveHistoryNotifier history(*persistence_);
    history.addEntries({received("a.txt"), received("b.txt"), received("sub/c.txt")});

    history.markRead([](const HistoryEntry& entry) { return entry.fileName == "b.txt"; });
    // The three additions were still waiting for the save timer; marking one entry writes the
    // whole list and takes them along.
    QCOMPARE(stored().size(), std::size_t(3));
    QVERIFY(!history.state()[1].unread);
    QVERIFY(!stored()[1].unread);
    QVERIFY(!history.isDirty());

    // An unknown id yields no name and leaves the list as it is.
    QCOMPARE(history.removeEntry("no such id"), std::nullopt);
    QCOMPARE(history.state().size(), std::size_t(3));

    QCOMPARE(history.removeEntry(history.state()[0].id), std::optional<QString>("a.txt"));
    QVERIFY(!QFileInfo::exists(inbox + "/a.txt"));
    QCOMPARE(namesOf(stored()), (QStringList{"b.txt", "sub/c.txt"}));

    // The names come back in list order, and the file in the sub-folder is deleted as well.
    QCOMPARE(history.removeWhere([](const HistoryEntry&) { return true; }), (QStringList{"b.txt", "sub/c.txt"}));
    QVERIFY(!QFileInfo::exists(inbox + "/b.txt"));
    QVERIFY(!QFileInfo::exists(inbox + "/sub/c.txt"));
    QVERIFY(stored().empty());
    // This entry is neither in the list nor on disk: its path comes from the inbox and the file
    // name alone.
    QCOMPARE(history.historyEntryPath(HistoryEntry{"x", "sub/d.txt", FileType::text, 0, {}, {}, {}, true}),
             inbox + "/sub/d.txt");
  }

  void findsAFreePathForSavingElsewhere() {
    const QString folder = dir_->path() + "/Downloads";
    // The folder does not exist yet; asking for a path in it creates it, as the next check shows.
    QCOMPARE(findAvailableSavePath(folder, "notes.txt"), folder + "/notes.txt");
    QVERIFY(QDir(folder).exists());
    // The temporary QFile creates an empty file and closes it at the end of the statement, which
    // is enough to take the name.
    QFile(folder + "/notes.txt").open(QIODevice::WriteOnly);
    // The number goes before the extension and starts at 2.
    QCOMPARE(findAvailableSavePath(folder, "notes.txt"), folder + "/notes-2.txt");
  }

  // An entry deletes only a regular file inside the inbox; anything else just leaves the list.
  void removalDeletesOnlyFilesInsideTheInbox_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("file");  // the file the name reaches, below the support folder
    QTest::addColumn<bool>("deleted");
    QTest::newRow("plain") << "a.txt" << "Inbox/a.txt" << true;
    QTest::newRow("sub-folder") << "sub/a.txt" << "Inbox/sub/a.txt" << true;
    QTest::newRow("climbing out") << "../outside/victim.txt" << "outside/victim.txt" << false;
    // The data function runs before init has made the folder, so the full path is not known yet;
    // the test puts it in place of this word.
    QTest::newRow("whole path") << "WHOLE" << "outside/victim.txt" << false;
    // The name looks as if it stayed in the inbox, but "out" is a link to the outside folder, so
    // the text of the name is not enough to decide.
    QTest::newRow("sub-folder linking out") << "out/victim.txt" << "outside/victim.txt" << false;
    QTest::newRow("link at the name") << "lnk" << "outside/victim.txt" << false;
  }

  void removalDeletesOnlyFilesInsideTheInbox() {
    QFETCH(QString, fileName);
    QFETCH(QString, file);
    QFETCH(bool, deleted);
    const QDir support(QFileInfo(persistence_->defaultDestination()).absolutePath());
    const QDir inbox(persistence_->defaultDestination());
    QDir().mkpath(inbox.filePath("sub"));
    QDir().mkpath(support.filePath("outside"));
    QVERIFY(QFile::link(support.filePath("outside"), inbox.filePath("out")));
    // On Unix a link may point to a file that is not there; in the first two rows victim.txt is
    // never written.
    QVERIFY(QFile::link(support.filePath("outside/victim.txt"), inbox.filePath("lnk")));
    const QString target = QDir(dir_->path()).filePath(file);
    QFile content(target);
    QVERIFY(content.open(QIODevice::WriteOnly));
    content.close();
    if (fileName == "WHOLE") fileName = target;

    ReceiveHistoryNotifier history(*persistence_);
    history.addEntry(received(fileName));
    // The entry leaves the list and its name is returned in every row, also where the file is
    // kept.
    QCOMPARE(history.removeEntry(history.state()[0].id), std::optional(fileName));
    QVERIFY(history.state().empty());
    QCOMPARE(QFile::exists(target), !deleted);
    // Asks for the link itself, since an existence check follows it and would fail in the rows
    // where its target is missing. The link stays even when it is the name removed.
    QVERIFY(QFileInfo(inbox.filePath("lnk")).isSymLink());
  }

 private:
  // Reads past the notifier, so it shows what has been written and not what is still pending.
  std::vector<HistoryEntry> stored() const { return persistence_->readRecordList<HistoryEntry>(prefkeys::files); }

  // Declared before the store so that it is destroyed after it, the same order cleanup keeps.
  std::unique_ptr<QTemporaryDir> dir_;
  // Notifiers are given a reference to this object, so each must end within its test, before
  // cleanup lets go of it.
  std::shared_ptr<PersistenceService> persistence_;
};

// Sets up an application without a GUI, whose event loop the save timer and the writes in slices
// depend on.
QTEST_GUILESS_MAIN(ReceiveHistoryTest)
#include "tst_receive_history.moc"
