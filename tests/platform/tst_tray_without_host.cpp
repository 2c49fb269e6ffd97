// With no tray host on the session bus (and no XEmbed tray on the display) the window
// must never end up hidden with nothing to bring it back from.

#include "core/settings/settings_service.h"
#include "platform/desktop_window.h"
#include "platform/tray.h"
#include "platform/window_frame.h"
#include "platform/window_placement.h"
#include "platform/window_watcher.h"
#include "store_fixture.h"
#include "tray_test_support.h"

#include <QSystemTrayIcon>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

using namespace pelmora;

namespace {

// The window's _GTK_THEME_VARIANT as the window manager reads it.
QByteArray themeVariantOf(QWindow& window) {
  // The property is read over Qt's own connection, so the server handles it after whatever
  // requests Qt has already sent on it.
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11->connection();
  const QByteArray name = QByteArrayLiteral("_GTK_THEME_VARIANT");
  // The 1 asks for an existing atom and creates none. If no client has interned the name yet, the
  // atom comes back as none and the property read below yields no usable value. Replies are
  // malloc'ed by xcb and belong to the caller, hence the free calls.
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, name.size(), name.constData()), nullptr);
  if (!atom) return {};
  // The 0 after the connection leaves the property in place, so it can be read again. The length
  // of 64 counts 32-bit units, which allows up to 256 bytes.
  xcb_get_property_reply_t* property = xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), atom->atom, XCB_ATOM_ANY, 0, 64),
      nullptr);
  std::free(atom);
  if (!property) return {};
  // The bytes lie inside the reply, so they are copied into the QByteArray before the reply is
  // freed. The explicit length matters because X property data need not end in a null byte.
  const QByteArray value(static_cast<const char*>(xcb_get_property_value(property)),
                         xcb_get_property_value_length(property));
  std::free(property);
  return value;
}

}  // namespace

class TrayWithoutHostTest : public QObject {
  Q_OBJECT

 private slots:
  // The capture starts before the availability check and the tray, so it sees the messages of
  // both. A count of 1 means that asking and then initialising log a single warning between them.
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
    // The start asks for a hidden window (true), but the availability is false here, so the window
    // has to come up minimised instead.
    showWindowAtStart(desktop, true, availability.isAvailable());
    QTRY_VERIFY(window.isVisible());
    QVERIFY(window.windowStates().testFlag(Qt::WindowMinimized));
  }

  void theFrameHintFollowsTheBrightness() {
    QWindow window;
    window.resize(400, 500);
    // create() makes the native window without showing it. The theme property is stored on that X
    // window, so it has to exist first.
    window.create();
    setWindowFrameDark(window, true);
    QCOMPARE(themeVariantOf(window), QByteArrayLiteral("dark"));
    // The second call checks that the hint is replaced: light writes its own value and does not
    // merely remove the dark one.
    setWindowFrameDark(window, false);
    QCOMPARE(themeVariantOf(window), QByteArrayLiteral("light"));
  }

  void closingToTheTrayMinimises() {
    StoreFixture store;
    const auto persistence = store.open();
    SettingsService settings(*persistence);
    WindowPlacement placement(*persistence);
    settings.setCloseToTray(true);
    // Declared before the watcher because the trayAvailable callback holds a reference to it and
    // must not outlive it.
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
    // The window has to be up before the close, so that the minimised state seen afterwards is the
    // result of closing.
    desktop.showAndFocus();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.close();
    QTRY_VERIFY(window.windowStates().testFlag(Qt::WindowMinimized));
    // Qt still reports a minimised window as visible and a hidden one as not. This line is what
    // tells the two outcomes apart.
    QVERIFY(window.isVisible());
  }
};

PELMORA_XVFB_TEST_MAIN(TrayWithoutHostTest)
#include "tst_tray_without_host.moc"
