/*
 * Tests saving received files out of the inbox at two levels. The lower tests call the target
 * resolver and the file copy directly on temporary folders, checking names, replacement, failures
 * and leftovers. The upper ones drive a saver built from the fixture's parts: a file is received,
 * the dialog answers are queued, a save coroutine is run to its end with blockOn, and then disk,
 * history and notices are compared. Answers have to be queued before the save starts, since the
 * dialogs are answered while it runs.
 */
#include "inbox_fixture.h"

#include "transfer/receive/file_system_error.h"
#include "ui/inbox/inbox_saver.h"
#include "ui/inbox/safe_file_copy.h"

#include <QProcess>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

using namespace pelmora;

namespace {

// Creates missing parent folders first, so callers can pass nested paths such as album/a.jpg. A
// failed QVERIFY here records the failure but returns only from this helper, so the calling test
// still runs on. The content reaches the disk when the QFile goes out of scope.
void writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// A small tmpfs of its own, for a disk that fills up or refuses writes; the test runs in
// a mount namespace of its own, so nothing of it is seen outside.
struct SmallDisk {
  QTemporaryDir dir;
  bool mounted = false;

  // Mounting needs privileges the test may lack. In that case mounted stays false, and a test has
  // to check it and skip, because path() would otherwise point into an ordinary temporary folder
  // without the size limit or write protection.
  explicit SmallDisk(const QByteArray& options, unsigned long flags = 0) {
    mounted = ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", flags, options.constData()) == 0;
  }
  // This body runs before the member dir is destroyed, so the mount is gone by the time
  // QTemporaryDir removes its folder. MNT_DETACH lets the unmount succeed even if something still
  // holds a file open there.
  ~SmallDisk() {
    if (mounted) ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
  }
  QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
};

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, where there is one. Every test builds its own folders or fixture, so none depends on
// another having run.
class TestInboxSaver : public QObject {
  Q_OBJECT

 private slots:
  // Rows give the wanted name, the files already there, the overwrite choice and the expected path
  // relative to the folder. Numbering starts at 2 and goes before the extension, which is lowered
  // once a number is added: REPORT.PDF becomes REPORT-2.pdf. Names that try to leave the folder
  // are bent back into it: ../x loses its climb, and the leading slash of /etc/passwd becomes a
  // folder called _.
  void resolvesTargetsInsideTheFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << "report.pdf" << QStringList{} << false << "report.pdf";
    QTest::newRow("taken") << "report.pdf" << QStringList{"report.pdf"} << false << "report-2.pdf";
    QTest::newRow("two taken") << "report.pdf" << QStringList{"report.pdf", "report-2.pdf"} << false
                               << "report-3.pdf";
    QTest::newRow("upper-case extension") << "REPORT.PDF" << QStringList{"REPORT.PDF"} << false << "REPORT-2.pdf";
    QTest::newRow("overwrite") << "report.pdf" << QStringList{"report.pdf"} << true << "report.pdf";
    QTest::newRow("sub-folder") << "album/a.jpg" << QStringList{} << false << "album/a.jpg";
    QTest::newRow("sub-folder overwrite") << "album/a.jpg" << QStringList{"album/a.jpg"} << true << "album/a.jpg";
    QTest::newRow("climbing out") << "../x" << QStringList{} << false << "x";
    QTest::newRow("whole path") << "/etc/passwd" << QStringList{} << true << "_/etc/passwd";
  }

  void resolvesTargetsInsideTheFolder() {
    QFETCH(QString, name);
    QFETCH(QStringList, existing);
    QFETCH(bool, overwrite);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    for (const QString& file : existing) writeFile(folder.filePath(file), "old");
    const QString target = InboxSaver::resolveSaveTarget(name, overwrite, folder.path());
    QCOMPARE(target, folder.filePath(expected));
    // Resolving also has to create the parent folder: in the sub-folder row nothing else makes
    // album, and a later copy into it would fail without it.
    QVERIFY(QFileInfo(QFileInfo(target).absolutePath()).isDir());
  }

  void exhaustedNamesAreAnError() {
    QTemporaryDir folder;
    writeFile(folder.filePath("a.txt"), "");
    // Together with a.txt these 9999 files take all 10000 candidates, a.txt and a-2.txt to
    // a-10000.txt, so the search has to give up rather than run on.
    for (int n = 2; n <= 10000; ++n) writeFile(folder.filePath(QStringLiteral("a-%1.txt").arg(n)), "");
    try {
      InboxSaver::resolveSaveTarget("a.txt", false, folder.path());
      QFAIL("a name was found");
    } catch (const FileSystemError& error) {
      QCOMPARE(error.message(), QStringLiteral("Could not find an available file name after 10000 attempts"));
    }
  }

  void copyReplacesOnlyARegularFile() {
    QTemporaryDir folder;
    const QString source = folder.filePath("source");
    writeFile(source, "new");
    writeFile(folder.filePath("file"), "old");
    QDir().mkdir(folder.filePath("folder"));
    writeFile(folder.filePath("elsewhere"), "kept");
    QVERIFY(QFile::link(folder.filePath("elsewhere"), folder.filePath("link")));

    QCOMPARE(copyFileSafely(source, folder.filePath("file"), true).path, folder.filePath("file"));
    QCOMPARE(InboxFixture::read(folder.filePath("file")), QByteArray("new"));
    // The replaced file must not come out executable, whatever way the copy creates it.
    QCOMPARE(QFileInfo(folder.filePath("file")).permissions() & QFile::ExeUser, QFile::Permissions());

    // Even with overwrite allowed, a folder or a symbolic link in the target's place is refused.
    // Following the link would have overwritten elsewhere, which is why its content is checked
    // below.
    for (const QString& name : {QStringLiteral("folder"), QStringLiteral("link")}) {
      QVERIFY_THROWS_EXCEPTION(FileSystemError, copyFileSafely(source, folder.filePath(name), true));
    }
    QVERIFY(QFileInfo(folder.filePath("folder")).isDir());
    QVERIFY(QFileInfo(folder.filePath("link")).isSymLink());
    QCOMPARE(InboxFixture::read(folder.filePath("elsewhere")), QByteArray("kept"));
    // The exact listing also proves that neither the successful copy nor the two refused ones left
    // a temporary file behind.
    QCOMPARE(InboxFixture::filesBelow(folder.path()), (QStringList{"elsewhere", "file", "link", "source"}));
  }

  // Another program reading the target while it is replaced, again and again, finds the
  // old file or the new one, whole: never a missing, empty or partial file.
  void aReaderSeesTheOldFileOrTheNewOneWhole() {
    QTemporaryDir folder;
    // The two contents differ in letter and in length, 3145728 against 3145735 bytes, so a mixed
    // or cut-off read equals neither. Their size makes each copy last long enough for reads to
    // fall in the middle of it.
    const QByteArray before(3 << 20, 'o');
    const QByteArray after((3 << 20) + 7, 'n');
    writeFile(folder.filePath("old"), before);
    writeFile(folder.filePath("new"), after);
    const QString target = folder.filePath("target");
    writeFile(target, before);
    const QString stop = folder.filePath("stop");
    // Reads until the stop file shows, then prints how often it read and how often the
    // target was neither file.
    const char* reader =
        "import os, sys\n"
        "target, stop, a, b = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])\n"
        "old, new = b\"o\" * a, b\"n\" * b\n"
        "reads = bad = 0\n"
        "while True:\n"
        "    try:\n"
        "        with open(target, \"rb\") as f: data = f.read()\n"
        "    except FileNotFoundError:\n"
        "        data = None\n"
        "    reads += 1\n"
        "    bad += data != old and data != new\n"
        "    if reads == 1: print(\"ready\", flush=True)\n"
        "    if os.path.exists(stop): break\n"
        "print(reads, bad, flush=True)\n";
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(reader), target, stop,
                                                       QString::number(before.size()), QString::number(after.size())});
    QVERIFY(process.waitForStarted());
    // The reader prints ready only after its first full read, so waiting for it makes sure the
    // replacements below happen while it is already looping. Reading that line here also leaves
    // just the two counts for the end.
    QVERIFY(process.waitForReadyRead(30000));
    QCOMPARE(process.readLine().trimmed(), QByteArray("ready"));
    // Even rounds write the new file and odd ones the old, so round 39, the last, leaves the old
    // content that the final comparison expects.
    for (int round = 0; round < 40; ++round) {
      copyFileSafely(folder.filePath(round % 2 ? "old" : "new"), target, true);
    }
    writeFile(stop, "");
    QVERIFY(process.waitForFinished(30000));
    const QList<QByteArray> counts = process.readAll().trimmed().split(' ');
    QCOMPARE(counts.size(), 2);
    // More than one read shows the reader kept going after its first look; with a single read,
    // zero bad results would prove nothing about the replacements.
    QVERIFY(counts[0].toInt() > 1);
    QCOMPARE(counts[1].toInt(), 0);
    QCOMPARE(InboxFixture::read(target), before);
  }

  // A resolved name is not reserved, so it can be taken before the copy starts. Without overwrite
  // the copy then picks the next free name by itself, and callers have to use the path it returns,
  // here a-2.txt, instead of the one they asked for.
  void aNameTakenMeanwhileMovesTheCopyOn() {
    QTemporaryDir folder;
    const QString source = folder.filePath("source");
    writeFile(source, "mine");
    const QString target = InboxSaver::resolveSaveTarget("a.txt", false, folder.path());
    writeFile(target, "theirs");  // someone else took the name after it was chosen
    QCOMPARE(copyFileSafely(source, target, false).path, folder.filePath("a-2.txt"));
    QCOMPARE(InboxFixture::read(target), QByteArray("theirs"));
    QCOMPARE(InboxFixture::read(folder.filePath("a-2.txt")), QByteArray("mine"));
  }

  // Source and target have different paths but lead to the same file, as alias is a symbolic link
  // to a.txt. The result reports this through sameFile, which lets a caller tell it from a real
  // copy before it deletes the source.
  void copyOntoItselfCopiesNothing() {
    QTemporaryDir folder;
    writeFile(folder.filePath("a.txt"), "same");
    QVERIFY(QFile::link(folder.filePath("a.txt"), folder.filePath("alias")));
    const SafeCopyResult result = copyFileSafely(folder.filePath("alias"), folder.filePath("a.txt"), true);
    QVERIFY(result.sameFile);
    QCOMPARE(InboxFixture::read(folder.filePath("a.txt")), QByteArray("same"));
  }

  // The error has to carry both a kind that code can test and the system's own wording for the
  // user. The listing shows that the failed copy added no file next to the target.
  void aMissingSourceLeavesNothingBehind() {
    QTemporaryDir folder;
    writeFile(folder.filePath("target"), "old");
    try {
      copyFileSafely(folder.filePath("gone"), folder.filePath("target"), true);
      QFAIL("copied a missing file");
    } catch (const FileSystemError& error) {
      QCOMPARE(error.kind(), FileSystemError::Kind::pathNotFound);
      QVERIFY(error.text().contains("No such file or directory"));
    }
    QCOMPARE(InboxFixture::filesBelow(folder.path()), QStringList{"target"});
  }

  void aFullDiskKeepsTheOldTarget() {
    SmallDisk disk("size=64k");
    if (!disk.mounted) QSKIP("no tmpfs can be mounted here");
    QTemporaryDir folder;
    const QString source = folder.filePath("big");
    // 256 KiB cannot fit on the 64 KiB disk, so the write fails partway. The source sits in a
    // separate folder to keep it from using up that space. Afterwards the old target must be whole
    // and the partial copy gone.
    writeFile(source, QByteArray(256 * 1024, 'x'));
    writeFile(disk.path("target"), "old");
    try {
      copyFileSafely(source, disk.path("target"), true);
      QFAIL("a full disk took the copy");
    } catch (const FileSystemError& error) {
      QVERIFY2(error.text().contains("No space left on device"), qPrintable(error.text()));
    }
    QCOMPARE(InboxFixture::read(disk.path("target")), QByteArray("old"));
    QCOMPARE(InboxFixture::filesBelow(disk.dir.path()), QStringList{"target"});
  }

  void aReadOnlyFolderIsAnError() {
    // The disk is read-only from the moment it is mounted, so nothing can be prepared on it and
    // the source has to come from another folder.
    SmallDisk disk("size=64k", MS_RDONLY);
    if (!disk.mounted) QSKIP("no tmpfs can be mounted here");
    QTemporaryDir folder;
    writeFile(folder.filePath("a.txt"), "content");
    QVERIFY_THROWS_EXCEPTION(FileSystemError, copyFileSafely(folder.filePath("a.txt"), disk.path("a.txt"), false));
    QCOMPARE(InboxFixture::filesBelow(disk.dir.path()), QStringList{});
  }

  void savingOneEntryCopiesItAndWithDeleteSavedRemovesIt() {
    InboxFixture f;
    f.settings().setDeleteSaved(true);
    InboxSaver saver(f.saverParts());
    const QString id = f.receive("album/a.jpg", "photo");
    // For saveEntry the queued location is the full path of the file to write, while saveSelected
    // takes a folder. The dialog is offered a.jpg alone, without the album folder the file was
    // received under.
    f.dialogs.locations = {f.outside("b.jpg")};
    blockOn(saver.saveEntry(id));
    QCOMPARE(f.dialogs.suggestedNames, QStringList{"a.jpg"});
    QCOMPARE(InboxFixture::read(f.outside("b.jpg")), QByteArray("photo"));
    QVERIFY(f.history().state().empty());
    QVERIFY(!QFile::exists(QDir(f.inbox()).filePath("album/a.jpg")));
    QCOMPARE(f.notices.size(), 1u);
    QCOMPARE(f.notices[0].notice.text.key, QStringLiteral("savedTo"));
    // The notice shows just the folder's own name, while openFolder carries its full path for
    // opening it.
    QCOMPARE(f.notices[0].notice.text.params.at("path"), QStringLiteral("outside"));
    QCOMPARE(f.notices[0].openFolder, std::optional(f.outside()));
  }

  void cancellingTheSaveDialogChangesNothing() {
    InboxFixture f;
    f.settings().setDeleteSaved(true);
    InboxSaver saver(f.saverParts());
    const QString id = f.receive("a.txt");
    // No location was queued, which stands for a dialog closed without a choice. Delete-saved is
    // on, so this also shows that a canceled save does not remove the entry.
    blockOn(saver.saveEntry(id));
    QCOMPARE(f.history().state().size(), 1u);
    QVERIFY(f.notices.empty());
    QCOMPARE(InboxFixture::filesBelow(f.outside()), QStringList{});
  }

  // The answer has three states: empty cancels the whole save, true overwrites, false keeps both
  // files. With false, report.pdf stays old and the received one lands in report-2.pdf. The
  // expected files are in sorted order, where the hyphen comes before the dot.
  void answersToTheCollisionQuestion_data() {
    QTest::addColumn<std::optional<bool>>("answer");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("reportContent");
    QTest::addColumn<bool>("finished");
    QTest::newRow("cancel") << std::optional<bool>() << QStringList{"report.pdf"} << QByteArray("old") << false;
    QTest::newRow("overwrite") << std::optional(true) << QStringList{"album/a.jpg", "report.pdf"} << QByteArray("new")
                               << true;
    QTest::newRow("keep") << std::optional(false) << QStringList{"album/a.jpg", "report-2.pdf", "report.pdf"}
                          << QByteArray("old") << true;
  }

  void answersToTheCollisionQuestion() {
    QFETCH(std::optional<bool>, answer);
    QFETCH(QStringList, files);
    QFETCH(QByteArray, reportContent);
    QFETCH(bool, finished);
    InboxFixture f;
    InboxSaver saver(f.saverParts());
    const QString report = f.receive("report.pdf", "new");
    const QString photo = f.receive("album/a.jpg", "photo");
    writeFile(f.outside("report.pdf"), "old");
    f.dialogs.locations = {f.outside()};
    f.dialogs.overwriteAnswers = {answer};
    const auto outcome = blockOn(saver.saveSelected({report, photo}));
    // One question covers the whole selection and lists just the names that collide, so
    // album/a.jpg is not in it. It has to come before the first copy, since canceling leaves even
    // the photo unsaved.
    QCOMPARE(f.dialogs.overwriteQuestions, QList<QStringList>{QStringList{"report.pdf"}});
    QCOMPARE(outcome == InboxSaver::SelectionOutcome::finished, finished);
    QCOMPARE(InboxFixture::filesBelow(f.outside()), files);
    QCOMPARE(InboxFixture::read(f.outside("report.pdf")), reportContent);
    QCOMPARE(f.history().state().size(), 2u);
    if (finished) {
      QCOMPARE(f.notices.size(), 1u);
      QCOMPARE(f.notices[0].notice.text.key, QStringLiteral("savedToCount"));
      QCOMPARE(f.notices[0].notice.text.params.at("n"), QStringLiteral("2"));
    } else {
      QVERIFY(f.notices.empty());
    }
  }

  // The colon in a:b.jpg is written as an underscore, so the collision has to be looked for, and
  // shown, under album/a_b.jpg. Comparing the received name would miss the existing file. With no
  // answer queued the question counts as canceled.
  void theQuestionNamesWhatWouldBeWritten() {
    InboxFixture f;
    InboxSaver saver(f.saverParts());
    const QString id = f.receive("album/a:b.jpg", "photo");
    writeFile(f.outside("album/a_b.jpg"), "old");
    f.dialogs.locations = {f.outside()};
    QCOMPARE(blockOn(saver.saveSelected({id})), InboxSaver::SelectionOutcome::canceled);
    QCOMPARE(f.dialogs.overwriteQuestions, QList<QStringList>{QStringList{"album/a_b.jpg"}});
  }

  // One failing file does not stop the others: a and c are copied and removed, while b keeps its
  // entry although its file is gone. The outcome is still finished, and a single error notice
  // naming b.txt takes the place of the success notice.
  void partialFailureRemovesOnlyTheCopied() {
    InboxFixture f;
    f.settings().setDeleteSaved(true);
    InboxSaver saver(f.saverParts());
    const QString a = f.receive("a.txt", "a");
    const QString b = f.receive("b.txt", "b");
    const QString c = f.receive("c.txt", "c");
    QVERIFY(QFile::remove(QDir(f.inbox()).filePath("b.txt")));  // gone behind the program's back
    f.dialogs.locations = {f.outside()};
    QCOMPARE(blockOn(saver.saveSelected({a, b, c})), InboxSaver::SelectionOutcome::finished);
    QCOMPARE(InboxFixture::filesBelow(f.outside()), (QStringList{"a.txt", "c.txt"}));
    QCOMPARE(f.history().state().size(), 1u);
    QCOMPARE(f.history().state()[0].id, b);
    QCOMPARE(InboxFixture::filesBelow(f.inbox()), QStringList{});
    QCOMPARE(f.noticeKinds(), QList<UserNotice::Kind>{UserNotice::Kind::error});
    QVERIFY(f.notices[0].notice.text.plain.contains("b.txt"));
  }

  // Here the chosen place is the inbox itself, so the saved file and the received file are one.
  // Deleting after saving would destroy the only copy, so file and entry must both stay even with
  // delete-saved on and overwrite confirmed. The second half repeats this through saveEntry.
  void savingOntoItselfKeepsFileAndEntry() {
    InboxFixture f;
    f.settings().setDeleteSaved(true);
    InboxSaver saver(f.saverParts());
    const QString id = f.receive("a.txt", "same");
    f.dialogs.locations = {f.inbox()};
    f.dialogs.overwriteAnswers = {true};
    QCOMPARE(blockOn(saver.saveSelected({id})), InboxSaver::SelectionOutcome::finished);
    QCOMPARE(f.history().state().size(), 1u);
    QCOMPARE(InboxFixture::read(QDir(f.inbox()).filePath("a.txt")), QByteArray("same"));
    QCOMPARE(InboxFixture::filesBelow(f.inbox()), QStringList{"a.txt"});

    f.dialogs.locations = {QDir(f.inbox()).filePath("a.txt")};
    blockOn(saver.saveEntry(id));
    QCOMPARE(f.history().state().size(), 1u);
    QCOMPARE(InboxFixture::read(QDir(f.inbox()).filePath("a.txt")), QByteArray("same"));
  }

  void anEntryGoneBeforeItsTurnIsSkipped() {
    InboxFixture f;
    InboxSaver saver(f.saverParts());
    const QString id = f.receive("a.txt");
    // A location is queued although no dialog should open: if one did, the save could go ahead and
    // show up in the checks below.
    f.dialogs.locations = {f.outside("a.txt")};
    f.history().removeEntry(id);
    blockOn(saver.saveEntry(id));
    QVERIFY(f.dialogs.suggestedNames.isEmpty());
    // A selection with no entries left counts as finished, not canceled, and does not ask for a
    // folder.
    QCOMPARE(blockOn(saver.saveSelected({id})), InboxSaver::SelectionOutcome::finished);
    QCOMPARE(f.dialogs.folderQuestions, 0);
    QCOMPARE(InboxFixture::filesBelow(f.outside()), QStringList{});
  }

  void anUnwritableFolderKeepsEntryAndFile() {
    InboxFixture f;
    f.settings().setDeleteSaved(true);
    InboxSaver saver(f.saverParts());
    const QString id = f.receive("a.txt");
    // A plain file in the folder's place makes the save fail for every user, whereas removed write
    // permission would not stop root. The entry and its file have to survive, because nothing was
    // copied.
    writeFile(f.outside("blocker"), "a file where a folder should be");
    f.dialogs.locations = {f.outside("blocker")};
    QCOMPARE(blockOn(saver.saveSelected({id})), InboxSaver::SelectionOutcome::finished);
    QCOMPARE(f.history().state().size(), 1u);
    QCOMPARE(InboxFixture::filesBelow(f.inbox()), QStringList{"a.txt"});
    QCOMPARE(f.noticeKinds(), QList<UserNotice::Kind>{UserNotice::Kind::error});
    QCOMPARE(InboxFixture::filesBelow(f.outside()), QStringList{"blocker"});
  }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestInboxSaver)
#include "tst_inbox_saver.moc"
