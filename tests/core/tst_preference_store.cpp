/*
 * Checks a preference store against the JSON library: the same bytes must be accepted or refused,
 * read as the same values and written in the same layout. A test puts content into a fresh
 * temporary directory or lets a store write there, then compares the file, the open store and a
 * second store opened on the same directory. The sliced list write is a coroutine run to its end
 * by blockOn, with an injected sync that gives the event loop a turn. Timers queued beforehand use
 * that turn to prove the loop ran or to slip in a competing write.
 */
#include "core/container/block_on.h"
#include "core/persistence/preference_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <unistd.h>

using namespace pelmora;

namespace {

// A file that cannot be opened reads as empty bytes, so a comparison with expected content fails
// instead of the helper reporting an error of its own.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The checks inside return from this helper alone: a failure is recorded against the running test,
// but the caller carries on after the call.
void writeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(content), content.size());
}

// An empty array counts as a text list because all_of holds for no items, so "devices": [] goes
// through the list readers. ["a", 1] does not count.
bool isTextList(const Json& value) {
  return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& item) { return item.is_string(); });
}

// Every member of `expected` reads from the store as the kind and value it has there.
void compareWithStore(const PreferenceStore& store, const Json& expected) {
  for (auto member = expected.begin(); member != expected.end(); ++member) {
    const QString key = QString::fromStdString(member.key());
    const Json& value = *member;
    QVERIFY2(store.contains(key), member.key().c_str());
    if (isTextList(value)) {
      std::vector<std::string> texts;
      // The views are copied into strings, so the comparison below does not rely on the viewed
      // bytes outliving the callback.
      store.forEachText(key, [&texts](std::string_view text) { texts.emplace_back(text); });
      QVERIFY(texts == value.get<std::vector<std::string>>());
      QCOMPARE(store.textCount(key), value.size());
      QStringList list;
      for (const std::string& text : texts) list << QString::fromStdString(text);
      QCOMPARE(store.getStringList(key), std::optional<QStringList>(list));
    } else if (value.is_boolean()) {
      QCOMPARE(store.getBool(key), std::optional<bool>(value.get<bool>()));
    } else if (value.is_number_float()) {
      QCOMPARE(store.getDouble(key), std::optional<double>(value.get<double>()));
    } else if (value.is_number_integer() && !(value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX)) {
      // Integers above INT64_MAX are held as unsigned and cannot come back as qint64, so
      // 18446744073709551615 falls through to the last branch. The unsigned test comes first
      // because -7 read as uint64 would wrap to a huge number and be shut out too.
      QCOMPARE(store.getInt(key), std::optional<qint64>(qint64(value.get<std::int64_t>())));
    } else if (value.is_string()) {
      QCOMPARE(store.getString(key), std::optional<QString>(QString::fromStdString(value.get<std::string>())));
    } else {
      // Anything else the store keeps but has no reader for: every reader finds the
      // wrong kind.
      QCOMPARE(store.getStringList(key), std::nullopt);
      // Values that get here are null, objects, lists holding something other than text, and
      // integers too large for qint64.
      QCOMPARE(store.getBool(key), std::nullopt);
    }
  }
}

// A sync that lets the event loop run before it syncs in place, as one the kernel runs
// for us would.
FileSync yieldingSync(int* calls) {
  // The captured pointer is used only before the first suspension. What runs after the wait needs
  // just fd, which the coroutine keeps in its own frame, so resuming does not depend on the
  // closure.
  return [calls](int fd) -> QCoro::Task<int> {
    ++*calls;
    // Even a wait of zero milliseconds suspends and returns to the event loop, which lets timers
    // queued earlier fire before the sync finishes.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return ::fsync(fd) == 0 ? 0 : errno;
  };
}

// The builder is told the number of texts up front, and finish consumes it, hence the move.
JsonTextList textListOf(const Utf8TextList& texts) {
  JsonTextList::Builder list(texts.size());
  for (const std::string& text : texts) list.add(text);
  return std::move(list).finish();
}

}  // namespace

class PreferenceStoreTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls init and cleanup around each data row as well as each plain test, so no row sees
  // a file left by another. Dropping the directory object deletes the directory from disk.
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }
  void cleanup() { dir_.reset(); }

  // The file is read exactly as the JSON parser reads it: the same values, and refused
  // where the parser refuses it.
  void readsTheFileAsTheJsonParserDoes_data() {
    // Rows carry only the content. Whether it is valid, and what it holds, is worked out by the
    // JSON parser in the test, so a new row needs no expected result.
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("settings and lists") << QByteArray("{\"alias\": \"Desk\", \"port\": 41284, \"files\": [\"a\", \"b\"], \"devices\": []}");
    QTest::newRow("escapes and other scripts in texts")
        << QByteArray("{\"files\": [\"{\\\"id\\\": \\\"\\\\u00e9\\\\ud83d\\\\ude00\\\\/\\\\b\\\\f\\\\n\\\\r\\\\t\\\\\\\\\\\"}\", \"raw é 😀 中\", \"\\u00e9\\ud83d\\ude00\\/\\b\\f\\n\\r\\t\\\\\\\"\", \"a\\u0000b\"], \"k\\u00e9y\": true}");
    // Texts longer than the stretch read at once, each kind of byte well inside them.
    QTest::newRow("long texts, escapes and other scripts inside")
        << QByteArray("{\"files\": [\"0123456789abcdefghij\\\"klmnopqrstuvwxyz0123456789\\\\ABCDEFGHIJKLMNOPQ\", "
                      "\"0123456789abcdefghijé中😀klmnopqrstuvwxyz0123456789ABCDEFGHIJ\\u00e9KLMNOPQRSTUV\", "
                      "\"0123456789abcde\", \"0123456789abcdef\", \"0123456789abcdefg\"]}");
    QTest::newRow("long text, raw control character inside")
        << QByteArray("{\"files\": [\"0123456789abcdefghijklmn\x1fopqrstuvwxyz0123456789\"]}");
    QTest::newRow("long text, bad UTF-8 inside")
        << QByteArray("{\"files\": [\"0123456789abcdefghijklmn\xC0\xAFopqrstuvwxyz0123456789\"]}");
    QTest::newRow("long text not closed") << QByteArray("{\"files\": [\"0123456789abcdefghijklmnopqrstuvwxyz0123456789");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("spaces everywhere")
        << QByteArray(" \n\t{ \"a\" :\r\n[ \"x\" , \"y\" ]\n, \"b\"\t:\tfalse , \"c\" : [ ] } \n");
    QTest::newRow("laid out by another writer")
        << QByteArray("{\n  \"version\": 3,\n  \"files\": [\n    \"{\\\"id\\\": \\\"1\\\"}\",\n    \"{}\"\n  ]\n}\n");
    // The "]" and "}" inside texts must not close the value around them: a reader that counted
    // brackets without tracking quotes would end "window" too early.
    QTest::newRow("values written by hand")
        << QByteArray("{\"window\": {\"x\": [1, \"]\", {\"}\": null}]}, \"mixed\": [\"a\", 1], \"nested\": [[\"a\"]], \"real\": 1.5e3, \"neg\": -7, \"big\": 18446744073709551615, \"none\": null, \"text\": \"t\"}");
    QTest::newRow("a key twice: its first place, its last value")
        << QByteArray("{\"port\": 1, \"files\": [\"old\"], \"alias\": \"A\", \"port\": 2, \"files\": [\"new\", \"newer\"]}");
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{\"a\": [\"b\"]}");
    QTest::newRow("lone high surrogate") << QByteArray("{\"files\": [\"\\ud83d\"]}");
    QTest::newRow("lone low surrogate") << QByteArray("{\"files\": [\"\\ude00x\"]}");
    QTest::newRow("high surrogate before a letter") << QByteArray("{\"files\": [\"\\ud83dx\\ude00\"]}");
    // The literal is split because b is a hex digit: written together, \x01b would be read as a
    // single escape.
    QTest::newRow("raw control character") << QByteArray("{\"files\": [\"a\x01" "b\"]}");
    QTest::newRow("raw line break in a key") << QByteArray("{\"a\nb\": 1}");
    // These two bytes spell "/" (0x2F) in two bytes where one is enough, a form UTF-8 forbids.
    QTest::newRow("overlong UTF-8") << QByteArray("{\"files\": [\"\xC0\xAF\"]}");
    QTest::newRow("UTF-8 of a surrogate") << QByteArray("{\"files\": [\"\xED\xA0\x80\"]}");
    // The four bytes work out to 0x110000, the first value past the end of Unicode.
    QTest::newRow("UTF-8 beyond U+10FFFF") << QByteArray("{\"files\": [\"\xF4\x90\x80\x80\"]}");
    QTest::newRow("UTF-8 cut short") << QByteArray("{\"files\": [\"\xE4\xB8\"]}");
    QTest::newRow("UTF-8 in a key") << QByteArray("{\"\xE4\xB8\xAD\": [\"\xF0\x9F\x98\x80\"]}");
    QTest::newRow("unknown escape") << QByteArray("{\"files\": [\"\\x\"]}");
    QTest::newRow("short unicode escape") << QByteArray("{\"files\": [\"\\u12G4\"]}");
    QTest::newRow("comma after the last text") << QByteArray("{\"files\": [\"a\",]}");
    QTest::newRow("comma after the last member") << QByteArray("{\"a\": 1,}");
    QTest::newRow("text after the object") << QByteArray("{\"a\": 1} x");
    QTest::newRow("list not closed") << QByteArray("{\"files\": [\"a\"");
    QTest::newRow("text not closed") << QByteArray("{\"files\": [\"a");
    QTest::newRow("two values in a member") << QByteArray("{\"a\": 1 2}");
    QTest::newRow("no colon") << QByteArray("{\"a\" 1}");
    QTest::newRow("bad number") << QByteArray("{\"a\": 012}");
    QTest::newRow("bad literal") << QByteArray("{\"a\": tru}");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not an object") << QByteArray("[\"a\"]");
  }

  void readsTheFileAsTheJsonParserDoes() {
    QFETCH(QByteArray, content);
    writeFile(storePath(), content);
    std::optional<Json> expected;
    try {
      expected = Json::parse(content.constData(), content.constData() + content.size());
    } catch (const Json::exception&) {
    }
    // Valid JSON such as ["a"] is still no preference file, so it is expected to be refused like
    // broken text.
    if (expected && !expected->is_object()) expected.reset();

    std::unique_ptr<PreferenceStore> store;
    try {
      store = PreferenceStore::open(dir_->path());
    } catch (const PreferenceStoreError&) {
    }
    // The store stays null only when open throws, so this compares acceptance with acceptance.
    // Rows both sides refuse end at the next line.
    QCOMPARE(bool(store), expected.has_value());
    if (!store) return;
    compareWithStore(*store, *expected);
    QVERIFY(!store->contains(QStringLiteral("absent")));

    // A write of another key keeps every member as it was, in its place.
    store->set(QStringLiteral("other"), true);
    Json written = *expected;
    written["other"] = true;
    const QByteArray file = readFile(storePath());
    // The file is read back with the JSON parser first, so a mistake shared by the store's writer
    // and reader cannot hide. Only then does a second store read it.
    const Json reread = Json::parse(file.constData(), file.constData() + file.size());
    QVERIFY2(reread == written, reread.dump().c_str());
    const std::unique_ptr<PreferenceStore> reopened = PreferenceStore::open(dir_->path());
    compareWithStore(*reopened, written);
  }

  // The file is laid out as the JSON writer lays out the object with an indent of two,
  // whatever kinds it holds.
  void writesTheLayoutOfTheJsonWriter() {
    auto store = PreferenceStore::open(dir_->path());
    // Covers quotes and backslashes, control characters with and without a short escape,
    // characters that need no escape such as 0x7f and "/", multi-byte text and the empty text.
    const Utf8TextList texts{"{\"fileName\": \"a \\\"b\\\" c\\\\d\"}", "line\nbreak\ttab\x01", "\b\f\r\x1f\x7f/", "é 😀", ""};
    store->apply({{QStringLiteral("alias"), QStringLiteral("Desk")},
                  {QStringLiteral("files"), texts},
                  {QStringLiteral("devices"), QStringList{}},
                  {QStringLiteral("names"), QStringList{QStringLiteral("x"), QStringLiteral("ü")}},
                  {QStringLiteral("port"), qint64(41284)},
                  {QStringLiteral("split"), 236.5},
                  {QStringLiteral("on"), false}});
    // Members are added in the order apply received them, since the dump is compared byte for byte
    // and a different key order would fail.
    Json expected = Json::object();
    expected["alias"] = "Desk";
    expected["files"] = texts;
    expected["devices"] = Json::array();
    expected["names"] = {"x", "ü"};
    expected["port"] = 41284;
    expected["split"] = 236.5;
    expected["on"] = false;
    QCOMPARE(readFile(storePath()), QByteArray::fromStdString(expected.dump(2) + "\n"));

    std::vector<std::string> read;
    // The temporary store lives until the end of this whole statement, so it is still open while
    // the callback collects the texts.
    PreferenceStore::open(dir_->path())->forEachText(QStringLiteral("files"),
                                                     [&read](std::string_view text) { read.emplace_back(text); });
    QVERIFY(read == texts);

    store->remove(QStringLiteral("files"));
    expected.erase("files");
    QCOMPARE(readFile(storePath()), QByteArray::fromStdString(expected.dump(2) + "\n"));
    store->clear();
    // A cleared store leaves an empty object rather than an empty file, which open would refuse,
    // as the "empty file" row shows.
    QCOMPARE(readFile(storePath()), QByteArray("{}\n"));
  }

  // A list written in slices lands byte for byte as the one-piece write lays it out,
  // synced first, with the event loop running meanwhile; the store then reads it.
  void writesAListInSlicesAsInOnePiece_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("a few") << 3;
    // Megabytes: many chunks and several slices.
    QTest::newRow("a long history") << 40000;
  }
  void writesAListInSlicesAsInOnePiece() {
    QFETCH(int, count);
    Utf8TextList texts;
    for (int i = 0; i < count; ++i) {
      // Each text is itself JSON with escaped quotes, so the store has to escape it again: \"
      // inside the text becomes \\\" in the file. With 200 bytes of padding apiece, 40000 entries
      // come to more than 8 MB.
      texts.push_back("{\"id\": \"" + std::to_string(i) + "\", \"fileName\": \"entry \\\"" + std::to_string(i) +
                      "\\\".bin\", \"alias\": \"é\", \"pad\": \"" + std::string(200, 'x') + "\"}");
    }
    // Both stores use the same file name, so the reference one gets a subfolder of its own.
    // Nothing here creates that folder before open is called.
    auto whole = PreferenceStore::open(dir_->path() + QStringLiteral("/whole"));
    whole->apply({{QStringLiteral("alias"), QStringLiteral("Desk")}, {QStringLiteral("port"), qint64(41284)}});
    whole->setTextList(QStringLiteral("files"), textListOf(texts));
    whole->set(QStringLiteral("on"), true);

    auto sliced = PreferenceStore::open(dir_->path());
    sliced->apply({{QStringLiteral("alias"), QStringLiteral("Desk")}, {QStringLiteral("port"), qint64(41284)}});
    int syncs = 0;
    bool loopRan = false;
    // Queued before the write starts, this can fire only if the write hands control back to the
    // loop while blockOn waits.
    QTimer::singleShot(0, [&loopRan] { loopRan = true; });
    QVERIFY(blockOn(sliced->setTextListInSlices(QStringLiteral("files"), textListOf(texts), yieldingSync(&syncs))));
    QVERIFY(loopRan);
    QCOMPARE(syncs, 1);
    // The same last step as on the other store, which puts "on" after the list in both files and
    // rewrites the file from what the sliced write left in memory.
    sliced->set(QStringLiteral("on"), true);
    QCOMPARE(readFile(storePath()), readFile(whole->filePath()));
    QCOMPARE(sliced->textCount(QStringLiteral("files")), texts.size());

    std::vector<std::string> read;
    PreferenceStore::open(dir_->path())->forEachText(QStringLiteral("files"),
                                                     [&read](std::string_view text) { read.emplace_back(text); });
    QVERIFY(read == texts);
  }

  // Another write that lands while a list is written in slices holds the newer state:
  // the sliced one drops out, leaving the file and memory as that write made them and
  // no temporary file behind.
  void dropsASlicedWriteThatAnotherOvertakes() {
    auto store = PreferenceStore::open(dir_->path());
    store->setTextList(QStringLiteral("files"), textListOf({"old"}));
    const QByteArray before = readFile(storePath());
    int syncs = 0;
    // The timer is already queued when the sliced write begins, so the set runs when that write
    // yields, at the latest in its sync, and lands before the new list can.
    QTimer::singleShot(0, [&store] { store->set(QStringLiteral("alias"), QStringLiteral("Desk")); });
    // False reports that the write was dropped; the sliced write in the test above yields true.
    QVERIFY(!blockOn(store->setTextListInSlices(QStringLiteral("files"), textListOf({"new"}), yieldingSync(&syncs))));
    QCOMPARE(store->getString(QStringLiteral("alias")), std::optional<QString>(QStringLiteral("Desk")));
    std::vector<std::string> read;
    store->forEachText(QStringLiteral("files"), [&read](std::string_view text) { read.emplace_back(text); });
    QVERIFY(read == std::vector<std::string>{"old"});
    QVERIFY(readFile(storePath()) != before);
    QCOMPARE(PreferenceStore::open(dir_->path())->getString(QStringLiteral("alias")),
             std::optional<QString>(QStringLiteral("Desk")));
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would also
    // show up.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromLatin1(PreferenceStore::fileName)});
  }

 private:
  QString storePath() const { return QDir(dir_->path()).filePath(QString::fromLatin1(PreferenceStore::fileName)); }

  // Set only between init and cleanup, so storePath must not be called outside a running test.
  std::unique_ptr<QTemporaryDir> dir_;
};

// Sets up an application without a GUI, which needs no display but still provides the event loop
// the timers and coroutines depend on.
QTEST_GUILESS_MAIN(PreferenceStoreTest)
#include "tst_preference_store.moc"
