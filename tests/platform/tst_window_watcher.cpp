// The window watcher on a real window under the offscreen platform, with two displays
// side by side (the left one at negative x; the offscreen platform makes the leftmost
// display the primary one) and window-manager frames, so a mix-up of frame and client
// geometry shows as a window that creeps.

#include "core/container/block_on.h"
#include "core/settings/settings_service.h"
#include "platform/desktop_window.h"
#include "platform/window_placement.h"
#include "platform/window_watcher.h"
#include "store_fixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <QWindow>

using namespace pelmora;

namespace {

// These have to match the rectangles in the screens configuration below.
const QRect kLeft(-1280, 0, 1280, 1024);
const QRect kRight(0, 0, 1920, 1080);

QByteArray screensConfig() {
  // Window events are queued rather than delivered at once, so the tests wait for their effects.
  // The order of the screens matters: Left stands last and thereby becomes the primary display.
  return QByteArrayLiteral(
      "{\"synchronousWindowSystemEvents\": false, \"windowFrameMargins\": true, \"screens\": ["
      "{\"name\": \"Right\", \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080, \"logicalDpi\": 96, "
      "\"logicalBaseDpi\": 96, \"dpr\": 1},"
      "{\"name\": \"Left\", \"x\": -1280, \"y\": 0, \"width\": 1280, \"height\": 1024, \"logicalDpi\": 96, "
      "\"logicalBaseDpi\": 96, \"dpr\": 1}]}");
}

// One start of the program's window: made, placed from the store, shown and watched.
struct WindowRun {
  // The watcher is declared after the window and the DesktopWindow it works on, so it is destroyed
  // before them.
  QWindow window;
  DesktopWindow desktop;
  std::unique_ptr<WindowWatcher> watcher;
  int exits = 0;
  // Starts as false, so a true value can only come from a call of exitApp.
  bool exitSawHidden = false;
  QList<bool> frameDark;

  WindowRun(SettingsService& settings, WindowPlacement& placement, bool trayAvailable,
            std::function<std::vector<DisplayArea>()> displays = currentDisplayAreas) {
    // The window is placed before it is attached and watched, and it is shown last, so the watcher
    // is there for the first show. The callbacks below capture this, which ties the watcher to
    // this very object.
    restoreWindowPlacement(window, placement, displays());
    desktop.attach(&window);
    watcher = std::make_unique<WindowWatcher>(WindowWatcherDependencies{
        .settings = settings,
        .placement = placement,
        .window = desktop,
        .trayAvailable = [trayAvailable] { return trayAvailable; },
        .exitApp = [this](bool hidden) -> QCoro::Task<> {
          ++exits;
          exitSawHidden = hidden;
          co_return;
        },
        .platformPrefersDark = [] { return true; },
        .displays = displays,
        .setFrameDark = [this](QWindow&, bool dark) { frameDark << dark; },
    });
    window.show();
  }

  bool shown() { return QTest::qWaitForWindowExposed(&window); }
  void close() { window.close(); }
};

}  // namespace

class WindowWatcherTest : public QObject {
  Q_OBJECT

  StoreFixture store_;
  std::shared_ptr<PersistenceService> persistence_;
  std::unique_ptr<SettingsService> settings_;
  std::unique_ptr<WindowPlacement> placement_;

  void store(QPointF position, QSizeF size) { persistence_->setWindowDimensions(position, size); }
  WindowDimensions stored() const { return persistence_->getWindowDimensions(); }

 private slots:
  // The other tests rely on this layout. Checking it here turns a misread screens file into one
  // clear failure.
  void initTestCase() {
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), kLeft);
  }

  void init() {
    // Each test starts from an empty store, so no placement or setting leaks from one to the next.
    // The services are built on the persistence service and therefore come after it.
    store_.writeStore(Json::object());
    persistence_ = store_.open();
    settings_ = std::make_unique<SettingsService>(*persistence_);
    placement_ = std::make_unique<WindowPlacement>(*persistence_);
  }

  void cleanup() {
    // The reverse of init: the users of the persistence service go before it does.
    placement_.reset();
    settings_.reset();
    persistence_.reset();
  }

  void tenStartsKeepThePlace() {
    // The window fits the right display with room to spare, since 300 + 900 = 1200 is below 1920.
    // It is never clamped, and a deviation can only come from saving or restoring.
    store(QPointF(300, 200), QSizeF(900, 700));
    for (int round = 0; round < 10; ++round) {
      WindowRun run(*settings_, *placement_, true);
      QVERIFY(run.shown());
      QCOMPARE(run.window.framePosition(), QPoint(300, 200));
      QCOMPARE(run.window.size(), QSize(900, 700));
      run.close();
      QTRY_VERIFY(!run.window.isVisible());
      // Closing must not alter the record. If the client position were stored as the frame
      // position, the window would shift by the frame margins at each start.
      QCOMPARE(stored(), (WindowDimensions{QPointF(300, 200), QSizeF(900, 700)}));
    }
  }

  void aMoveClosedWithinTheDelayIsSaved() {
    store(QPointF(300, 200), QSizeF(900, 700));
    WindowRun run(*settings_, *placement_, true);
    QVERIFY(run.shown());
    // Lets a save caused by showing the window run out first. The move below is then the only
    // change still waiting when the window closes.
    QTest::qWait(WindowWatcher::saveDelay.count() * 2);
    run.window.setFramePosition(QPoint(640, 120));
    QTRY_COMPARE(run.window.framePosition(), QPoint(640, 120));
    run.close();
    // Compared without waiting: the close itself has to store the pending move and may not leave
    // it to the timer.
    QCOMPARE(stored(), (WindowDimensions{QPointF(640, 120), QSizeF(900, 700)}));
  }

  void movesAreSavedAfterTheDelay() {
    store(QPointF(300, 200), QSizeF(900, 700));
    WindowRun run(*settings_, *placement_, true);
    QVERIFY(run.shown());
    // The size and the position change together and must both arrive in the record. The window is
    // not closed here, so the save has to come from the delay alone.
    run.window.resize(1000, 720);
    run.window.setFramePosition(QPoint(100, 50));
    QTRY_COMPARE(stored(), (WindowDimensions{QPointF(100, 50), QSizeF(1000, 720)}));
  }

  // Negative coordinates are valid on this layout and must not be taken for a missing or
  // off-screen position.
  void aWindowOnTheLeftDisplayReturnsThere() {
    store(QPointF(-1100, 100), QSizeF(800, 600));
    WindowRun run(*settings_, *placement_, true);
    QVERIFY(run.shown());
    QCOMPARE(run.window.framePosition(), QPoint(-1100, 100));
    QCOMPARE(run.window.size(), QSize(800, 600));
  }

  void withItsDisplayGoneItOpensCentredOnThePrimary() {
    store(QPointF(300, 200), QSizeF(900, 700));
    // Drops the right display from what the program sees, while the platform keeps both. The
    // stored x = 300 is then off every display, because the left one ends at 0.
    const auto primaryOnly = [] {
      std::vector<DisplayArea> displays = currentDisplayAreas();
      std::erase_if(displays, [](const DisplayArea& d) { return d.geometry == QRectF(kRight); });
      return displays;
    };
    WindowRun run(*settings_, *placement_, true, primaryOnly);
    QVERIFY(run.shown());
    const QRect frame = run.window.frameGeometry();
    QCOMPARE(run.window.size(), QSize(820, 680));
    // QRect centres are whole pixels and an uneven frame adds rounding of its own, hence the
    // tolerance of 2 px.
    QVERIFY(qAbs(frame.center().x() - kLeft.center().x()) <= 2);
    QVERIFY(qAbs(frame.center().y() - kLeft.center().y()) <= 2);
  }

  void closeWithCloseToTrayHidesWhenATrayIsThere() {
    settings_->setCloseToTray(true);
    WindowRun run(*settings_, *placement_, true);
    QVERIFY(run.shown());
    run.close();
    QTRY_VERIFY(!run.window.isVisible());
    // Hiding to the tray must leave the program running, so exitApp may not have been called.
    QCOMPARE(run.exits, 0);
    // A second close after showing it again works the same way.
    run.desktop.showAndFocus();
    QVERIFY(run.shown());
    run.close();
    QTRY_VERIFY(!run.window.isVisible());
    QCOMPARE(run.exits, 0);
  }

  void closeWithCloseToTrayMinimisesWithoutATray() {
    settings_->setCloseToTray(true);
    WindowRun run(*settings_, *placement_, false);
    QVERIFY(run.shown());
    run.close();
    // Without a tray a hidden window could not be brought back. It is minimised instead and, as
    // the next lines check, stays visible to Qt without an exit.
    QTRY_VERIFY(run.window.windowStates().testFlag(Qt::WindowMinimized));
    QVERIFY(run.window.isVisible());
    QCOMPARE(run.exits, 0);
  }

  void closeWithCloseToTrayOffExits() {
    // The tray is available here, so the setting alone decides that closing exits.
    settings_->setCloseToTray(false);
    WindowRun run(*settings_, *placement_, true);
    QVERIFY(run.shown());
    run.close();
    QTRY_COMPARE(run.exits, 1);
    // The flag passed to exitApp has to report the window as hidden, and the next line checks that
    // it really is.
    QVERIFY(run.exitSawHidden);
    QVERIFY(!run.window.isVisible());
  }

  void theFrameFollowsTheDesktopOnlyInSystemMode() {
    // The platform is set to prefer dark throughout, so a false in the list can only come from the
    // light theme mode.
    WindowRun run(*settings_, *placement_, true);
    settings_->setThemeMode(ThemeMode::system);
    run.watcher->followPlatformBrightness();
    QCOMPARE(run.frameDark, QList<bool>{true});
    settings_->setThemeMode(ThemeMode::light);
    // Changing the mode reaches the frame by itself, without a call to followPlatformBrightness.
    QCOMPARE(run.frameDark, (QList<bool>{true, false}));
    run.watcher->followPlatformBrightness();
    // In light mode the desktop's preference is ignored, so the call adds no entry.
    QCOMPARE(run.frameDark, (QList<bool>{true, false}));
  }

  void startingHiddenWithoutATrayMinimises() {
    QWindow window;
    DesktopWindow desktop;
    desktop.attach(&window);
    showWindowAtStart(desktop, true, false);
    QTRY_VERIFY(window.isVisible());
    QVERIFY(window.windowStates().testFlag(Qt::WindowMinimized));

    QWindow trayWindow;
    DesktopWindow trayDesktop;
    trayDesktop.attach(&trayWindow);
    showWindowAtStart(trayDesktop, true, true);
    // That nothing happens cannot be waited for, so a late show gets 50 ms to turn up before the
    // check.
    QTest::qWait(50);
    QVERIFY(!trayWindow.isVisible());
  }
};

// The displays come from a screens file given to the offscreen platform, which makes
// the last one the primary display.
int main(int argc, char* argv[]) {
  QTemporaryFile config;
  if (!config.open()) return 2;
  config.write(screensConfig());
  // The platform plugin opens the file by name while the application is constructed, so the text
  // must have left the write buffer by then.
  config.flush();
  // The argument list keeps a pointer into this array, so it has to live as long as the
  // application.
  const QByteArray platform = "offscreen:configfile=" + config.fileName().toLocal8Bit();
  std::vector<char*> args(argv, argv + argc);
  char platformFlag[] = "-platform";
  args.push_back(platformFlag);
  args.push_back(const_cast<char*>(platform.constData()));
  // Counted before the closing null pointer is added, as for a normal argc. QGuiApplication takes
  // the count by reference and removes the options it handles, so qExec below does not see the
  // platform option.
  int count = int(args.size());
  args.push_back(nullptr);
  QGuiApplication app(count, args.data());
  WindowWatcherTest test;
  return QTest::qExec(&test, count, args.data());
}

#include "tst_window_watcher.moc"
