/*
 * Tests the selected-files card at two levels: the pure layout arithmetic that decides how many
 * files fit, and the model over a real notifier and a settings store. The layout tests are table
 * driven, each _data() function supplying the rows for the test of the same name. The model tests
 * build a FilesFixture, add files through the notifier, act on the model and then compare its
 * rows, signals and stored state. Several attach an item model tester, which fails the test when
 * row signals and counts disagree.
 */
#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"
#include "store_fixture.h"
#include "ui/send/selected_files_layout.h"
#include "ui/send/selected_files_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace pelmora;

namespace layout = selected_files_layout;

namespace {

// Name and type are derived from the path alone and nothing is read from disk, so the file need
// not exist. The default of 1024 bytes makes each file count as 1 KB in the summaries.
CrossFile fileAt(const QString& path, qint64 size = 1024) {
  CrossFile file;
  file.name = fileNameOfPath(path);
  file.fileType = fileTypeOf(file.name);
  file.size = size;
  file.path = path;
  return file;
}

// Passes a file through unchanged where addFiles() takes a converter. It doesn't suspend before
// copying, so the reference is still valid when it is read.
QCoro::Task<CrossFile> asIs(const CrossFile& file) { co_return file; }

// The order of the members matters: the model is given references to `files` and `settings`, and
// its callbacks write to `opened` and `picks`, so all of them come before it and outlive it.
struct FilesFixture {
  StoreFixture store;
  std::shared_ptr<PersistenceService> persistence = store.open();
  SettingsService settings{*persistence};
  SelectedFilesNotifier files;
  QStringList opened;
  int picks = 0;
  SelectedFilesModel model{SelectedFilesModelDependencies{
      files, settings,
      [this]() -> QCoro::Task<> {
        // A QCoro task starts running when called, so the count has already risen by the time a
        // test reads it after addFiles().
        ++picks;
        co_return;
      },
      [this](const QString& path) { opened << path; }}};

  void add(const std::vector<CrossFile>& batch) {
    // Blocks until the coroutine has finished, so the files are in the notifier when add()
    // returns.
    QCoro::waitFor(files.addFiles<CrossFile>(batch, asIs));
  }

  void addNumbered(int count) {
    std::vector<CrossFile> batch;
    // Paths run from /tmp/f0.txt upwards; their distinct names keep the notifier from renaming
    // any.
    for (int i = 0; i < count; ++i) batch.push_back(fileAt(QStringLiteral("/tmp/f%1.txt").arg(i)));
    add(batch);
  }
};

}  // namespace

class TestSelectedFilesModel : public QObject {
  Q_OBJECT

 private slots:
  // The summaries are compared as English text, so the locale can't be left to the machine running
  // the test.
  void initTestCase() { setAppLocale(AppLocale::en); }

  // Twelve files in the list: 5, 10, then all 12 rows, the link counting what is left.
  void listPagesShowFiveRowsEach_data() {
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("hidden");
    QTest::newRow("one page") << 1 << 5 << 7;
    QTest::newRow("two pages") << 2 << 10 << 2;
    QTest::newRow("three pages") << 3 << 12 << 0;
  }

  void listPagesShowFiveRowsEach() {
    QFETCH(int, pages);
    QFETCH(int, shown);
    QFETCH(int, hidden);
    // Five rows a page, capped at the number of files: three pages would hold 15, but only 12
    // exist.
    QCOMPARE(layout::shownCount(12, false, pages, 1), shown);
    QCOMPARE(layout::hiddenCount(12, true, false, pages, 400), hidden);
    // With the second argument false nothing is reported as hidden, even where one page would
    // leave 7 files over.
    QCOMPARE(layout::hiddenCount(12, false, false, pages, 400), 0);
  }

  void gridPagesShowTwoRows_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("hidden");
    // Two rows of 4 columns make a page of 8, which leaves 12 - 8 = 4 hidden.
    QTest::newRow("four columns, a page of 8") << 12 << 496.0 << 4 << 8 << 4;
    QTest::newRow("three files, no link") << 3 << 496.0 << 4 << 3 << 0;
    // Two rows of 10 could hold 20, so all seven are shown and none is left for the link.
    QTest::newRow("wide window, seven files") << 7 << 1280.0 << 10 << 7 << 0;
    // The column count doesn't fall below one, so two rows still show 2 of the 5 files.
    QTest::newRow("narrower than a cell") << 5 << 60.0 << 1 << 2 << 3;
    // An infinite width falls back to 4 columns, hence 8 shown; the hidden count is compared for
    // finite widths only.
    QTest::newRow("unbounded") << 9 << std::numeric_limits<double>::infinity() << 4 << 8 << 0;
  }

  void gridPagesShowTwoRows() {
    QFETCH(int, count);
    QFETCH(double, width);
    QFETCH(int, columns);
    QFETCH(int, shown);
    QFETCH(int, hidden);
    QCOMPARE(layout::gridColumns(width), columns);
    QCOMPARE(layout::shownCount(count, true, 1, columns), shown);
    // The footer's width holds the grid's 16 of padding besides its cells.
    if (std::isfinite(width)) QCOMPARE(layout::hiddenCount(count, true, true, 1, width + 16), hidden);
  }

  void stripLeavesRoomForTheBadge_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("width");
    // In these rows a strip reads as slots, files shown, files left to the badge. When there is a
    // slot, the last two add up to the file count.
    QTest::addColumn<layout::Strip>("strip");
    // 5 slots: (192 + 8) / 40.
    QTest::newRow("nine files on five slots") << 9 << 192.0 << layout::Strip{5, 4, 5};
    // An exact fit needs no badge, so the fifth slot holds a file. With nine files that slot goes
    // to the badge instead, leaving 4 shown and 5 counted.
    QTest::newRow("five files on five slots") << 5 << 192.0 << layout::Strip{5, 5, 0};
    // (20 + 8) / 40 rounds down to no slot, so there isn't even a badge to count the three files.
    QTest::newRow("no room") << 3 << 20.0 << layout::Strip{0, 0, 0};
    // (32 + 8) / 40 gives one slot, and the badge takes it: no file is shown and all 3 are
    // counted.
    QTest::newRow("one slot") << 3 << 32.0 << layout::Strip{1, 0, 3};
  }

  void stripLeavesRoomForTheBadge() {
    QFETCH(int, count);
    QFETCH(double, width);
    QFETCH(layout::Strip, strip);
    QCOMPARE(layout::strip(count, width), strip);
  }

  void expandingStartsAtOnePage() {
    FilesFixture fixture;
    fixture.addNumbered(12);
    SelectedFilesModel& model = fixture.model;
    model.setExpanded(true);
    model.showMore();
    QCOMPARE(model.pageCount(), 2);
    model.setExpanded(false);
    model.setExpanded(true);
    // Expanding again starts over at one page; the second page opened before collapsing is
    // forgotten.
    QCOMPARE(model.pageCount(), 1);
    // Fixes the list layout, so that the hidden count is 12 - 5 = 7 whatever the default view is.
    fixture.settings.setUploadGridView(false);
    QCOMPARE(model.hiddenCount(400), 7);
    // 12 files of 1024 bytes make 12 KB. The escapes are the Unicode left-to-right isolate and its
    // closing mark, which keep number and unit in order.
    QCOMPARE(model.summary(), QStringLiteral("12 files • \u206612 KB\u2069"));
  }

  void summaryFollowsTheLanguage() {
    FilesFixture fixture;
    fixture.addNumbered(2);
    // The files stay the same here, but the summary's wording depends on the language, so one
    // filesChanged must tell views to read it again.
    QSignalSpy changed(&fixture.model, &SelectedFilesModel::filesChanged);
    setAppLocale(AppLocale::de);
    QCOMPARE(fixture.model.summary(), QStringLiteral("2 Dateien • \u20662 KB\u2069"));
    QCOMPARE(changed.size(), 1);
    // Beside right-to-left words the size stays "2 KB", not "KB 2".
    setAppLocale(AppLocale::ar);
    QCOMPARE(fixture.model.summary(), QStringLiteral("2 ملف • \u20662 KB\u2069"));
    // The locale is shared by the whole process, so English has to be restored for the tests that
    // follow.
    setAppLocale(AppLocale::en);
    QCOMPARE(fixture.model.summary(), QStringLiteral("2 files • \u20662 KB\u2069"));
  }

  // A row goes by its path, so a stale row index can never take another file out.
  void removesByPathUnderTheTester() {
    FilesFixture fixture;
    QAbstractItemModelTester tester(&fixture.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fixture.add({fileAt(QStringLiteral("/a/x.txt")), fileAt(QStringLiteral("/b/x.txt")),
                 fileAt(QStringLiteral("/a/y.png"))});
    QCOMPARE(fixture.model.rowCount(), 3);
    // Both files are called x.txt, so the second is renamed to x-2.txt; its subtitle still names
    // its folder, b.
    QCOMPARE(fixture.model.index(1).data(SelectedFilesModel::NameRole).toString(), QStringLiteral("x-2.txt"));
    QCOMPARE(fixture.model.index(1).data(SelectedFilesModel::SubtitleRole).toString(), QStringLiteral("\u20661 KB\u2069 • b"));
    QVERIFY(fixture.model.index(2).data(SelectedFilesModel::IsImageRole).toBool());
    QSignalSpy removed(&fixture.model, &QAbstractItemModel::rowsRemoved);
    fixture.model.remove(QStringLiteral("/a/x.txt"));
    // The path is already gone, so this second call must change nothing: one removal signal and
    // two files left.
    fixture.model.remove(QStringLiteral("/a/x.txt"));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(fixture.files.state().size(), std::size_t(2));
    QCOMPARE(fixture.files.state().front().path, QStringLiteral("/b/x.txt"));
    // This file has moved from row 2 to row 1 by now, which makes no difference when removing by
    // path.
    fixture.model.remove(QStringLiteral("/a/y.png"));
    QCOMPARE(fixture.files.state().size(), std::size_t(1));
  }

  void clearEmptiesAndCollapses() {
    FilesFixture fixture;
    QAbstractItemModelTester tester(&fixture.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fixture.addNumbered(3);
    fixture.model.setExpanded(true);
    QSignalSpy removals(&fixture.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(&fixture.model, &QAbstractItemModel::modelReset);
    fixture.model.clear();
    QCOMPARE(fixture.model.rowCount(), 0);
    QVERIFY(!fixture.model.expanded());
    // Three files leave as one block, rows 0 to 2, rather than one by one or through a reset that
    // would make views rebuild.
    QCOMPARE(removals.count(), 1);
    QCOMPARE(removals[0].at(1).toInt(), 0);
    QCOMPARE(removals[0].at(2).toInt(), 2);
    QCOMPARE(resets.count(), 0);
  }

  // More files after a thousand are rows added at the end; the others are not touched.
  void addingToAThousandFilesInsertsOnlyTheNewRows() {
    FilesFixture fixture;
    QAbstractItemModelTester tester(&fixture.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fixture.addNumbered(1000);
    QSignalSpy insertions(&fixture.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(&fixture.model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&fixture.model, &QAbstractItemModel::modelReset);
    // /b/f1.txt shares its name with /tmp/f1.txt but has another path, so it counts as a new file
    // and gets its own row.
    fixture.add({fileAt(QStringLiteral("/b/new.txt"), 2048), fileAt(QStringLiteral("/b/f1.txt"))});
    QCOMPARE(insertions.count(), 1);
    // Both files arrive in one insertion covering rows 1000 and 1001, right after the existing 0
    // to 999.
    QCOMPARE(insertions[0].at(1).toInt(), 1000);
    QCOMPARE(insertions[0].at(2).toInt(), 1001);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(resets.count(), 0);
    // The 1000 first files and f1.txt have 1024 bytes each, and new.txt adds 2048.
    QCOMPARE(fixture.model.totalSize(), 1001 * 1024 + 2048);
    fixture.model.remove(QStringLiteral("/tmp/f500.txt"));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(fixture.model.rowCount(), 1001);
  }

  void opensOnlySelectedFiles() {
    FilesFixture fixture;
    fixture.add({fileAt(QStringLiteral("/a/x.txt"))});
    fixture.model.open(QStringLiteral("/a/x.txt"));
    // This path isn't in the selection, so the open callback must not run for it, whether or not
    // the file exists.
    fixture.model.open(QStringLiteral("/etc/passwd"));
    QCOMPARE(fixture.opened, QStringList{QStringLiteral("/a/x.txt")});
  }

  // Adding from the empty card collapses it first, then opens the dialog.
  void addingFromTheEmptyCardCollapses() {
    FilesFixture fixture;
    fixture.model.setExpanded(true);
    fixture.model.addFiles();
    QVERIFY(!fixture.model.expanded());
    QCOMPARE(fixture.picks, 1);
    // With a file in the selection the card has something to show, so the same call now leaves it
    // expanded while still asking for files.
    fixture.addNumbered(1);
    fixture.model.setExpanded(true);
    fixture.model.addFiles();
    QVERIFY(fixture.model.expanded());
    QCOMPARE(fixture.picks, 2);
  }

  void gridToggleIsStored() {
    FilesFixture fixture;
    QSignalSpy changed(&fixture.model, &SelectedFilesModel::settingsChanged);
    // Compared with the starting value rather than a fixed one, so the test holds whichever view
    // is the default.
    const bool before = fixture.model.gridView();
    fixture.model.toggleGridView();
    QCOMPARE(fixture.model.gridView(), !before);
    // The toggle has to reach the settings service too, not just the model's own answer, and be
    // announced once.
    QCOMPARE(fixture.settings.state().uploadGridView, !before);
    QCOMPARE(changed.size(), 1);
  }
};

// Runs with a core application and no GUI, which is enough for models, settings and coroutines.
QTEST_GUILESS_MAIN(TestSelectedFilesModel)
#include "tst_selected_files_model.moc"
