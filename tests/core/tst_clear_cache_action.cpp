/*
 * Runs ClearCacheAction over temporary folders and judges it by the files that remain and the
 * records it logs. Whether it acts as on a phone is passed to the constructor, so both behaviours
 * can be tested in one desktop build. Its work is a coroutine, which blockOn runs to the end
 * before anything is checked.
 */
#include "core/clear_cache_action.h"
#include "store_fixture.h"

#include <QTest>

using namespace pelmora;

namespace {

// Creates an empty file; a failed QVERIFY leaves only this helper, not the calling test.
void touch(const QString& path) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
}

}  // namespace

class TestClearCacheAction : public QObject {
  Q_OBJECT

 private slots:
  void desktopCompletesAtOnceAndTouchesNothing() {
    QTemporaryDir folder;
    touch(folder.filePath(QStringLiteral("picked.jpg")));
    LogCapture capture;
    ClearCacheAction action(false, folder.path());
    blockOn(action.reduce());
    QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("picked.jpg"))));
    QVERIFY(capture.records.empty());
    QVERIFY(!isMobilePlatform());
  }

  void phoneBuildDeletesFilesButKeepsSubfolders() {
    QTemporaryDir folder;
    touch(folder.filePath(QStringLiteral("picked.jpg")));
    touch(folder.filePath(QStringLiteral(".hidden")));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    touch(folder.filePath(QStringLiteral("sub/kept.txt")));
    ClearCacheAction action(true, folder.path());
    blockOn(action.reduce());
    // The Hidden filter is needed here: without it a leftover .hidden would not be listed and the
    // test would still pass.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("sub")});
    QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("sub/kept.txt"))));
  }

  void missingFolderIsLoggedNotThrown() {
    LogCapture capture;
    ClearCacheAction action(true, QStringLiteral("/nonexistent/pelmora-test"));
    // An exception leaving the action would end the test here, before the log is looked at.
    blockOn(action.reduce());
    QVERIFY(capture.hasWarning(QStringLiteral("ClearCacheAction"), QStringLiteral("Failed to clear cache: ")));
  }
};

QTEST_GUILESS_MAIN(TestClearCacheAction)
#include "tst_clear_cache_action.moc"
