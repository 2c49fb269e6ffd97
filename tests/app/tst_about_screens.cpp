// The about, information and welcome screens over the program's own wiring, offscreen:
// the welcome over the home page of a fresh store and its end, a restart and an older
// store without it, the pages shown again from the settings, the language choice, the
// about page at several pixel ratios, and the information page's copy and reset.

#include "../ui/container_fixture.h"
#include "../ui/qml_test_support.h"
#include "../ui/screen_driver.h"

#include "app/app_runtime.h"
#include "app/ui_root.h"
#include "core/container/app_container.h"
#include "core/network_log/network_log_service.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"
#include "ui/about/device_info_model.h"
#include "ui/common/theme.h"
#include "ui/send/progress_arc.h"

#include <QAccessible>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QTemporaryFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace pelmora;

namespace {

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Each test runs the program over a store in a support folder of its own: init() makes the folder,
// start() builds the container, the runtime and the UI over it, and cleanup() takes them down.
// Because stop() leaves the folder alone, a stop() followed by start() within one test is a
// restart over the same store.
class TestAboutScreens : public QObject {
  Q_OBJECT

 private slots:
  // Offscreen there is no screen reader to switch accessibility on, so the tests activate it
  // themselves.
  void initTestCase() { QAccessible::setActive(true); }

  // The locale belongs to the process, not to a test: the language test leaves it on Arabic, since
  // applyLocale in start() ignores an unset tag. Setting English here keeps the button names the
  // tests press valid in whatever order they run.
  void init() {
    setAppLocale(AppLocale::en);
    support_ = std::make_unique<QTemporaryDir>();
    QVERIFY(support_->isValid());
  }

  // Also runs after a failed check, so the program is down before the next init() replaces the
  // folder it stores into.
  void cleanup() { stop(); }

  void aFreshStoreShowsTheWelcomeOverABuiltHomePage() {
    start();
    QVERIFY(ui_->welcome().model().showWelcome());
    QVERIFY(welcomeShown());
    // The home page is built beneath it.
    QVERIFY(!driver().controls(QStringLiteral("Send")).isEmpty());
    QCOMPARE(ui_->home().tab(), HomeTab::send);
  }

  void nextNextGetStartedStoresTheFlagAndTheWelcomeFades() {
    start();
    WelcomeScreenModel& screen = *ui_->welcome().model().screen();
    QVERIFY(driver().press(QStringLiteral("Next")));
    QTRY_COMPARE(screen.currentPage(), 1);
    // The page number can change while the pages are still moving, so the end of the animation is
    // awaited too before the next press.
    QTRY_VERIFY(!screen.animating());
    QVERIFY(driver().press(QStringLiteral("Next")));
    QTRY_COMPARE(screen.currentPage(), 2);
    QTRY_VERIFY(!screen.animating());
    // On the last page, index 2, the same step is offered as "Get started"; nothing named "Next"
    // may remain.
    QVERIFY(driver().controls(QStringLiteral("Next")).isEmpty());
    QVERIFY(driver().press(QStringLiteral("Get started")));
    QTRY_VERIFY(!welcomeShown());
    QVERIFY(container_->persistence().isWelcomeCompleted());
    // Reads the file as well as the service, since only what is on disk survives a restart. The
    // match includes the space after the colon, so it depends on how the store lays out its JSON.
    QVERIFY(fileBytes(storePath()).contains("\"welcome_completed\": true"));
  }

  void closeOnTheFirstPageEndsTheWelcomeAtOnce() {
    start();
    QVERIFY(driver().press(QStringLiteral("Close")));
    QTRY_VERIFY(!welcomeShown());
    QCOMPARE(ui_->welcome().model().screen()->currentPage(), 0);
    QVERIFY(container_->persistence().isWelcomeCompleted());
  }

  void aDoublePressEndsTheWelcomeOnce() {
    start();
    WelcomeScreenModel& screen = *ui_->welcome().model().screen();
    QSignalSpy shownChanged(&ui_->welcome().model(), &WelcomeGateModel::showWelcomeChanged);
    QVERIFY(driver().press(QStringLiteral("Close")));
    // Calls the model directly, without waiting for the first end to finish: neither a second
    // finish() nor a next() may end the welcome again. The spy was set up before the press, so it
    // would count a second change.
    screen.finish();
    screen.next();
    QTRY_VERIFY(!welcomeShown());
    QCOMPARE(shownChanged.size(), 1);
  }

  // The store cannot take the flag: the button spins while the end runs, then the
  // error shows and the welcome stays to be ended again.
  void aFailedEndShowsTheErrorAndOffersTheButtonsAgain() {
    start();
    WelcomeScreenModel& screen = *ui_->welcome().model().screen();
    // A folder in place of the file makes the write fail, whatever rights the user running the
    // test has.
    QVERIFY(QFile::remove(storePath()));
    QVERIFY(QDir().mkdir(storePath()));
    bool spun = false;
    // The spinner is there only while finishing() is true, so it is looked for inside the signal;
    // after the wait for the error it would be gone. The change back to false is skipped.
    connect(&screen, &WelcomeScreenModel::finishingChanged, this, [&] {
      if (!screen.finishing()) return;
      const QList<QQuickItem*> inButton = test::itemTree(driver().object(QStringLiteral("welcome_next_page")));
      for (QQuickItem* item : inButton) {
        if (qobject_cast<ProgressArc*>(item) && item->isVisible()) spun = true;
      }
    });
    QVERIFY(driver().press(QStringLiteral("Close")));
    QTRY_VERIFY(ui_->host().snackBarIsError());
    QVERIFY(spun);
    QVERIFY(!screen.finishing());
    QVERIFY(welcomeShown());
    QVERIFY(!container_->persistence().isWelcomeCompleted());
    QVERIFY(!driver().controls(QStringLiteral("Next")).isEmpty());
    QVERIFY(driver().object(QStringLiteral("welcomeClose"))->isEnabled());
    QVERIFY(driver().object(QStringLiteral("welcome_next_page"))->isEnabled());
  }

  void aRestartShowsTheHomePageDirectly() {
    start();
    QVERIFY(driver().press(QStringLiteral("Close")));
    QTRY_VERIFY(!welcomeShown());
    stop();
    start();
    QVERIFY(!ui_->welcome().model().showWelcome());
    QVERIFY(!welcomeShown());
  }

  void anOlderStoreSkipsTheWelcome() {
    QFile store(storePath());
    QVERIFY(store.open(QIODevice::WriteOnly));
    // A store that exists but has no welcome flag, unlike a fresh one, where there is no file at
    // all. It has to be written before start(), which reads it.
    store.write("{\"version\": 2, \"port\": 50000}");
    store.close();
    start();
    QVERIFY(!welcomeShown());
  }

  void shownFromTheSettingsItClosesItselfAndLeavesTheStore() {
    start();
    QVERIFY(driver().press(QStringLiteral("Close")));
    QTRY_VERIFY(!welcomeShown());
    // Taken after the first welcome has ended, so the flag is already stored and any difference
    // later comes from the second showing.
    const QByteArray before = fileBytes(storePath());
    ui_->welcome().openWelcome();
    QTRY_COMPARE(ui_->host().routeCount(), 1);
    QVERIFY(driver().press(QStringLiteral("Next")));
    // The second of three pages still has a "Next", so the Close below is pressed before the last
    // page.
    QTRY_VERIFY(!driver().controls(QStringLiteral("Next")).isEmpty());
    QVERIFY(driver().press(QStringLiteral("Close")));
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    QCOMPARE(fileBytes(storePath()), before);
  }

  void aLanguageChoiceChangesTheTextsAtOnce() {
    start();
    WelcomeScreenModel& screen = *ui_->welcome().model().screen();
    screen.selectLanguage(QStringLiteral("de"));
    QTRY_VERIFY(!driver().controls(QStringLiteral("Weiter")).isEmpty());
    QCOMPARE(container_->settings().state().locale, std::optional<QString>(QStringLiteral("de")));
    screen.selectLanguage(QStringLiteral("ar"));
    QTRY_VERIFY(ui_->host().rightToLeft());
    const QList<QQuickItem*> next = driver().controls(QString::fromUtf8("التالي"));
    QCOMPARE(next.size(), 1);
    // value(0) gives null for an empty list, so a missing button fails the check below instead of
    // crashing.
    QQuickItem* close = driver().controls(QString::fromUtf8("إغلاق")).value(0);
    QVERIFY(close);
    // Mirrored: the close button sits at the left edge.
    QVERIFY(close->mapToScene(QPointF(0, 0)).x() < window()->width() / 2);
    screen.selectLanguage(QString());
    QVERIFY(!container_->settings().state().locale);
  }

  // The icon is 256 units wide, so the three ratios need 256, 384 (256 × 1.5) and 640 (256 × 2.5)
  // device pixels. The expected asset is the smallest of 256, 512 and 1024 that covers them.
  void theAboutPageTakesTheAssetOfThePixelRatio_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("pixels");
    QTest::newRow("1") << "ratio 1" << 256;
    QTest::newRow("1.5") << "ratio 1.5" << 512;
    QTest::newRow("2.5") << "ratio 2.5" << 1024;
  }

  // The window moves to a display of the screens file; the page follows its ratio.
  void theAboutPageTakesTheAssetOfThePixelRatio() {
    QFETCH(QString, screen);
    QFETCH(int, pixels);
    start(/*welcomeDone=*/true);
    QScreen* display = nullptr;
    for (QScreen* candidate : QGuiApplication::screens()) {
      if (candidate->name() == screen) display = candidate;
    }
    QVERIFY(display);
    window()->setScreen(display);
    // The position has to lie on the chosen display too, as a window's place also decides which
    // screen it belongs to.
    window()->setPosition(display->geometry().topLeft());
    ui_->home().selectTab(indexOf(HomeTab::about));
    QQuickItem* icon = nullptr;
    // The assignment inside the check is intended: the lookup is repeated until the page has been
    // built, and the last result is kept.
    QTRY_VERIFY((icon = driver().object(QStringLiteral("aboutIcon"))));
    QTRY_VERIFY(icon->property("source").toUrl().toString().endsWith(QStringLiteral("-%1.png").arg(pixels)));
    QTRY_COMPARE(icon->property("status").toInt(), 1 /* Image.Ready */);
    QCOMPARE(icon->property("sourceSize").toSize(), QSize(pixels, pixels));
    QCOMPARE(icon->width(), 256.0);
  }

  void theInformationTabCopiesItsTextAndTheLogTwoLines() {
    start(/*welcomeDone=*/true);
    container_->networkLog().log(QStringLiteral("[TCP] first"));
    container_->networkLog().log(QStringLiteral("[UDP] second"));
    ui_->about().openNetworkLog();
    QTRY_COMPARE(ui_->host().routeCount(), 1);
    QVERIFY(driver().press(QStringLiteral("Copy")));
    const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
    // Two entries give exactly two parts, so the copied text has no line break at its end; one
    // would add an empty third part.
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].endsWith(QStringLiteral("] [TCP] first")));
    QVERIFY(lines[1].endsWith(QStringLiteral("] [UDP] second")));
    QVERIFY(driver().press(QStringLiteral("System info")));
    QVERIFY(driver().press(QStringLiteral("Copy")));
    QCOMPARE(QGuiApplication::clipboard()->text(), ui_->host().findChild<DeviceInfoModel*>()->infoText());
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Device name\n")));
  }

  void declinedResetKeepsTheStoreAndConfirmedEmptiesIt() {
    start(/*welcomeDone=*/true);
    ui_->about().openNetworkLog();
    QTRY_COMPARE(ui_->host().routeCount(), 1);
    QVERIFY(driver().press(QStringLiteral("System info")));
    const QByteArray before = fileBytes(storePath());
    QVERIFY(driver().press(QStringLiteral("Reset")));
    QTRY_COMPARE(ui_->host().routeCount(), 2);
    QVERIFY(driver().press(QStringLiteral("Cancel")));
    QTRY_COMPARE(ui_->host().routeCount(), 1);
    QCOMPARE(fileBytes(storePath()), before);

    // The folder is created first, so that its absence after the reset shows that the reset
    // removed it.
    QVERIFY(QDir().mkpath(container_->persistence().defaultDestination()));
    QVERIFY(driver().press(QStringLiteral("Reset")));
    QTRY_COMPARE(ui_->host().routeCount(), 2);
    QVERIFY(driver().press(QStringLiteral("Confirm")));
    // The reset goes on after the press, so the file is read until it holds an empty object;
    // trimmed() allows for a line break at the end.
    QTRY_COMPARE(fileBytes(storePath()).trimmed(), QByteArray("{}"));
    QVERIFY(!QFileInfo::exists(container_->persistence().defaultDestination()));
    // The page stays, as does what the running program holds.
    QCOMPARE(ui_->host().routeCount(), 1);
    QVERIFY(!container_->settings().state().deviceName.isEmpty());
  }

 private:
  QString storePath() const { return support_->filePath(QStringLiteral("preferences.json")); }
  QQuickWindow* window() const { return ui_->window(); }

  // Made anew for each call, because a restart brings another window. Like window(), it needs a
  // loaded ui_, so it is valid only between start() and stop().
  test::ScreenDriver driver() const { return test::ScreenDriver(*window()); }

  // Looked up shown or not: whether it shows is the question.
  bool welcomeShown() const {
    const QList<QQuickItem*> items = test::itemTree(window()->contentItem());
    const auto gate = std::find_if(items.begin(), items.end(),
                                   [](QQuickItem* item) { return item->objectName() == QStringLiteral("welcomeGate"); });
    // Stops the run instead of returning false, which would let every check that the welcome is
    // hidden pass without a gate.
    if (gate == items.end()) qFatal("the application root has no welcome gate");
    return (*gate)->isVisible();
  }

  void start(bool welcomeDone = false) {
    // An existing store is left as it is, so a restart sees what the run before it wrote.
    if (welcomeDone && !QFileInfo::exists(storePath())) {
      QFile store(storePath());
      QVERIFY(store.open(QIODevice::WriteOnly));
      store.write("{\"version\": 3, \"welcome_completed\": true}");
    }
    container_ = test::containerOverStore(support_->path(), {.applyLocale =
                                                                 [](const std::optional<QString>& tag) {
                                                                   if (tag) setLocaleFromTag(*tag);
                                                                 },
                                                             .commandLineArgs = {QStringLiteral("-v")}});
    runtime_ = std::make_unique<AppRuntime>(*container_);
    ui_ = std::make_unique<UiRoot>(UiRootDependencies{.container = *container_, .runtime = *runtime_});
    QVERIFY(ui_->load());
    window()->requestActivate();
    QVERIFY(test::showInstantly(*window(), QSize(1000, 700)));
  }

  void stop() {
    // The reverse of the order in start(): the UI refers to the runtime and the container, and the
    // runtime to the container.
    ui_.reset();
    runtime_.reset();
    container_.reset();
  }

  std::unique_ptr<QTemporaryDir> support_;
  std::unique_ptr<AppContainer> container_;
  std::unique_ptr<AppRuntime> runtime_;
  std::unique_ptr<UiRoot> ui_;
};

// Three displays of the offscreen platform, at pixel ratios 1, 1.5 and 2.5; the last
// one is the primary display.
int main(int argc, char** argv) {
  // Qt warns about a missing XDG_RUNTIME_DIR; give it a private one.
  QTemporaryDir runtimeDir;
  QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Must be set before QGuiApplication is constructed, as must the platform arguments below.
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
  QTemporaryFile config;
  if (!config.open()) return 2;
  // The displays span 0 to 2000, 4000 to 7000 and 8000 to 13000 across, with gaps between them, so
  // a window placed at one's corner lies on that one alone.
  config.write(
      "{\"synchronousWindowSystemEvents\": false, \"screens\": ["
      "{\"name\": \"ratio 2.5\", \"x\": 8000, \"y\": 0, \"width\": 5000, \"height\": 4000, \"dpr\": 2.5},"
      "{\"name\": \"ratio 1.5\", \"x\": 4000, \"y\": 0, \"width\": 3000, \"height\": 2400, \"dpr\": 1.5},"
      "{\"name\": \"ratio 1\", \"x\": 0, \"y\": 0, \"width\": 2000, \"height\": 1600, \"dpr\": 1}]}");
  // The platform plugin opens the file by its name, so the buffered text has to be on disk by
  // then. The file is removed when `config` goes out of scope, after the run.
  config.flush();
  const QByteArray platform = "offscreen:configfile=" + config.fileName().toLocal8Bit();
  std::vector<char*> args(argv, argv + argc);
  char platformFlag[] = "-platform";
  args.push_back(platformFlag);
  args.push_back(const_cast<char*>(platform.constData()));
  int count = int(args.size());
  // Added after the count is taken: argv ends in a null pointer that argc does not include.
  args.push_back(nullptr);
  // Qt keeps references to the count and the arguments, so both outlive the application here. It
  // also takes out the -platform pair it understands: started without arguments, count goes from 3
  // back to 1, and qExec below does not meet an option unknown to it.
  QGuiApplication app(count, args.data());
  TestAboutScreens test;
  return QTest::qExec(&test, count, args.data());
}
#include "tst_about_screens.moc"
