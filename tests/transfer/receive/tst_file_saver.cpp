/*
 * Tests the path a received file takes to disk: an offered name is made harmless, a free place in
 * the inbox is found for it, the bytes go into a hidden temporary file, and that file is renamed
 * into place or swept away. FileSaver supplies the names and error descriptions, RegularFileLookup
 * answers whether files exist, UploadFileWriter and DiskSync write and sync, and InboxFiles moves
 * and sweeps. The tests work on real files, links and descriptors in temporary folders. The
 * expected error numbers and texts are those of Linux.
 */
#include "core/container/block_on.h"
#include "transfer/receive/disk_sync.h"
#include "transfer/receive/file_saver.h"
#include "transfer/receive/file_system_error.h"
#include "transfer/receive/inbox_files.h"
#include "transfer/receive/transfer_error.h"
#include "transfer/receive/upload_file_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

using namespace pelmora;

namespace {

// Name limits count UTF-8 bytes, while QString::size() counts UTF-16 units: 200 times U+00E9 is
// 200 units but 400 bytes.
qsizetype utf8Size(const QString& text) { return text.toUtf8().size(); }

// Returns void because QVERIFY leaves a function with a bare return. A failure here marks the test
// as failed but ends this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// A file that cannot be opened reads as empty, so the tests compare against content that is not
// empty; otherwise a missing file would pass.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden lists the dot files that uploads use as temporary names, and System lists links whose
// target is missing. Without these flags a leftover of either kind would go unnoticed.
QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot named like a test plus "_data" supplies its
// rows. The tests make their own temporary folders and share no members, so none depends on
// another having run.
class FileSaverTest : public QObject {
  Q_OBJECT

 private slots:
  // The column names and types must match the QFETCH calls in the test of the same name. Results
  // use "/" as separator whatever the sender used, and the rules hold for each segment of the
  // path, not just for the last.
  void sanitizesOfferedNames_data() {
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("safe");
    QTest::newRow("parent steps") << "../../x.txt" << "x.txt";
    QTest::newRow("device name with extension") << "CON.txt" << "_CON.txt";
    QTest::newRow("device name in lower case") << "aux" << "_aux";
    QTest::newRow("COM9 in a folder") << "docs/com9.log" << "docs/_com9.log";
    QTest::newRow("reserved characters") << "a:b?.txt" << "a_b_.txt";
    // Dots and blanks at the end go together, however they are mixed. A name made of dots alone
    // becomes "_", as the next row shows.
    QTest::newRow("trailing dots and blanks") << "name. . " << "name";
    QTest::newRow("three dots") << "..." << "_";
    QTest::newRow("empty") << "" << "file";
    QTest::newRow("only separators") << "/\\//" << "_";
    // A leading separator turns into a segment "_", which makes the result relative: appended to
    // the inbox path, "/etc/passwd" ends up as "_/etc/passwd" below the inbox. Several leading
    // separators give one "_", as in the UNC row.
    QTest::newRow("absolute") << "/x.txt" << "_/x.txt";
    QTest::newRow("absolute into etc") << "/etc/passwd" << "_/etc/passwd";
    QTest::newRow("windows traversal") << "..\\..\\Windows\\win.ini" << "Windows/win.ini";
    QTest::newRow("windows drive") << "C:\\Users\\me\\x.txt" << "C_/Users/me/x.txt";
    QTest::newRow("unc path") << "\\\\server\\share\\f.txt" << "_/server/share/f.txt";
    QTest::newRow("mixed traversal") << "a/../../b/./c.txt" << "a/b/c.txt";
    // The literal is split after \x01 because a hex escape takes in as many hex digits as follow,
    // and the "b" would become part of it. Each of the three control characters turns into one
    // "_".
    QTest::newRow("control characters") << QString::fromUtf8("a\x01" "b\nc\x7f.txt") << "a_b_c_.txt";
    // Direction overrides would make "x<RLO>gnp.exe" show as "xexe.png".
    QTest::newRow("right-to-left override") << QString::fromUtf8("x\u202Egnp.exe") << "x_gnp.exe";
    // Ten controls give ten underscores: each is replaced, neither dropped nor merged with its
    // neighbours. U+202E, the one left out here, has the row above.
    QTest::newRow("every bidi control")
        << QString::fromUtf8("a\u200E\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069b")
        << "a__________b";
    // U+2029 lies just below U+202A, and U+2070 lies above U+2069. A range check that is too wide
    // would change them.
    QTest::newRow("letters next to the bidi range kept") << QString::fromUtf8("\u2029\u2070") << QString::fromUtf8("\u2029\u2070");
    QTest::newRow("sub-folders kept") << "photos/2024/a.jpg" << "photos/2024/a.jpg";
    QTest::newRow("hidden file kept") << ".profile" << ".profile";
    // Names that are safe already come back as they are; each row below is one step
    // away from that.
    QTest::newRow("letters of other scripts kept") << QString::fromUtf8("Фото 2024/写真.jpg")
                                                   << QString::fromUtf8("Фото 2024/写真.jpg");
    // 251 letters and the 4 bytes of ".txt" make exactly 255 bytes, the longest name that stays
    // whole.
    QTest::newRow("255 bytes kept") << QString(251, QLatin1Char('a')) + ".txt" << QString(251, QLatin1Char('a')) + ".txt";
    QTest::newRow("four letters, no device") << "CONS.txt" << "CONS.txt";
    QTest::newRow("COM0 is no device") << "com0" << "com0";
    QTest::newRow("device name among folders") << "a/nul/b" << "a/_nul/b";
    QTest::newRow("device name before two extensions") << "lpt1.tar.gz" << "_lpt1.tar.gz";
    QTest::newRow("folder ending in a dot") << "dir./x" << "dir/x";
    QTest::newRow("folder ending in a blank") << "dir /x" << "dir/x";
    QTest::newRow("double separator") << "a//b" << "a/b";
    QTest::newRow("trailing separator") << "a/" << "a";
  }

  void sanitizesOfferedNames() {
    QFETCH(QString, offered);
    QFETCH(QString, safe);
    QCOMPARE(FileSaver::sanitizeFileName(offered), safe);
  }

  // The second column holds the ending that must survive the cut. In the first row 300 bytes
  // shrink to 255, so 251 letters remain in front of ".txt".
  void cutsLongSegmentsBeforeTheExtension_data() {
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("extension");
    QTest::newRow("300 ASCII bytes") << QString(296, QLatin1Char('a')) + ".txt" << ".txt";
    // Two-byte characters: the cut never splits one.
    QTest::newRow("two-byte characters") << QString(200, QChar(0x00E9)) + ".jpeg" << ".jpeg";
    // Four-byte characters are surrogate pairs in UTF-16.
    QTest::newRow("four-byte characters") << QString::fromUtf8(QByteArray(4 * 80, 'x')).replace(
                                                 QLatin1String("xxxx"), QString::fromUtf8("\xF0\x9F\x98\x80")) +
                                                 ".png"
                                          << ".png";
    QTest::newRow("overlong extension") << QStringLiteral("a.") + QString(300, QLatin1Char('e')) << "";
    // Each segment has its own limit: the folder name is cut, and the short file name behind it
    // stays as it is.
    QTest::newRow("long folder name") << QString(400, QLatin1Char('d')) + "/x.txt" << ".txt";
  }

  void cutsLongSegmentsBeforeTheExtension() {
    QFETCH(QString, offered);
    QFETCH(QString, extension);
    // The lower bound allows for a last character that does not fit. In the four-byte row ".png"
    // leaves 255 - 4 = 251 bytes, room for 62 characters of 4 bytes; the name then has 248 + 4 =
    // 252 bytes, just above the bound of 251. The first segment is the one measured because it is
    // the long one in each row.
    const QString safe = FileSaver::sanitizeFileName(offered);
    for (const QString& segment : safe.split(QLatin1Char('/'))) {
      QVERIFY2(utf8Size(segment) <= FileSaver::maxNameBytes, qPrintable(segment));
      // Whole characters only: the text survives a round trip through UTF-8.
      QCOMPARE(QString::fromUtf8(segment.toUtf8()), segment);
    }
    // Cut no shorter than needed: at most one character less than the limit.
    QVERIFY(utf8Size(safe.split(QLatin1Char('/')).first()) > FileSaver::maxNameBytes - 4);
    QVERIFY(safe.endsWith(extension));
  }

  // The number goes between base and extension and takes the place of a "-digits" ending the base
  // already has. Where the result would pass 255 bytes, the base or the extension is shortened,
  // never the number.
  void numbersFileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("numbered");
    QTest::newRow("plain") << "a.txt" << 2 << "a-2.txt";
    QTest::newRow("existing number replaced") << "report-3.pdf" << 2 << "report-2.pdf";
    QTest::newRow("extension lower-cased") << "Photo.JPG" << 2 << "Photo-2.jpg";
    QTest::newRow("only the last number goes") << "2024-05-01.txt" << 2 << "2024-05-2.txt";
    // The leading dot starts the extension, so the base is empty and the number comes first.
    QTest::newRow("hidden file") << ".profile" << 2 << "-2.profile";
    QTest::newRow("no extension") << "README" << 7 << "README-7";
    QTest::newRow("dash without digits stays") << "a-.txt" << 2 << "a--2.txt";
    // "-10000.txt" takes 10 bytes, which leaves 245 of the 251 letters.
    QTest::newRow("long name keeps its number")
        << QString(251, QLatin1Char('n')) + ".txt" << 10000 << QString(245, QLatin1Char('n')) + "-10000.txt";
    const QString x253(253, QLatin1Char('x'));
    // With its dot the extension has 254 bytes, too many beside "-2" even without a base. So the
    // extension is cut and the base stays: "a-2." is 4 bytes, plus 251 makes 255. With five digits
    // "a-10000." is 8 bytes, plus 247.
    QTest::newRow("extension of 253 bytes is cut") << "a." + x253 << 2 << "a-2." + x253.left(251);
    QTest::newRow("extension of 253 bytes, five digits") << "a." + x253 << 10000 << "a-10000." + x253.left(247);
    // One byte less than above turns the choice round: the extension with its dot has 253 bytes
    // and fits beside "-2" exactly, so it stays whole and the base "a" goes.
    QTest::newRow("extension that fits beside the number")
        << "a." + x253.left(252) << 2 << "-2." + x253.left(252);
    QTest::newRow("extension of 254 bytes without a base") << "." + x253 + "x" << 2 << "-2." + x253.left(252);
    // U+0130 is two bytes, its lower case "i" + U+0307 three; the cut keeps whole characters.
    const QString dottedI = QString(1, QChar(0x69)) + QChar(0x307);
    // 126 characters of 2 bytes grow from 252 to 378 bytes in lower case, so the length has to be
    // measured after the change. "a-2." and 83 pairs take 4 + 249 = 253 bytes; an "i" still fits,
    // but the two bytes of U+0307 after it would make 256.
    QTest::newRow("extension grown by lower case")
        << "a." + QString(126, QChar(0x130)) << 2 << "a-2." + dottedI.repeated(83) + "i";
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // "a-2." and 62 characters take 4 + 248 = 252 bytes, and one more would make 256. The name
    // ends below the limit rather than inside a character.
    QTest::newRow("extension of four-byte characters")
        << "a." + emoji.repeated(64) << 2 << "a-2." + emoji.repeated(62);
  }

  void numbersFileNames() {
    QFETCH(QString, name);
    QFETCH(int, n);
    QFETCH(QString, numbered);
    const QString result = FileSaver::numberedFileName(name, n);
    QCOMPARE(result, numbered);
    QVERIFY2(utf8Size(result) <= FileSaver::maxNameBytes, qPrintable(QString::number(utf8Size(result))));
    QCOMPARE(QString::fromUtf8(result.toUtf8()), result);
  }

  void findsFreeNamesInsideTheFolder() {
    QTemporaryDir dir;
    const QString inbox = dir.path() + "/Inbox";
    QDir().mkpath(inbox);
    writeFile(inbox + "/a.txt", "old");
    writeFile(inbox + "/Photo.JPG", "old");
    QDir().mkpath(inbox + "/folder.txt");

    // The arguments are the offered name, whether overwriting is allowed, the inbox, and the paths
    // already promised to other files.
    QCOMPARE(FileSaver::findAvailableFileName("a.txt", false, inbox, {}), inbox + "/a-2.txt");
    QCOMPARE(FileSaver::findAvailableFileName("a.txt", true, inbox, {}), inbox + "/a.txt");
    // A reserved path is refused even with overwriting on. Otherwise two files of one offer with
    // the same name would be given the same place.
    QCOMPARE(FileSaver::findAvailableFileName("a.txt", true, inbox, {inbox + "/a.txt"}), inbox + "/a-2.txt");
    QCOMPARE(FileSaver::findAvailableFileName("Photo.JPG", false, inbox, {}), inbox + "/Photo-2.jpg");
    // A folder is never a file's place, not even with overwriting on.
    QCOMPARE(FileSaver::findAvailableFileName("folder.txt", true, inbox, {}), inbox + "/folder-2.txt");
    // The offered name is sanitized inside the call, and the folders it needs are created on the
    // way, which the check after it relies on.
    QCOMPARE(FileSaver::findAvailableFileName("../photos\\2024/b.jpg", false, inbox, {}),
             inbox + "/photos/2024/b.jpg");
    QVERIFY(QFileInfo(inbox + "/photos/2024").isDir());
  }

  void neverChoosesOrFollowsLinks() {
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString inbox = dir.path();
    QVERIFY(QFile::link(outside.path(), inbox + "/escape"));
    // The target does not exist. QFileInfo::exists() follows links and reports such a link as
    // missing, so a plain existence check would take the name as free.
    QVERIFY(QFile::link(outside.path() + "/target.txt", inbox + "/link.txt"));

    // A link in the folder part is an error, since no number on the file name could lead around
    // it. A link in the last place is merely an occupied name and gets the next number.
    QVERIFY_THROWS_EXCEPTION(FileSystemError, FileSaver::findAvailableFileName("escape/x.txt", false, inbox, {}));
    QCOMPARE(FileSaver::findAvailableFileName("link.txt", true, inbox, {}), inbox + "/link-2.txt");
    QVERIFY(entriesOf(outside.path()).isEmpty());
  }

  // An offer's names are looked up folder by folder; each answer is the one a lookup of
  // the whole path gives.
  void looksUpManyNamesAsOneByOne() {
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString inbox = dir.path();
    writeFile(inbox + "/a.txt", "a");
    QVERIFY(QDir().mkpath(inbox + "/folder.txt"));
    QVERIFY(QFile::link(inbox + "/a.txt", inbox + "/link.txt"));
    QVERIFY(QDir().mkpath(inbox + "/sub/deeper"));
    writeFile(inbox + "/sub/b.txt", "b");
    writeFile(inbox + "/sub/deeper/c.txt", "c");
    writeFile(outside.path() + "/d.txt", "d");
    QVERIFY(QFile::link(outside.path(), inbox + "/linked"));
    // More folders than handles are kept.
    for (int i = 0; i < 40; ++i) writeFile(inbox + QStringLiteral("/f%1.d").arg(i), "x");
    for (int i = 0; i < 40; ++i) {
      QVERIFY(QDir().mkpath(inbox + QStringLiteral("/many/%1").arg(i)));
      writeFile(inbox + QStringLiteral("/many/%1/e.txt").arg(i), "e");
    }

    // Names are paired with the expected answer. A link as the last part is no regular file, but a
    // linked folder on the way is followed, so "linked/d.txt" is found. "a.txt/x" uses a file as a
    // folder and must give false, not an error. Some names come twice, so that they are also asked
    // after other folders have been looked up.
    const std::vector<std::pair<QString, bool>> names{
        {"a.txt", true},          {"missing.txt", false},      {"folder.txt", false},
        {"link.txt", false},      {"sub/b.txt", true},         {"sub/a.txt", false},
        {"sub/deeper/c.txt", true}, {"sub", false},            {"nowhere/a.txt", false},
        {"nowhere/deeper/a.txt", false}, {"a.txt/x", false},   {"linked/d.txt", true},
        {"b.txt", false},         {"sub/b.txt", true},         {"a.txt", true},
    };
    // One object serves the whole list, so whatever it remembers from one name is in play for the
    // next. The static function, which keeps nothing between names, gives the answer to compare
    // with.
    RegularFileLookup lookup(inbox);
    for (const auto& [name, expected] : names) {
      QCOMPARE(FileSaver::regularFileExists(inbox + "/" + name), expected);
      QVERIFY2(lookup.exists(name) == expected, qPrintable(name));
    }
    // In the second round folder 0 is asked again after 39 others, more than the lookup keeps
    // open, so it has to be found anew. The "f%1.d" entries are files, and asking for a name below
    // one must not disturb the lookups around it.
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 40; ++i) {
        QVERIFY(lookup.exists(QStringLiteral("many/%1/e.txt").arg(i)));
        QVERIFY(!lookup.exists(QStringLiteral("many/%1/f.txt").arg(i)));
        QVERIFY(!lookup.exists(QStringLiteral("f%1.d/e.txt").arg(i)));
      }
    }
    // An inbox that is not there (yet) holds no files.
    RegularFileLookup nowhere(inbox + "/later");
    QVERIFY(!nowhere.exists("a.txt"));
    QVERIFY(!nowhere.exists("sub/b.txt"));
  }

  void givesUpAfterTenThousandNames() {
    QTemporaryDir dir;
    // The plain name is the first attempt and the numbers start at 2, so "x.bin" and "x-2.bin" to
    // "x-10000.bin" are 10000 names in all. Reserving them spares the test from creating that many
    // files.
    QSet<QString> reserved{dir.path() + "/x.bin"};
    for (int n = 2; n <= FileSaver::maxNameAttempts; ++n) {
      reserved.insert(dir.path() + "/" + FileSaver::numberedFileName("x.bin", n));
    }
    try {
      FileSaver::findAvailableFileName("x.bin", false, dir.path(), reserved);
      QFAIL("no error");
    } catch (const FileSystemError& error) {
      QCOMPARE(error.message(), QStringLiteral("Could not find an available file name after 10000 attempts"));
      QCOMPARE(error.path(), dir.path() + "/x.bin");
    }
    // With the last number free again the search succeeds, so the limit itself is still tried.
    reserved.remove(dir.path() + "/x-10000.bin");
    QCOMPARE(FileSaver::findAvailableFileName("x.bin", false, dir.path(), reserved), dir.path() + "/x-10000.bin");
  }

  void temporaryNamesStayWithinTheLimit_data() {
    QTest::addColumn<QString>("finalName");
    QTest::newRow("short") << "a.pdf";
    // The final name fills its 255 bytes already, so the temporary name, which adds dots, session
    // and ending, has to shorten it.
    QTest::newRow("longest allowed") << QString(251, QLatin1Char('z')) + ".pdf";
    QTest::newRow("multi-byte") << QString(120, QChar(0x4E2D)) + ".txt";
  }

  // A temporary name reads ".stem.session.unique.uploading". It lies in the folder of the final
  // file, so that moving it into place is a rename within that folder. The unique part differs
  // between two calls with the same arguments, which keeps repeated uploads of one file apart.
  void temporaryNamesStayWithinTheLimit() {
    QFETCH(QString, finalName);
    const QString session = QString(32, QLatin1Char('5'));
    const QString path = FileSaver::temporaryUploadPath("/inbox/sub/" + finalName, session);
    QCOMPARE(FileSaver::folderOf(path), QStringLiteral("/inbox/sub"));
    const QString name = FileSaver::nameOf(path);
    QVERIFY(utf8Size(name) <= FileSaver::maxNameBytes);
    QVERIFY(name.startsWith(QLatin1Char('.') + FileSaver::temporaryNameStem(finalName) + "." + session + "."));
    QVERIFY(name.endsWith(".uploading"));
    QVERIFY(path != FileSaver::temporaryUploadPath("/inbox/sub/" + finalName, session));
  }

  void movesWithoutReplacingUnlessAllowed() {
    QTemporaryDir dir;
    const QString target = dir.path() + "/a.txt";
    const QString temporary = dir.path() + "/.a.txt.tmp.uploading";
    writeFile(target, "old");
    writeFile(temporary, "new");

    try {
      // The last argument allows replacing. Without it an occupied target is an error, and both
      // files stay as they are.
      InboxFiles::moveIntoPlace(temporary, target, false);
      QFAIL("no error");
    } catch (const TransferError& error) {
      QCOMPARE(error.code(), QStringLiteral("WRITE_FAILED"));
      QCOMPARE(error.message(), "Destination already exists: " + target);
    }
    QCOMPARE(readFile(target), QByteArray("old"));

    // The temporary file is not written again: this move works because the refused one left it in
    // place.
    InboxFiles::moveIntoPlace(temporary, target, true);
    QCOMPARE(readFile(target), QByteArray("new"));
    // One rename: no backup is left beside it.
    QCOMPARE(entriesOf(dir.path()), QStringList{"a.txt"});

    writeFile(temporary, "next");
    InboxFiles::moveIntoPlace(temporary, dir.path() + "/b.txt", false);
    QCOMPARE(readFile(dir.path() + "/b.txt"), QByteArray("next"));
  }

  // Permission to overwrite covers regular files alone. For the link, both it and the file it
  // points to must stay: the move may neither write through it nor replace it.
  void neverReplacesAFolderOrALink() {
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString temporary = dir.path() + "/.x.uploading";
    writeFile(temporary, "new");
    writeFile(outside.path() + "/victim", "keep");
    QDir().mkpath(dir.path() + "/folder");
    QVERIFY(QFile::link(outside.path() + "/victim", dir.path() + "/link"));

    QVERIFY_THROWS_EXCEPTION(TransferError, InboxFiles::moveIntoPlace(temporary, dir.path() + "/folder", true));
    QVERIFY_THROWS_EXCEPTION(TransferError, InboxFiles::moveIntoPlace(temporary, dir.path() + "/link", true));
    QVERIFY(QFileInfo(dir.path() + "/folder").isDir());
    QCOMPARE(readFile(outside.path() + "/victim"), QByteArray("keep"));
    QVERIFY(QFileInfo(dir.path() + "/link").isSymLink());
  }

  void writerCreatesANewFileWithoutExecuteBits() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/.new.uploading";
    // The mode of a new file depends on the process's umask, so it is set for the test and
    // restored afterwards. 022 takes the write bits of group and others from 0666, which leaves
    // 0644.
    const mode_t previous = ::umask(022);
    {
      // The writer is given the disk by name and is declared after it, so it is destroyed first.
      // The other tests keep this order too.
      DiskSync disk;
      UploadFileWriter writer(path, disk, {}, {});
      writer.append("hello");
      QCOMPARE(blockOn(writer.finish()), qint64(5));
    }
    ::umask(previous);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0644);
    QCOMPARE(readFile(path), QByteArray("hello"));

    // Never over an existing entry, and never through a link.
    DiskSync disk;
    // The path still holds the file written above, so creating a second writer on it must fail in
    // the constructor.
    QVERIFY_THROWS_EXCEPTION(FileSystemError, UploadFileWriter(path, disk, {}, {}));
    // The link's target is missing, and an open that follows links would create it. The check
    // below makes sure nothing appeared there.
    QVERIFY(QFile::link(dir.path() + "/elsewhere", dir.path() + "/.link.uploading"));
    QVERIFY_THROWS_EXCEPTION(FileSystemError, UploadFileWriter(dir.path() + "/.link.uploading", disk, {}, {}));
    QVERIFY(!QFileInfo::exists(dir.path() + "/elsewhere"));
  }

  void diskSyncCompletesEverySyncInFlightAndReportsFailures() {
    QTemporaryDir dir;
    DiskSync disk;
    std::vector<int> descriptors;
    for (int i = 0; i < 8; ++i) {
      const QByteArray path = QFile::encodeName(dir.path() + QStringLiteral("/f%1").arg(i));
      const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      QVERIFY(fd >= 0);
      QCOMPARE(::write(fd, "data", 4), ssize_t(4));
      descriptors.push_back(fd);
    }
    // All in flight at once, as with parallel uploads; each completes on its own.
    std::vector<int> results(descriptors.size(), -1);
    std::vector<QCoro::Task<>> running;
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
      // The lambda captures nothing and gets its data as parameters: the lambda object is gone at
      // the end of this statement, whereas parameters live in the coroutine's frame. The results
      // have their full size beforehand, so the references stay valid, and they start at -1, so a
      // sync that never finished cannot pass as success.
      running.push_back([](DiskSync& sync, int fd, int& result) -> QCoro::Task<> {
        result = co_await sync.sync(fd);
      }(disk, descriptors[i], results[i]));
    }
    for (auto& task : running) blockOn(std::move(task));
    QVERIFY(results == std::vector<int>(descriptors.size(), 0));
    // Closed only after each sync has been waited for; a descriptor closed earlier could be reused
    // for another file while its sync is still under way.
    for (const int fd : descriptors) ::close(fd);

    // Failures come back as errno values, with 0 for success; they are not thrown.
    QCOMPARE(blockOn(disk.syncFolder(dir.path())), 0);
    QCOMPARE(blockOn(disk.syncFolder(dir.path() + "/missing")), ENOENT);
    QCOMPARE(blockOn(disk.sync(-1)), EBADF);
  }

  // Folder syncs asked for together share runs: the first starts at once, the others
  // wait for one that starts after they asked. Each caller hears its own run's result.
  void folderSyncsAskedTogetherShareRuns() {
    QTemporaryDir dir;
    DiskSync disk;
    const std::uint64_t before = disk.folderSyncsRun();
    // The missing folder sits among the repeated ones, so a result handed to the wrong caller
    // would show in the comparison below.
    const QStringList folders{dir.path(), dir.path(), dir.path(), dir.path() + "/missing", dir.path(), dir.path()};
    std::vector<int> results(std::size_t(folders.size()), -1);
    std::vector<QCoro::Task<>> running;
    for (qsizetype i = 0; i < folders.size(); ++i) {
      running.push_back([](DiskSync& sync, QString folder, int& result) -> QCoro::Task<> {
        result = co_await sync.syncFolder(folder);
      }(disk, folders[i], results[std::size_t(i)]));
    }
    for (auto& task : running) blockOn(std::move(task));
    QCOMPARE(results, (std::vector<int>{0, 0, 0, ENOENT, 0, 0}));
    // The existing folder: its first run and one shared by the four after it; the
    // missing one: a run of its own.
    QVERIFY2(disk.folderSyncsRun() - before <= 3, qPrintable(QString::number(disk.folderSyncsRun() - before)));
    // After the shared runs are over, a new request must still start one of its own and finish.
    QCOMPARE(blockOn(disk.syncFolder(dir.path())), 0);
  }

  void writerGathersSmallBlocksAndReportsProgress() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/.big.uploading";
    std::vector<qint64> reports;
    QByteArray expected;
    {
      DiskSync disk;
      // The callback writes to a vector declared outside the block, which therefore outlives the
      // writer.
      UploadFileWriter writer(path, disk, {}, [&](qint64 bytes) { reports.push_back(bytes); });
      const QByteArray small(64 * 1024, 's');
      // 40 blocks of 64 KiB are 2.5 MiB, more than one small block could show about gathering. The
      // same bytes go into the expected content, in the same order.
      for (int i = 0; i < 40; ++i) {
        writer.append(small);
        expected += small;
      }
      // Large blocks go straight through, after what was gathered.
      const QByteArray large(3 * 1024 * 1024, 'L');
      writer.append(large);
      expected += large;
      // Past the writeback lag, so written data is waited for on the way, and past two
      // sync windows, so the file is synced while it grows.
      while (expected.size() < std::max(UploadFileWriter::writebackLag + 2 * UploadFileWriter::catchUpWindow,
                                        2 * UploadFileWriter::syncWindow + 1)) {
        writer.append(large);
        expected += large;
      }
      QCOMPARE(blockOn(writer.finish()), qint64(expected.size()));
      // Checked only where the disk can sync in the background; elsewhere the file's content and
      // the reports are still compared.
      if (disk.syncsAsynchronously()) QVERIFY(disk.backgroundSyncsStarted() >= 1);
    }
    QCOMPARE(readFile(path), expected);
    QVERIFY(!reports.empty());
    // Reports are running totals, not the size of each step, so the last one equals the whole
    // file.
    QCOMPARE(reports.back(), qint64(expected.size()));
  }

  // However the body is cut into blocks, the file holds its bytes in order.
  void writerKeepsEveryBlockInOrder_data() {
    QTest::addColumn<QList<int>>("sizes");
    QList<int> tiny;
    // The sizes run from 1 to 61 in a scattered order: 1, 38, 14 and so on. 37 and 61 have no
    // common factor, so each size occurs before the sequence repeats.
    for (int i = 0; i < 30000; ++i) tiny << 1 + (i * 37) % 61;
    QTest::newRow("tiny blocks, joined") << tiny;
    QTest::newRow("socket-sized blocks, held") << QList<int>(40, 64 * 1024);
    // Sizes of 16 KiB and 1 MiB stand beside ones a byte smaller, and small blocks follow large
    // ones, so that gathered bytes must be written before a large block overtakes them.
    QTest::newRow("mixed") << QList<int>{10, 20 * 1024, 3 * 1024 * 1024, 15 * 1024, 1, 16 * 1024, 16 * 1024 - 1,
                                         1024 * 1024 - 1, 7, 1024 * 1024, 900 * 1024, 200 * 1024, 5};
  }

  void writerKeepsEveryBlockInOrder() {
    QFETCH(QList<int>, sizes);
    QTemporaryDir dir;
    const QString path = dir.path() + "/.order.uploading";
    QByteArray expected;
    {
      DiskSync disk;
      UploadFileWriter writer(path, disk, {}, {});
      for (int i = 0; i < sizes.size(); ++i) {
        QByteArray block(sizes[i], Qt::Uninitialized);
        // The pattern starts one letter later in each block: block 0 begins with "a", block 1 with
        // "b". Blocks that are lost or swapped therefore change the content, which equal filling
        // would hide.
        for (int b = 0; b < block.size(); ++b) block[b] = char('a' + (i + b) % 26);
        expected += block;
        writer.append(block);
        // The writer holds blocks without copying: a caller's later change stays out.
        block.fill('#');
      }
      QCOMPARE(blockOn(writer.finish()), qint64(expected.size()));
    }
    QVERIFY(readFile(path) == expected);
  }

  void writerStopsAndDeletesWhenCanceled() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/.cancel.uploading";
    bool canceled = false;
    {
      DiskSync disk;
      // The third argument is asked for cancellation while data is written. It reads a flag
      // declared outside the block, so the flag outlives the writer.
      UploadFileWriter writer(path, disk, [&] { return canceled; }, {});
      writer.append(QByteArray(2 * 1024 * 1024, 'x'));
      canceled = true;
      // The append that meets the set flag throws. The file is looked for after the block has
      // ended, when the writer is destroyed and its cleanup is over.
      QVERIFY_THROWS_EXCEPTION(UploadCanceledError, writer.append(QByteArray(2 * 1024 * 1024, 'y')));
    }
    QVERIFY(!QFileInfo::exists(path));
  }

  // Errors travel as exception_ptr, so one column can hold different types. Each becomes a short
  // code and a message.
  void describesWriteErrors_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    // A TransferError keeps its own code and message; the types further down have their code
    // chosen for them.
    QTest::newRow("transfer error")
        << std::make_exception_ptr(TransferError("SIZE_MISMATCH", "Size mismatch: expected 3, got 4"))
        << "SIZE_MISMATCH" << "Size mismatch: expected 3, got 4";
    QTest::newRow("canceled") << std::make_exception_ptr(UploadCanceledError()) << "SESSION_INVALID"
                              << "Upload canceled";
    // Two errno values count as a full disk: ENOSPC and, in the next row, EDQUOT.
    QTest::newRow("no space")
        << std::make_exception_ptr(FileSystemError::fromErrno("Cannot write to file", "/in/.a", ENOSPC))
        << "DISK_FULL"
        << "FileSystemException: Cannot write to file, path = '/in/.a' (OS Error: No space left on device, errno = 28)";
    QTest::newRow("quota") << std::make_exception_ptr(FileSystemError::fromErrno("Cannot write to file", "/in/.a", EDQUOT))
                           << "DISK_FULL"
                           << "FileSystemException: Cannot write to file, path = '/in/.a' (OS Error: Disk quota "
                              "exceeded, errno = 122)";
    // Linux's 39 and 112 are not about space.
    QTest::newRow("not empty is no full disk")
        << std::make_exception_ptr(FileSystemError::fromErrno("Cannot delete", "/in/d", ENOTEMPTY)) << "WRITE_FAILED"
        << "FileSystemException: Cannot delete, path = '/in/d' (OS Error: Directory not empty, errno = 39)";
    // The errno also selects the name at the front of the message: EACCES gives
    // PathAccessException and ENOENT PathNotFoundException, while the code stays WRITE_FAILED for
    // both.
    QTest::newRow("access")
        << std::make_exception_ptr(FileSystemError::fromErrno("Cannot open file", "/in/x", EACCES)) << "WRITE_FAILED"
        << "PathAccessException: Cannot open file, path = '/in/x' (OS Error: Permission denied, errno = 13)";
    // With no message of its own the error puts the system's part first and the path last, and
    // without a system text just the number is shown.
    QTest::newRow("not found without message")
        << std::make_exception_ptr(FileSystemError("", "/in/x", OsError{ENOENT, ""})) << "WRITE_FAILED"
        << "PathNotFoundException: OS Error: errno = 2, path = '/in/x'";
    QTest::newRow("only a path") << std::make_exception_ptr(FileSystemError("", QStringLiteral("/in/x")))
                                 << "WRITE_FAILED" << "FileSystemException: /in/x";
    // Other standard exceptions pass on their what() text unchanged.
    QTest::newRow("other") << std::make_exception_ptr(std::runtime_error("boom")) << "WRITE_FAILED" << "boom";
  }

  void describesWriteErrors() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, code);
    QFETCH(QString, message);
    const WriteErrorInfo info = FileSaver::describeWriteError(error);
    QCOMPARE(info.code, code);
    QCOMPARE(info.message, message);
  }

  // The sweep gets the final paths and the session, not the temporary paths, so it has to
  // recognise the files by name. Both parts must match: "a.pdf" of another session stays, and so
  // does "c.pdf" of this session, because it is not in the list. The finished "a.pdf" is not a
  // temporary file and stays as well.
  void sweepsOnlyTheSessionsTemporaryFiles() {
    QTemporaryDir dir;
    const QString session = QString(32, QLatin1Char('a'));
    const QString other = QString(32, QLatin1Char('b'));
    QDir().mkpath(dir.path() + "/sub");
    const QString mine = FileSaver::temporaryUploadPath(dir.path() + "/a.pdf", session);
    // Lies in a sub-folder, so the sweep has to look in the folder of each listed file and not
    // just in the top one.
    const QString nested = FileSaver::temporaryUploadPath(dir.path() + "/sub/b.txt", session);
    const QString otherSession = FileSaver::temporaryUploadPath(dir.path() + "/a.pdf", other);
    const QString otherFile = FileSaver::temporaryUploadPath(dir.path() + "/c.pdf", session);
    for (const QString& path : {mine, nested, otherSession, otherFile, dir.path() + "/a.pdf"}) writeFile(path, "x");

    InboxFiles::sweepTemporaryUploads({dir.path() + "/a.pdf", dir.path() + "/sub/b.txt"}, session);
    QVERIFY(!QFileInfo::exists(mine));
    QVERIFY(!QFileInfo::exists(nested));
    QVERIFY(QFileInfo::exists(otherSession));
    QVERIFY(QFileInfo::exists(otherFile));
    QVERIFY(QFileInfo::exists(dir.path() + "/a.pdf"));
  }
};

// Runs the tests with a QCoreApplication, which provides an event loop without needing a display.
// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(FileSaverTest)
#include "tst_file_saver.moc"
