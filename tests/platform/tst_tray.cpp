// The tray icon and its menu as a panel sees them, over the private session bus: a host
// process clicks the icon and the menu entries and reads the menu's labels.

#include "app/exit_app.h"
#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"
#include "platform/desktop_window.h"
#include "platform/tray.h"
#include "platform/window_placement.h"
#include "platform/window_watcher.h"
#include "store_fixture.h"
#include "tray_test_support.h"

#include <QSystemTrayIcon>
#include <QWindow>

using namespace pelmora;

// The tests share one host, tray and window, and QTest runs them in the order they are declared.
// The last one kills the host, so a test that needs the tray has to stand before it.
class TrayTest : public QObject {
  Q_OBJECT

  FakeTrayHost host_;
  std::unique_ptr<TrayAvailability> availability_;
  std::unique_ptr<Tray> tray_;
  QWindow window_;
  DesktopWindow desktop_;
  int quits_ = 0;
  int announcements_ = 0;
  std::unique_ptr<ExitApp> exit_;
  // Declared last and so destroyed first, ahead of the tray, window and exit_ that it was given.
  std::unique_ptr<TrayWatcher> trayWatcher_;

  bool showActive() {
    desktop_.showAndFocus();
    return QTest::qWaitForWindowActive(&window_);
  }

  // Waits for the icon made at a new language to reach the host.
  bool iconRegisteredAgain(int before) {
    // The count must be read before the language changes. Read later, it might already include the
    // new icon, and the loop would wait its full 10 seconds for one more.
    QElapsedTimer clock;
    clock.start();
    while (host_.registrations() <= before && clock.elapsed() < 10000) QTest::qWait(20);
    return host_.registrations() > before;
  }

 private slots:
  void initTestCase() {
    // The host has to own the watcher name before the tray objects below are made, as they look
    // for a tray.
    QVERIFY(host_.start());
    setAppLocale(AppLocale::en);
    availability_ = std::make_unique<TrayAvailability>();
    tray_ = std::make_unique<Tray>();
    tray_->initTray();
    window_.resize(600, 500);
    desktop_.attach(&window_);
    ExitAppDependencies steps;
    // Both steps only count, so the Quit entry can be clicked without ending the test process.
    steps.announceExit = [this]() -> QCoro::Task<> {
      ++announcements_;
      co_return;
    };
    steps.quit = [this] { ++quits_; };
    exit_ = std::make_unique<ExitApp>(steps);
    trayWatcher_ = std::make_unique<TrayWatcher>(*tray_, desktop_, [this] { return exit_->run(); });
  }

  void aHostWithAWatcherIsATray() {
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    QVERIFY(availability_->isAvailable());
    QVERIFY(tray_->hasIcon());
    QTRY_VERIFY(host_.registrations() >= 1);
  }

  void aClickHidesAWindowInFrontAndShowsAHiddenOne() {
    QVERIFY(showActive());
    // The "ok" says only that the click was answered, so the window's state is polled afterwards.
    QCOMPARE(host_.ask(QStringLiteral("activate")), QStringLiteral("ok"));
    QTRY_VERIFY(!window_.isVisible());
    QCOMPARE(host_.ask(QStringLiteral("activate")), QStringLiteral("ok"));
    QTRY_VERIFY(window_.isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&window_));
  }

  void aClickBringsACoveredWindowToTheFront() {
    QVERIFY(showActive());
    QWindow other;
    other.resize(300, 300);
    other.show();
    other.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // Outlasts recentlyActive by 200 ms. Until then a window that has just lost the focus may
    // still count as being in front, and the click would hide it.
    QTest::qWait(DesktopWindow::recentlyActive.count() + 200);
    QVERIFY(!desktop_.isInForeground());
    QCOMPARE(host_.ask(QStringLiteral("activate")), QStringLiteral("ok"));
    QVERIFY(QTest::qWaitForWindowActive(&window_));
    QVERIFY(window_.isVisible());
  }

  void theMenuFollowsTheLanguage() {
    QCOMPARE(host_.ask(QStringLiteral("labels")), QStringLiteral("labels Show Pelmora|Quit"));
    const int before = host_.registrations();
    setAppLocale(AppLocale::de);
    QVERIFY(iconRegisteredAgain(before));
    const auto german = LocaleSettings::instance().translationsFor(AppLocale::de);
    // Without a German text of its own, the comparison below would pass even if the menu had
    // stayed English.
    QVERIFY(german->showApp() != QStringLiteral("Show Pelmora"));
    QCOMPARE(host_.ask(QStringLiteral("labels")), QStringLiteral("labels %1|%2").arg(german->showApp(), german->quit()));

    // The tests that follow click entries by their English labels, so the language has to be back,
    // and the new icon registered, before this one ends.
    const int beforeEnglish = host_.registrations();
    setAppLocale(AppLocale::en);
    QVERIFY(iconRegisteredAgain(beforeEnglish));
  }

  void theOpenEntryShowsTheWindow() {
    desktop_.hideWindow();
    QCOMPARE(host_.ask(QStringLiteral("click Show Pelmora")), QStringLiteral("ok"));
    QTRY_VERIFY(window_.isVisible());
  }

  void theCloseEntryTwiceEndsOnce() {
    QCOMPARE(host_.ask(QStringLiteral("click Quit")), QStringLiteral("ok"));
    QCOMPARE(host_.ask(QStringLiteral("click Quit")), QStringLiteral("ok"));
    QTRY_COMPARE(quits_, 1);
    // Gives a second quit time to arrive before the counts are checked again.
    QTest::qWait(100);
    QCOMPARE(quits_, 1);
    QCOMPARE(announcements_, 1);
  }

  // Qt keeps believing in the tray it found at start; the watcher leaving is seen here.
  void theWatcherLeavingMakesTheNextCloseMinimise() {
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    WindowPlacement placement(*persistence);
    // With this setting on, closing would hide the window in the tray; the test shows that a
    // missing tray overrides it.
    settings.setCloseToTray(true);
    QVERIFY(showActive());
    WindowWatcher watcher({
        .settings = settings,
        .placement = placement,
        .window = desktop_,
        .trayAvailable = [this] { return availability_->isAvailable(); },
    });
    // Capturing starts before the host stops, or the warning could be missed.
    LogCapture logs;
    // Killing the process closes its bus connection, and the bus then frees the watcher's name.
    host_.stop();
    QTRY_VERIFY(!availability_->isAvailable());
    QVERIFY(logs.hasWarning(QStringLiteral("TrayHelper"), QStringLiteral("No system tray")));
    window_.close();
    QTRY_VERIFY(window_.windowStates().testFlag(Qt::WindowMinimized));
    // Qt counts a minimised window as visible, which tells it from one hidden in the tray.
    QVERIFY(window_.isVisible());
  }
};

PELMORA_XVFB_TEST_MAIN(TrayTest)
#include "tst_tray.moc"
