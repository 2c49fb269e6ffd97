// With no tray host on the session bus (and no XEmbed tray on the display) the window
// must never end up hidden with nothing to bring it back from.

#include "core/settings/settings_service.h"
#include "platform/desktop_window.h"
#include "platform/tray.h"
#include "platform/window_placement.h"
#include "platform/window_watcher.h"
#include "store_fixture.h"
#include "tray_test_support.h"

#include <QSystemTrayIcon>
#include <QWindow>

using namespace pelmora;

class TrayWithoutHostTest : public QObject {
  Q_OBJECT

 private slots:
  void noTrayIsWarnedOnce() {
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    LogCapture logs;
    TrayAvailability availability;
    QVERIFY(!availability.isAvailable());
    Tray tray;
    tray.initTray();
    QCOMPARE(std::count_if(logs.records.begin(), logs.records.end(),
                           [](const LogRecord& r) { return r.level == LogLevel::warning; }),
             1);
    QVERIFY(logs.hasWarning(QStringLiteral("TrayHelper"), QStringLiteral("No system tray")));
  }

  void startingInTheTrayStartsMinimised() {
    QWindow window;
    DesktopWindow desktop;
    desktop.attach(&window);
    TrayAvailability availability;
    showWindowAtStart(desktop, true, availability.isAvailable());
    QTRY_VERIFY(window.isVisible());
    QVERIFY(window.windowStates().testFlag(Qt::WindowMinimized));
  }

  void closingToTheTrayMinimises() {
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    WindowPlacement placement(*persistence);
    settings.setCloseToTray(true);
    TrayAvailability availability;
    QWindow window;
    window.resize(600, 500);
    DesktopWindow desktop;
    desktop.attach(&window);
    WindowWatcher watcher({
        .settings = settings,
        .placement = placement,
        .window = desktop,
        .trayAvailable = [&availability] { return availability.isAvailable(); },
    });
    desktop.showAndFocus();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.close();
    QTRY_VERIFY(window.windowStates().testFlag(Qt::WindowMinimized));
    QVERIFY(window.isVisible());
  }
};

PELMORA_XVFB_TEST_MAIN(TrayWithoutHostTest)
#include "tst_tray_without_host.moc"
