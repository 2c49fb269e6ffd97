/*
 * Drives the home page's model without a window and checks what it publishes. A test builds its
 * own HomeFixture, puts state into the fixture's history, settings or server or calls the model
 * directly, and then reads the model's properties, its change signals and the fixture's records of
 * scans, restarts and dropped files. Some effects must show at once and others only after the
 * event loop has run, so plain comparisons and the waiting QTRY_ ones are not interchangeable
 * here. The drop tests also call the rule and the folder walk behind a drop by themselves, on real
 * files in temporary directories.
 */
#include "home_fixture.h"

#include "l10n/locale_settings.h"
#include "ui/common/glyph.h"
#include "ui/common/view_helpers.h"
#include "core/container/block_on.h"
#include "ui/home/drop_rules.h"
#include "ui/home/dropped_files.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace pelmora;

class TestHomePageModel : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function and each data row. One test switches to German, while others
  // compare labels with English literals.
  void init() { setAppLocale(AppLocale::en); }

  void startsOnSendAndPublishesTheTab() {
    test::HomeFixture home;
    QCOMPARE(home.model.tab(), HomeTab::send);
    // The tab is also published as an observable state, which has to agree with tab() from the
    // start and after a selection.
    QCOMPARE(home.model.homeTab().state(), HomeTab::send);
    home.model.selectTab(indexOf(HomeTab::devices));
    QCOMPARE(home.model.homeTab().state(), HomeTab::devices);
    QCOMPARE(homeTabName(HomeTab::devices), QStringLiteral("HomeTab.devices"));
  }

  void badgeCountsUnreadEntries_data() {
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("badge");
    // No unread entries give an empty text rather than "0". 99 is the last count written out, and
    // from 100 on the text stays at "99+".
    QTest::newRow("0") << 0 << QString();
    QTest::newRow("99") << 99 << QStringLiteral("99");
    QTest::newRow("100") << 100 << QStringLiteral("99+");
    QTest::newRow("150") << 150 << QStringLiteral("99+");
  }

  void badgeCountsUnreadEntries() {
    QFETCH(int, unread);
    QFETCH(QString, badge);
    test::HomeFixture home;
    QSignalSpy changed(&home.model, &HomePageModel::unreadCountChanged);
    home.history.setState(test::historyWithUnread(unread, 3));
    // Compared without waiting: the first change after a quiet time reaches the model at once.
    QCOMPARE(home.model.unreadCount(), unread);
    QCOMPARE(ViewHelpers::unreadBadgeText(home.model.unreadCount()), badge);
    // The count starts at 0, so setting a history without unread entries changes nothing and must
    // not signal.
    QCOMPARE(changed.size(), unread == 0 ? 0 : 1);
  }

  // A burst of arrivals moves the badge in steps, not once a file, and it ends on the
  // history's own count.
  void badgeTakesABurstOfArrivalsInSteps() {
    test::HomeFixture home;
    QSignalSpy changed(&home.model, &HomePageModel::unreadCountChanged);
    // The loop never returns to the event loop, so all fifty states arrive within one turn.
    for (int arrived = 1; arrived <= 50; ++arrived) {
      HistoryList next = home.history.state();
      next.prepend(HistoryEntry{.id = QStringLiteral("new%1").arg(arrived), .fileName = QStringLiteral("n%1.txt").arg(arrived),
                                .fileType = FileType::text, .fileSize = 1, .timestamp = {},
                                .fingerprint = std::nullopt, .alias = std::nullopt, .unread = true});
      home.history.setState(next);
    }
    // Only the first arrival has got through: the history holds 50 unread entries by now, but the
    // model still says 1.
    QCOMPARE(home.model.unreadCount(), 1);
    // Waiting runs the event loop, which lets the held-back count catch up with the last state.
    QTRY_COMPARE(home.model.unreadCount(), 50);
    // One signal is spent on the step from 0 to 1, which leaves at most two for the way from 1 to
    // 50.
    QVERIFY2(changed.size() <= 3, qPrintable(QString::number(changed.size())));
  }

  // The rail's and the drawer's destinations name each tab in the language in use, carry
  // the inbox's unread count and open the second group at settings; the bottom bar has
  // the first three. A change of count touches the inbox's row alone.
  void destinationsFollowTheLanguageAndTheUnreadCount() {
    test::HomeFixture home;
    home.history.setState(test::historyWithUnread(4));
    HomeDestinationList& rail = *home.model.navigationDestinations();
    // Stays attached for the whole test, so an inconsistent signal or index during the later
    // changes of count and language also fails it.
    QAbstractItemModelTester tester(&rail, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Collects one role over the rows from top to bottom, so that a comparison covers order and
    // row count as well as the values.
    const auto column = [](const HomeDestinationList& list, int role) {
      QVariantList values;
      for (int row = 0; row < list.rowCount(); ++row) values << list.index(row).data(role);
      return values;
    };
    // The values are tab indices in the order inbox, send, devices, settings, about, the same
    // numbers that selectTab takes.
    QCOMPARE(column(rail, HomeDestinationList::TabRole), (QVariantList{0, 1, 2, 3, 4}));
    QCOMPARE(column(rail, HomeDestinationList::LabelRole),
             (QVariantList{QStringLiteral("Inbox"), QStringLiteral("Send"), QStringLiteral("Devices"),
                           QStringLiteral("Settings"), QStringLiteral("About")}));
    QCOMPARE(column(rail, HomeDestinationList::GlyphRole),
             (QVariantList{Glyph::inbox(), Glyph::send(), Glyph::devices(), Glyph::settings(), Glyph::about()}));
    QCOMPARE(column(rail, HomeDestinationList::BadgeRole), (QVariantList{4, 0, 0, 0, 0}));
    QCOMPARE(column(rail, HomeDestinationList::DividerBeforeRole), (QVariantList{false, false, false, true, false}));
    const HomeDestinationList& bar = *home.model.bottomBarDestinations();
    QCOMPARE(column(bar, HomeDestinationList::TabRole), (QVariantList{0, 1, 2}));
    QCOMPARE(column(bar, HomeDestinationList::BadgeRole), (QVariantList{4, 0, 0}));

    QSignalSpy changed(&rail, &QAbstractItemModel::dataChanged);
    home.history.setState(test::historyWithUnread(0));
    // The count went from 0 to 4 just before, so this second change may be held back until the
    // event loop runs.
    QTRY_COMPARE(changed.size(), 1);
    // The signal's first two arguments are the top left and bottom right index. Both being row 0
    // means that the other rows are not refreshed.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 0);
    QCOMPARE(column(rail, HomeDestinationList::BadgeRole).first(), QVariant(0));

    QSignalSpy title(&home.model, &HomePageModel::tabLabelChanged);
    setAppLocale(AppLocale::de);
    QCOMPARE(column(rail, HomeDestinationList::LabelRole).first(), QVariant(currentTranslations().inbox()));
    // Keeps the label comparison above meaningful: if the German word were the English one, a
    // label that was never updated would pass too.
    QVERIFY(currentTranslations().inbox() != QStringLiteral("Inbox"));
    QCOMPARE(column(bar, HomeDestinationList::LabelRole).last(), QVariant(currentTranslations().devicesTitle()));
    // The tab is still send here, so this one signal comes from the change of language alone.
    // Selecting another tab below brings the second.
    QCOMPARE(title.size(), 1);
    QCOMPARE(home.model.tabLabel(), currentTranslations().send());
    home.model.selectTab(indexOf(HomeTab::about));
    QCOMPARE(title.size(), 2);
    QCOMPARE(home.model.tabLabel(), currentTranslations().about());
  }

  // No indication before start-up is done; afterwards it follows the server.
  void serverErrorOnlyAfterStartupWhileNoServerRuns() {
    test::HomeFixture home;
    QSignalSpy changed(&home.model, &HomePageModel::serverErrorChanged);
    QVERIFY(!home.model.serverError());
    home.model.setStartupDone();
    QVERIFY(home.model.serverError());
    home.server.setState(test::runningServer());
    QVERIFY(!home.model.serverError());
    home.server.setState(std::nullopt);
    QVERIFY(home.model.serverError());
    // One signal for each turn: on when start-up is done without a server, off when one runs, on
    // again when it is gone.
    QCOMPARE(changed.size(), 3);
  }

  void switchingToSendStartsOneQuickScan() {
    test::HomeFixture home;
    // Send is the tab from the start, so this selects what is already selected and must not scan.
    home.model.selectTab(indexOf(HomeTab::send));
    QCOMPARE(home.quickScans, 0);
    home.model.selectTab(indexOf(HomeTab::inbox));
    home.model.selectTab(indexOf(HomeTab::send));
    QCOMPARE(home.quickScans, 1);
    // Selecting the current tab again is no switch either, so the count stays at 1.
    home.model.selectTab(indexOf(HomeTab::send));
    QCOMPARE(home.quickScans, 1);
  }

  void ignoresTabIndicesOutsideTheTabs_data() {
    QTest::addColumn<int>("index");
    // Valid indices run from 0 to 4, so -1 and 5 are the nearest values outside on either side.
    QTest::newRow("-1") << -1;
    QTest::newRow("5") << 5;
    QTest::newRow("99") << 99;
  }

  void ignoresTabIndicesOutsideTheTabs() {
    QFETCH(int, index);
    test::HomeFixture home;
    // Devices is neither the starting tab nor the first or last one, so falling back to the start
    // or clamping the index would show up below.
    home.model.selectTab(indexOf(HomeTab::devices));
    QSignalSpy changed(&home.model, &HomePageModel::tabChanged);
    home.model.selectTab(index);
    QCOMPARE(home.model.tab(), HomeTab::devices);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(home.quickScans, 0);
  }

  // In the inbox, glyph and tool tip name the view that a press leads to, not the one in use: in
  // grid view the button offers the list. While entries are being selected the inbox has no
  // button.
  void floatingButtonOfEachTab_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("gridView");
    QTest::addColumn<bool>("selecting");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("send") << 1 << true << false << int(HomePageModel::UploadOptionsFab) << Glyph::settings()
                          << QStringLiteral("Quick Options");
    QTest::newRow("inbox grid") << 0 << true << false << int(HomePageModel::ViewToggleFab) << Glyph::listView()
                                << QStringLiteral("List view");
    QTest::newRow("inbox list") << 0 << false << false << int(HomePageModel::ViewToggleFab) << Glyph::gridView()
                                << QStringLiteral("Grid view");
    QTest::newRow("inbox selecting") << 0 << true << true << int(HomePageModel::NoFab) << QString() << QString();
    QTest::newRow("devices") << 2 << true << false << int(HomePageModel::AddDeviceFab) << Glyph::add()
                             << QStringLiteral("Add device");
    QTest::newRow("settings") << 3 << true << false << int(HomePageModel::NoFab) << QString() << QString();
    QTest::newRow("about") << 4 << true << false << int(HomePageModel::NoFab) << QString() << QString();
  }

  void floatingButtonOfEachTab() {
    QFETCH(int, tab);
    QFETCH(bool, gridView);
    QFETCH(bool, selecting);
    QFETCH(int, kind);
    QFETCH(QString, glyph);
    QFETCH(QString, toolTip);
    test::HomeFixture home;
    SettingsState settings;
    settings.gridView = gridView;
    // The view is read from the settings state, whereas the selection mode is told to the model
    // directly.
    home.settings.setState(settings);
    home.model.setInboxSelectionMode(selecting);
    home.model.selectTab(tab);
    QCOMPARE(int(home.model.fabKind()), kind);
    QCOMPARE(home.model.fabVisible(), kind != HomePageModel::NoFab);
    QCOMPARE(home.model.fabGlyph(), glyph);
    QCOMPARE(home.model.fabToolTip(), toolTip);
    // The list glyph turns round in right-to-left layouts.
    QCOMPARE(home.model.fabMirrored(), kind == HomePageModel::ViewToggleFab && gridView);
  }

  void inboxButtonTogglesTheStoredView() {
    test::HomeFixture home;
    home.model.selectTab(indexOf(HomeTab::inbox));
    // The test relies on grid view being the default. If that changed, the press below would go
    // the other way.
    QVERIFY(home.settings.state().gridView);
    home.model.pressFab();
    QVERIFY(!home.settings.state().gridView);
    // With the list now in use, the button offers the way back to the grid.
    QCOMPARE(home.model.fabToolTip(), QStringLiteral("Grid view"));
  }

  void narrowBelow700_data() {
    QTest::addColumn<qreal>("width");
    QTest::addColumn<bool>("narrow");
    QTest::newRow("699") << 699.0 << true;
    // Window widths can be fractional, and rounding 699.5 to 700 before the comparison would give
    // the wrong answer. The bound itself is not narrow.
    QTest::newRow("699.5") << 699.5 << true;
    QTest::newRow("700") << 700.0 << false;
  }

  void narrowBelow700() {
    QFETCH(qreal, width);
    QFETCH(bool, narrow);
    test::HomeFixture home;
    home.model.setWindowWidth(width);
    QCOMPARE(home.model.narrow(), narrow);
  }

  // Settings and about have no place on narrow windows: the inbox takes over after the
  // layout, and the bottom bar marks the inbox meanwhile.
  void narrowWindowLeavesSettingsAndAbout() {
    test::HomeFixture home;
    home.model.setWindowWidth(900);
    home.model.selectTab(indexOf(HomeTab::about));
    // About is tab 4, but the bottom bar has just the entries 0 to 2, so it marks 0 even before
    // the window gets narrow.
    QCOMPARE(home.model.bottomBarIndex(), 0);
    home.model.setWindowWidth(650);
    // Directly after the resize the tab is unchanged. The switch needs a turn of the event loop,
    // hence the waiting comparison that follows.
    QCOMPARE(home.model.tab(), HomeTab::about);
    QTRY_COMPARE(home.model.tab(), HomeTab::inbox);
  }

  // On narrow windows the drawer's settings entry pushes the page instead.
  void drawerOpensSettingsAsAPage() {
    test::HomeFixture home;
    home.model.setWindowWidth(600);
    home.model.onDestinationSelected(indexOf(HomeTab::settings), true);
    // The selection turned into a route, so the tab beneath must stay where it was.
    QCOMPARE(home.model.tab(), HomeTab::send);
    QCOMPARE(home.host.topRouteKind(), std::optional(UiHost::Page));
    const QModelIndex page = home.host.routes()->index(0, 0);
    QVERIFY(page.data(RouteListModel::SourceUrlRole).toUrl().toString().endsWith(QStringLiteral("SettingsPage.qml")));
    QCOMPARE(page.data(RouteListModel::PropertiesRole).toMap().value(QStringLiteral("standalone")), QVariant(true));
  }

  void restartAsksFirstAndRestartsOnlyOnConfirmation_data() {
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<int>("restarts");
    // Only an answer of true restarts. Dismissing the sheet gives an invalid QVariant, which must
    // count as a no, just like an explicit false.
    QTest::newRow("confirmed") << QVariant(true) << 1;
    QTest::newRow("dismissed") << QVariant() << 0;
    QTest::newRow("false") << QVariant(false) << 0;
  }

  void restartAsksFirstAndRestartsOnlyOnConfirmation() {
    QFETCH(QVariant, answer);
    QFETCH(int, restarts);
    test::HomeFixture home;
    home.model.setStartupDone();
    // The restart entry is not a tab; its index shares the destination callback with the tabs and
    // opens a question instead.
    home.model.onDestinationSelected(HomePageModel::restartEntryIndex, false);
    QCOMPARE(home.host.topRouteKind(), std::optional(UiHost::Sheet));
    const QModelIndex sheet = home.host.routes()->index(0, 0);
    const QVariantMap texts = sheet.data(RouteListModel::PropertiesRole).toMap();
    QCOMPARE(texts.value(QStringLiteral("title")).toString(), QStringLiteral("Server Error"));
    QCOMPARE(texts.value(QStringLiteral("confirmLabel")).toString(), QStringLiteral("Restart Server"));
    QCOMPARE(texts.value(QStringLiteral("danger")), QVariant(true));
    // Closing the sheet hands the answer to whoever waits for it, so the restart follows from here
    // and not from the selection above.
    QVERIFY(home.host.closeCurrentRoute(answer));
    QTRY_COMPARE(home.restarts, restarts);
    // When no restart is expected, the comparison above passes immediately. The short wait gives
    // an unwanted or a second restart time to show before the count is checked again.
    QTest::qWait(20);
    QCOMPARE(home.restarts, restarts);
    // A restart that succeeds is followed by one quick scan, so both counts agree in all three
    // rows.
    QCOMPARE(home.quickScans, restarts);
    QCOMPARE(home.host.snackBarVisible(), restarts == 1);
    if (restarts == 1) {
      QCOMPARE(home.host.snackBarText(), QStringLiteral("Server restarted"));
      QVERIFY(!home.model.serverError());
    }
  }

  void failedRestartShowsTheErrorSnackBar() {
    test::HomeFixture home;
    home.model.setStartupDone();
    // Set before the entry is chosen, so that the fixture's restart fails with this text, which
    // the snack bar must show unchanged.
    home.restartError = QStringLiteral("Address already in use");
    home.model.onDestinationSelected(HomePageModel::restartEntryIndex, true);
    home.host.closeCurrentRoute(true);
    QTRY_VERIFY(home.host.snackBarVisible());
    QVERIFY(home.host.snackBarIsError());
    QCOMPARE(home.host.snackBarText(), QStringLiteral("Address already in use"));
    // After a failure there is no scan, and the error indication stays because still no server
    // runs.
    QCOMPARE(home.quickScans, 0);
    QVERIFY(home.model.serverError());
  }

  void dropRules_data() {
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("copy");
    const QStringList uriList{QString::fromLatin1(kFileUriMimeType)};
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"));
    QTest::newRow("local file") << uriList << QList<QUrl>{file} << true;
    // The marker of the program's own drags overrules the local file that would otherwise be
    // accepted.
    QTest::newRow("own drag") << (uriList + QStringList{QString::fromLatin1(kOwnDragMimeType)}) << QList<QUrl>{file}
                              << false;
    QTest::newRow("http") << uriList << QList<QUrl>{QUrl(QStringLiteral("http://example.com/a.txt"))} << false;
    // One local file is enough, wherever it stands among remote addresses; the next row has the
    // order reversed.
    QTest::newRow("file and http") << uriList << QList<QUrl>{file, QUrl(QStringLiteral("https://example.com/"))}
                                   << true;
    QTest::newRow("http and file") << uriList << QList<QUrl>{QUrl(QStringLiteral("https://example.com/")), file}
                                   << true;
    QTest::newRow("no urls") << uriList << QList<QUrl>{} << false;
    // Without the URI list format the drop is refused, even though a local file is in the list.
    QTest::newRow("plain text") << QStringList{QStringLiteral("text/plain")} << QList<QUrl>{file} << false;
  }

  void dropRules() {
    QFETCH(QStringList, formats);
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, copy);
    // The decision rests on formats and URLs: the test never creates /tmp/a.txt, and the first row
    // expects a copy all the same.
    QCOMPARE(offersCopyFor(formats, urls), copy);
  }

  // A dropped folder gives every regular file inside it at any depth, not those whose
  // own name starts with "." (a dot-folder is walked); a dropped file is taken whatever
  // its name. A link cycle ends; a broken link, a FIFO and a remote URI are left out,
  // each counted, and the rest is taken.
  void dropTakesTheRegularFilesOfFolders() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir root(dir.path());
    QVERIFY(root.mkpath(QStringLiteral("folder/sub")) && root.mkpath(QStringLiteral("folder/.cache")));
    // Of these five, a.txt, sub/b.txt and .cache/c.txt come from the folder, .hidden is passed
    // over, and .profile is dropped by itself.
    for (const char* name : {"folder/a.txt", "folder/.hidden", "folder/sub/b.txt", "folder/.cache/c.txt", ".profile"}) {
      QFile file(root.filePath(QString::fromLatin1(name)));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Leads from folder/sub back to folder, so a walk that followed links without remembering
    // where it had been would not end.
    QVERIFY(QFile::link(root.filePath(QStringLiteral("folder")), root.filePath(QStringLiteral("folder/sub/loop"))));
    // The target "gone" is never created, which makes this the broken link.
    QVERIFY(QFile::link(root.filePath(QStringLiteral("gone")), root.filePath(QStringLiteral("folder/broken"))));
    QCOMPARE(::mkfifo(QFile::encodeName(root.filePath(QStringLiteral("folder/pipe"))).constData(), 0600), 0);

    const DroppedFiles dropped = blockOn(collectDroppedFiles({QUrl::fromLocalFile(root.filePath(QStringLiteral("folder"))),
                                                              QUrl(QStringLiteral("http://192.168.1.9/x.txt")),
                                                              QUrl::fromLocalFile(root.filePath(QStringLiteral(".profile")))}));
    QStringList paths = dropped.paths;
    QCOMPARE(paths.size(), 4);
    // Dropped items keep their order, so .profile, dropped last, comes last. Within a folder the
    // order is up to the file system, so the rest is sorted before comparing.
    QCOMPARE(paths.takeLast(), root.filePath(QStringLiteral(".profile")));
    paths.sort();
    QCOMPARE(paths, (QStringList{root.filePath(QStringLiteral("folder/.cache/c.txt")),
                                 root.filePath(QStringLiteral("folder/a.txt")),
                                 root.filePath(QStringLiteral("folder/sub/b.txt"))}));
    // The broken link, the pipe and the http address. Neither the link cycle nor .hidden adds to
    // the count.
    QCOMPARE(dropped.skipped, 3);
  }

  // A folder of many entries is walked in several turns of the event loop, and whole.
  void dropOfALargeFolderGivesWay() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Enough entries that the walk cannot finish in its first turn, which the check for readiness
    // below depends on.
    for (int i = 0; i < 600; ++i) {
      QFile file(dir.filePath(QStringLiteral("%1.txt").arg(i)));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCoro::Task<DroppedFiles> walk = collectDroppedFiles({QUrl::fromLocalFile(dir.path())});
    // The task starts running when it is created, so not being ready means that it has suspended
    // itself part of the way through.
    QVERIFY(!walk.isReady());
    // Runs the suspended walk to its end. The task cannot be copied and is moved in.
    const DroppedFiles dropped = blockOn(std::move(walk));
    QCOMPARE(dropped.paths.size(), 600);
    QCOMPARE(dropped.skipped, 0);
  }

  // An empty folder adds nothing and says nothing; a drop of which nothing could be
  // taken says that the files could not be picked.
  void dropWithNothingToTakeAddsNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("empty")));
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    test::HomeFixture home;
    home.model.drop({QUrl::fromLocalFile(dir.filePath(QStringLiteral("empty")))});
    // Gives the drop a turn of the event loop, so that the two checks for nothing come after the
    // walk had a chance to act.
    QCoreApplication::processEvents();
    QVERIFY(home.dropped.isEmpty());
    QCOMPARE(home.host.snackBarText(), QString());

    // Unlike the empty folder, the pipe is counted as skipped, and with no path taken beside it
    // that calls for the message.
    home.model.drop({QUrl::fromLocalFile(pipe)});
    QTRY_COMPARE(home.host.snackBarText(), QStringLiteral("Could not pick files"));
    QVERIFY(home.dropped.isEmpty());
  }
};

// Runs on a core application without a GUI, so this test needs no display; the models are used
// here without any QML.
QTEST_GUILESS_MAIN(TestHomePageModel)
#include "tst_home_page_model.moc"
