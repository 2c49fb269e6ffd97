// The settings page and its dialogs as the program shows them: AppContainer, AppRuntime
// and UiRoot over a temporary store, offscreen, driven by accessible names and keys as
// a person (or a screen reader) would. The firewall goes through a pkexec shim on PATH
// that records its arguments and runs nothing.

#include "../ui/container_fixture.h"
#include "../ui/qml_test_support.h"
#include "../ui/screen_driver.h"

#include "app/app_runtime.h"
#include "app/ui_root.h"
#include "core/container/app_container.h"
#include "core/container/block_on.h"
#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"
#include "core/persistence/persistence_service.h"
#include "core/persistence/preference_store.h"
#include "core/settings/settings_service.h"
#include "l10n/locale_settings.h"
#include "platform/linux_firewall_rules.h"
#include "transfer/server/server_service.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace pelmora;

namespace {

using SettingRead = std::function<bool(const SettingsState&)>;

// A TCP port nothing listens on right now.
int freeTcpPort() {
  // Port 0 lets the system pick an unused port. The probe closes when the function returns, which
  // frees the number for the caller but does not reserve it.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

}  // namespace

// Test data columns travel through Qt's meta-type system, so addColumn and QFETCH need this for
// the function type. It has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(SettingRead)

class TestSettingsScreens : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this once before the first test; what it puts in the environment holds for the
  // whole run and is inherited by child processes.
  void initTestCase() {
    // Qt Quick keeps accessible names up to date only while accessibility is active, and the tests
    // find their controls by those names.
    QAccessible::setActive(true);
    // The shim stands first on PATH for the whole run: no real firewall command can run.
    QVERIFY(QDir().mkpath(shimFolder()));
    QFile shim(shimFolder() + QStringLiteral("/pkexec"));
    QVERIFY(shim.open(QIODevice::WriteOnly));
    // Each argument is written with a NUL after it, so spaces and line breaks inside an argument
    // survive. The redirection truncates the log, which therefore holds the last call only. The
    // echoed line is the output the firewall test looks for in the dialog.
    shim.write("#!/bin/sh\n"
               "for arg in \"$@\"; do printf '%s\\0' \"$arg\"; done > \"$PELMORA_ARGV_LOG\"\n"
               "echo 'Rules updated'\n");
    shim.close();
    // Without the execute bit the search along PATH would pass over this file and go on to the
    // next folder.
    QFile::setPermissions(shim.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PELMORA_ARGV_LOG", argvLog().toLocal8Bit());
    qputenv("PATH", shimFolder().toLocal8Bit() + ':' + qgetenv("PATH"));
  }

  // Runs before each test and each data row, so every one starts with an empty store, a new
  // container and a newly loaded window on the settings tab.
  void init() {
    // A view reading a model that went too early warns; that is a fault of the screens.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^qrc:/qt/qml/Pelmora/")));
    // The language is global to the process, so it is set before anything that reads texts is
    // built.
    setAppLocale(AppLocale::en);
    support_ = std::make_unique<QTemporaryDir>();
    // The stored language switches the catalogue, as at the start of the program; the
    // system's language is English here.
    container_ = test::containerOverStore(support_->path(), {.applyLocale = [](const std::optional<QString>& tag) {
                                                               if (tag) {
                                                                 setLocaleFromTag(*tag);
                                                               } else {
                                                                 setAppLocale(AppLocale::en);
                                                               }
                                                             }});
    // The device name tests read this name back, so it must not depend on the machine's host name.
    settings().setDeviceName(QStringLiteral("Desk"));
    // A returning user: on a first start the welcome lies over the page.
    container_->persistence().setWelcomeCompleted();
    runtime_ = std::make_unique<AppRuntime>(*container_);
    // The UI root gets references to the container and the runtime, so both must outlive it;
    // cleanup() depends on this order.
    ui_ = std::make_unique<UiRoot>(UiRootDependencies{.container = *container_, .runtime = *runtime_});
    QVERIFY(ui_->load());
    // This width keeps the page beside the navigation as a tab; the narrow window test shrinks it
    // to 600 to get the pushed page instead.
    QVERIFY(test::showInstantly(window(), QSize(1280, 800)));
    ui_->home().selectTab(indexOf(HomeTab::settings));
    // The page appears some time after the tab is selected. Waiting for one of its rows here lets
    // the tests press rows straight away.
    QTRY_VERIFY(!driver().named(QStringLiteral("Port & Discovery")).isEmpty());
  }

  // Tears down in the reverse of the order in init(): users before what they refer to, and the
  // folder last, after everything that could still write to it. It also runs when a test has
  // failed.
  void cleanup() {
    ui_.reset();
    runtime_.reset();
    container_.reset();
    support_.reset();
    // Qt Test calls a test's _data function before init(), so rows that read currentTranslations()
    // get the language left in force here. Without this, the Arabic test would leak into them.
    setAppLocale(AppLocale::en);
  }

  void switchRowsStoreTheirKey_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<SettingRead>("read");
    // One string serves as the label of the data row and as the accessible name to press, so it
    // must match the English text on the page exactly.
    const auto row = [](const char* name, SettingRead read) { QTest::newRow(name) << QString::fromUtf8(name) << read; };
    // One switch stands for two stored flags and counts as on only when both are set. With one
    // true and the other false it reads as off, and a press must then turn both on.
    row("Grid view", [](const SettingsState& s) { return s.gridView && s.uploadGridView; });
    row("Show file previews", [](const SettingsState& s) { return s.filePreviews; });
    row("Delete saved files", [](const SettingsState& s) { return s.deleteSaved; });
    row("Overwrite existing files", [](const SettingsState& s) { return s.overwriteExisting; });
    row("Show upload info", [](const SettingsState& s) { return s.uploadInfo; });
    row("Hide unpaired devices", [](const SettingsState& s) { return s.hideUnpaired; });
    row("Block pairing requests", [](const SettingsState& s) { return s.blockUnpaired; });
    row("Autostart on system startup", [](const SettingsState& s) { return s.autostart; });
    row("Keep running in the background", [](const SettingsState& s) { return s.closeToTray; });
  }

  // A press flips the stored value, and the store read back agrees.
  void switchRowsStoreTheirKey() {
    QFETCH(QString, row);
    QFETCH(SettingRead, read);
    const bool before = read(settings().state());
    // The raw bytes of the file are compared, not parsed values: this shows that the press reached
    // the disk and not only the state in memory.
    const QByteArray storedBefore = storeBytes();
    QVERIFY(driver().press(row));
    QCOMPARE(read(settings().state()), !before);
    QVERIFY(storeBytes() != storedBefore);
    // The second press tests the other direction, so each switch is tried both on and off whatever
    // its default is.
    QVERIFY(driver().press(row));
    QCOMPARE(read(settings().state()), before);
  }

  // The switch writes the login start's entry for real and takes it away again.
  void autostartSwitchWritesAndRemovesTheEntry() {
    const QString entry = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/pelmora.desktop");
    // The configuration folder is shared by the whole run, and the switch row test also toggles
    // autostart, so an entry may be left from there.
    QFile::remove(entry);
    // From off: a first press when the stored choice is on turns it off.
    if (settings().state().autostart) QVERIFY(driver().press(QStringLiteral("Autostart on system startup")));
    QTRY_VERIFY(!settings().state().autostart);
    QVERIFY(driver().press(QStringLiteral("Autostart on system startup")));
    // The entry is waited for, not checked at once, so the test does not depend on the file being
    // written within the press itself.
    QTRY_VERIFY(QFileInfo::exists(entry));
    QVERIFY(settings().state().autostart);
    QFile written(entry);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // The entry must start this very executable, which is the test binary here, and pass /startup
    // as an argument of its own; hence the leading space in the search.
    QVERIFY2(text.contains(QFile::encodeName(QCoreApplication::applicationFilePath())) && text.contains(" /startup"),
             text.constData());
    QVERIFY(driver().press(QStringLiteral("Autostart on system startup")));
    QTRY_VERIFY(!QFileInfo::exists(entry));
    QVERIFY(!settings().state().autostart);
  }

  // On a narrow window the drawer's entry pushes the page, with the same model.
  void narrowWindowPushesThePageWithItsModel() {
    ui_->window()->resize(600, 800);
    QTRY_VERIFY(ui_->home().narrow());
    ui_->home().onDestinationSelected(indexOf(HomeTab::settings), true);
    // A route is a page, sheet or dialog lying over the home page. One route means the settings
    // were pushed on top and not shown as a tab.
    QTRY_COMPARE(ui_->host().routeCount(), 1);
    QTRY_VERIFY(!driver().named(QStringLiteral("Port & Discovery")).isEmpty());
    const bool uploadInfo = settings().state().uploadInfo;
    QVERIFY(driver().press(QStringLiteral("Show upload info")));
    // The press on the pushed page is read back from the same settings service that the tab uses.
    QCOMPARE(settings().state().uploadInfo, !uploadInfo);
    QVERIFY(driver().press(QStringLiteral("Close")));
    QTRY_COMPARE(ui_->host().routeCount(), 0);
  }

  // The send tab's floating button opens the two upload switches in a sheet; each stores
  // at once, and the settings page's rows follow.
  void sendTabsButtonOpensTheUploadOptions() {
    ui_->home().selectTab(indexOf(HomeTab::send));
    QTRY_VERIFY(!driver().named(QStringLiteral("Quick Options")).isEmpty());
    QVERIFY(driver().press(QStringLiteral("Quick Options")));
    // The sheet counts as a route too, so this waits until it is open before its switches are
    // looked up.
    QTRY_COMPARE(ui_->host().routeCount(), 1);
    QTRY_VERIFY(!driver().named(QStringLiteral("Overwrite existing files")).isEmpty());
    const bool overwrite = settings().state().overwriteExisting;
    const QByteArray storedBefore = storeBytes();
    QVERIFY(driver().press(QStringLiteral("Overwrite existing files")));
    QCOMPARE(settings().state().overwriteExisting, !overwrite);
    QVERIFY(storeBytes() != storedBefore);
    QVERIFY(driver().press(QStringLiteral("Close")));
    // The sheet has a switch with the same name as the row on the settings page. It must be gone
    // before the tab changes, or the lookup below could find the sheet's switch.
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    ui_->home().selectTab(indexOf(HomeTab::settings));
    QTRY_VERIFY(!driver().named(QStringLiteral("Overwrite existing files")).isEmpty());
    QCOMPARE(settings().state().overwriteExisting, !overwrite);
  }

  void themeButtonsAndTheRowStoreTheMode() {
    // Pressing Dark first gives the row a known starting point. From there each press of the row
    // moves one mode on: dark to light, then light to system.
    QVERIFY(driver().press(QStringLiteral("Dark")));
    QCOMPARE(settings().state().themeMode, ThemeMode::dark);
    QVERIFY(driver().press(QStringLiteral("Theme")));
    QCOMPARE(settings().state().themeMode, ThemeMode::light);
    QVERIFY(driver().press(QStringLiteral("Theme")));
    QCOMPARE(settings().state().themeMode, ThemeMode::system);
  }

  // Each entry pairs a row to press with a name to wait for once its dialog is open.
  void dialogRowsOpenTheirDialog_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("shownInDialog");
    QTest::newRow("password") << "Password" << "Lock Inbox";
    QTest::newRow("device name") << "Device name" << "Confirm";
    QTest::newRow("port") << "Port & Discovery" << "Update Firewall Rules";
    QTest::newRow("language") << "Language" << QString::fromUtf8("日本語");
    QTest::newRow("accent") << "Accent color" << "Dynamic color";
  }

  void dialogRowsOpenTheirDialog() {
    QFETCH(QString, row);
    QFETCH(QString, shownInDialog);
    QVERIFY(driver().press(row));
    QTRY_COMPARE(ui_->host().routeCount(), 1);
    QTRY_VERIFY(!driver().named(shownInDialog).isEmpty());
    // Taken while the dialog is open, so the comparison at the end is about what Cancel does. The
    // whole state is compared, which also catches a change to a setting the dialog is not about.
    const SettingsState before = settings().state();
    QVERIFY(driver().press(QStringLiteral("Cancel")));
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    QCOMPARE(settings().state(), before);
  }

  void deviceNameIsTrimmedOnEnterAndServed() {
    QVERIFY(driver().press(QStringLiteral("Device name")));
    QQuickItem* field = nullptr;
    // The assignment sits inside the polled condition: the lookup repeats until the item exists,
    // and the pointer keeps the last result. The extra parentheses mark the assignment as
    // intended. Other tests use the same form.
    QTRY_VERIFY((field = driver().object(QStringLiteral("textInputField"))));
    // Key events sent to the window go to the item with focus, so Return would miss the field if
    // it were sent earlier.
    QTRY_VERIFY(field->hasActiveFocus());
    QCOMPARE(field->property("text").toString(), QStringLiteral("Desk"));
    // Two spaces on each side: the text as typed and the stored name "Laptop" differ, so a missing
    // trim would show.
    replaceText(field, QStringLiteral("  Laptop  "));
    QTest::keyClick(ui_->window(), Qt::Key_Return);
    QTRY_COMPARE(settings().state().deviceName, QStringLiteral("Laptop"));
    // The server's state is an optional; it is checked for a value before the alias is read
    // through it. The alias shows that the new name reached the server as well as the store.
    QTRY_VERIFY(runtime_->server().state().has_value());
    QCOMPARE(runtime_->server().state()->alias, QStringLiteral("Laptop"));
    QCOMPARE(ui_->host().routeCount(), 0);
  }

  // With every log level on, neither the password nor its hash reaches the process log
  // or the network log, and the store keeps only the hash.
  void thePasswordIsStoredAsItsHashAndNeverLogged() {
    const LogLevel level = rootLogLevel();
    setRootLogLevel(LogLevel::all);
    QStringList logged;
    // The listener holds a reference to the local list, so it must be taken out before this
    // function ends. The call returns the one it replaces, which is put back below together with
    // the level.
    const LogListener previous = setRootLogListener([&logged](const LogRecord& record) {
      logged << formatLogRecord(record);
    });
    // The listener hears every level.
    Logger(QStringLiteral("SettingsScreensTest")).fine(QStringLiteral("listening"));
    // Proves that the listener really receives low-level records. Otherwise an empty list would
    // pass the search below without showing anything.
    QCOMPARE(logged.size(), 1);
    const QString password = QStringLiteral("73915");
    QVERIFY(driver().press(QStringLiteral("Password")));
    QQuickItem* field = nullptr;
    QTRY_VERIFY((field = driver().object(QStringLiteral("passwordField"))));
    // The field is disabled until this switch is on, so the password can be typed only after it is
    // enabled and has focus.
    QVERIFY(driver().press(QStringLiteral("Lock Inbox")));
    QTRY_VERIFY(field->isEnabled());
    QTRY_VERIFY(field->hasActiveFocus());
    replaceText(field, password);
    QTest::keyClick(ui_->window(), Qt::Key_Return);
    QTRY_VERIFY(settings().state().passwordHash.has_value());
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    // Recording ends only after the dialog has closed, so the list covers typing, hashing and
    // storing.
    setRootLogListener(previous);
    setRootLogLevel(level);

    const QString hash = *settings().state().passwordHash;
    // The file is searched as raw bytes, so the password would be found under whatever key it was
    // stored. The hash must be there, which shows that the file was written at all.
    QVERIFY(!storeBytes().contains(password.toUtf8()));
    QVERIFY(storeBytes().contains(hash.toUtf8()));
    for (const QString& line : logged) {
      QVERIFY2(!line.contains(password) && !line.contains(hash), qPrintable(line));
    }
    // The network log is a store of its own, apart from the process log, so its entries are
    // searched separately.
    for (const LogEntry& entry : container_->networkLog().state()) {
      QVERIFY2(!entry.log.contains(password) && !entry.log.contains(hash), qPrintable(entry.log));
    }
  }

  // The inbox password never shows in clear: there is no eye button, and the clear
  // button sits inside the field at its end, clear of the text.
  void inboxPasswordStaysMaskedWithItsClearButtonAtTheEnd() {
    QVERIFY(driver().press(QStringLiteral("Password")));
    QQuickItem* field = nullptr;
    QTRY_VERIFY((field = driver().object(QStringLiteral("passwordField"))));
    QVERIFY(driver().press(QStringLiteral("Lock Inbox")));
    QTRY_VERIFY(field->isEnabled());
    // While the field is empty there is no clear button; it appears only once there is text to
    // remove.
    QVERIFY(driver().named(QStringLiteral("Clear")).isEmpty());
    replaceText(field, QStringLiteral("73915"));
    // Five typed digits must show as five mask characters. The next check looks for the first
    // digit, 7, which would appear if the text were shown in clear.
    QCOMPARE(field->property("displayText").toString().size(), 5);
    QVERIFY(!field->property("displayText").toString().contains(QLatin1Char('7')));
    QVERIFY(driver().named(QStringLiteral("Show")).isEmpty());
    QList<QQuickItem*> clear;
    QTRY_COMPARE((clear = driver().named(QStringLiteral("Clear"))).size(), 1);
    // The button's rectangle is mapped into the field's coordinates, so its edges can be compared
    // directly with the field's width and padding.
    const QRectF button = clear.front()->mapRectToItem(field, QRectF(0, 0, clear.front()->width(), clear.front()->height()));
    QVERIFY(button.left() > field->width() / 2 && button.right() <= field->width());
    // The text ends where the right padding begins, and the button must start no earlier. In a
    // field 300 wide with a right padding of 40, its left edge must be at 260 or beyond.
    QVERIFY(button.left() >= field->width() - field->property("rightPadding").toReal());
    QVERIFY(driver().press(QStringLiteral("Clear")));
    QTRY_COMPARE(field->property("text").toString(), QString());
  }

  void blankDeviceNameCannotBeConfirmed() {
    QVERIFY(driver().press(QStringLiteral("Device name")));
    QQuickItem* field = nullptr;
    QTRY_VERIFY((field = driver().object(QStringLiteral("textInputField"))));
    // Three spaces are not an empty string, but nothing is left of them after trimming, so they
    // must be refused like an empty name.
    replaceText(field, QStringLiteral("   "));
    QQuickItem* confirm = driver().object(QStringLiteral("textInputConfirm"));
    QVERIFY(confirm);
    QVERIFY(!confirm->isEnabled());
    // Return is a second way to confirm, apart from the button, so it has to be refused too: the
    // dialog stays open and the name stays "Desk".
    QTest::keyClick(ui_->window(), Qt::Key_Return);
    QCOMPARE(ui_->host().routeCount(), 1);
    QCOMPARE(settings().state().deviceName, QStringLiteral("Desk"));
  }

  void portDialogShowsEachFieldsErrorAndKeepsTheText_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // The letter makes this text no number at all, although it starts with valid digits; reading
    // only the leading 80 would wrongly accept it.
    QTest::newRow("port") << "portField" << "80a" << "Enter a port from 1 to 65535.";
    QTest::newRow("multicast") << "multicastField" << "240.0.0.1"
                               << currentTranslations().multicastGroupInvalid();
    // The range runs backwards: its last part starts at 200 and ends at 100.
    QTest::newRow("range") << "scanIpRangeField" << "127.0.0.200-100" << "Invalid IP range";
  }

  void portDialogShowsEachFieldsErrorAndKeepsTheText() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, error);
    // This setting is stored before the bytes are read, so its own write is not taken for one made
    // by the dialog.
    settings().setFullNetScan(true);
    const QByteArray storedBefore = storeBytes();
    QVERIFY(driver().press(QStringLiteral("Port & Discovery")));
    QQuickItem* holder = nullptr;
    QTRY_VERIFY((holder = driver().object(field)));
    // The named object is a wrapper around the text input. The input itself is reached through the
    // wrapper's "field" property, and typing has to go there.
    auto* input = holder->property("field").value<QQuickItem*>();
    QVERIFY(input);
    replaceText(input, text);
    QTest::keyClick(ui_->window(), Qt::Key_Return);
    QTRY_VERIFY(!driver().named(error).isEmpty());
    QCOMPARE(ui_->host().routeCount(), 1);
    // The refused text stays in the field so that it can be corrected, and the store file is byte
    // for byte what it was before.
    QCOMPARE(input->property("text").toString(), text);
    QCOMPARE(storeBytes(), storedBefore);
  }

  // A changed port restarts the server on it; the old port refuses.
  void confirmedNewPortServes() {
    // Puts the server on a port known to be free and waits for the task to finish, so the old port
    // is a definite number that was really served.
    const auto started = test::runTask(runtime_->server().restartServerWith(QStringLiteral("Desk"), freeTcpPort()));
    QVERIFY(started.has_value());
    const int oldPort = started->port;
    // Asked for while the server still holds the old port, so the system hands out a different
    // one.
    const int newPort = freeTcpPort();
    QVERIFY(driver().press(QStringLiteral("Port & Discovery")));
    QQuickItem* holder = nullptr;
    QTRY_VERIFY((holder = driver().object(QStringLiteral("portField"))));
    replaceText(holder->property("field").value<QQuickItem*>(), QString::number(newPort));
    QVERIFY(driver().press(QStringLiteral("Confirm")));
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    // The restart may finish after the dialog has closed, so the server's port is waited for.
    QTRY_COMPARE(runtime_->server().state()->port, newPort);
    QCOMPARE(settings().state().port, newPort);
    QVERIFY(newPort != oldPort);
    QTcpSocket old;
    old.connectToHost(QHostAddress::LocalHost, quint16(oldPort));
    // The connection must fail within two seconds, which shows that the server moved and did not
    // open a second port beside the first.
    QVERIFY(!old.waitForConnected(2000));
  }

  void accentHexFieldTakesSixDigitsOnly_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::optional<std::uint32_t>>("stored");
    // An empty value means nothing gets stored, since the test clears the colour before it types.
    const std::optional<std::uint32_t> unchanged;
    // Colours are stored as alpha, red, green, blue. The field takes only the last three, and full
    // alpha is added: E91E63 becomes 0xFFE91E63.
    QTest::newRow("upper") << "E91E63" << std::optional<std::uint32_t>(0xFFE91E63);
    QTest::newRow("hash, lower") << "#e91e63" << std::optional<std::uint32_t>(0xFFE91E63);
    QTest::newRow("five digits") << "E91E6" << unchanged;
    QTest::newRow("not hex") << "GG0000" << unchanged;
    // Eight digits are refused even though they are valid hex, because the field takes no alpha.
    QTest::newRow("with alpha") << "80E91E63" << unchanged;
  }

  void accentHexFieldTakesSixDigitsOnly() {
    QFETCH(QString, typed);
    QFETCH(std::optional<std::uint32_t>, stored);
    settings().setPrimaryColor(std::nullopt);
    QVERIFY(driver().press(QStringLiteral("Accent color")));
    QQuickItem* field = nullptr;
    QTRY_VERIFY((field = driver().object(QStringLiteral("accentHexField"))));
    replaceText(field, typed);
    QTest::keyClick(ui_->window(), Qt::Key_Return);
    // Return stores an accepted colour while the dialog is still open, so it can be read before
    // anything is closed.
    QCOMPARE(settings().state().primaryColor, stored);
    const bool refused = !stored.has_value();
    // The error must show exactly when the text was refused: present for "E91E6", absent for
    // "#e91e63".
    QCOMPARE(!driver().named(currentTranslations().invalidColorCode()).isEmpty(), refused);
    // Cancel puts back the colour the dialog opened with: none.
    QVERIFY(driver().press(QStringLiteral("Cancel")));
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    QCOMPARE(settings().state().primaryColor, std::optional<std::uint32_t>());
  }

  // The window wears the colour under the pointer; the store is written once, at the end.
  void wheelDragStoresOnceWhenItEnds() {
    QVERIFY(driver().press(QStringLiteral("Accent color")));
    QTRY_VERIFY(!driver().named(QStringLiteral("Custom")).isEmpty());
    QVERIFY(driver().press(QStringLiteral("Custom")));
    QQuickItem* wheel = nullptr;
    QTRY_VERIFY((wheel = driver().object(QStringLiteral("accentWheel"))));
    // Counts only changes of the colour, so updates of other settings during the drag do not
    // disturb the result.
    int writes = 0;
    Subscription listener = settings().listen([&](const SettingsState& previous, const SettingsState& next) {
      if (previous.primaryColor != next.primaryColor) ++writes;
    });
    // Mouse events are given in window coordinates, so the centre is mapped from the wheel to the
    // scene.
    const QPointF centre = wheel->mapToScene(QPointF(wheel->width() / 2, wheel->height() / 2));
    // Four pixels inside the edge, so that rounding to whole pixels does not carry the pointer off
    // the wheel.
    const qreal radius = wheel->width() / 2 - 4;
    QTest::mousePress(ui_->window(), Qt::LeftButton, {}, centre.toPoint());
    for (int step = 1; step <= 200; ++step) {
      // Two hundred steps of 1.8 degrees make one full turn, which ends at angle zero, where the
      // button is released.
      const qreal angle = step * 2 * M_PI / 200;
      QTest::mouseMove(ui_->window(), (centre + QPointF(std::cos(angle), std::sin(angle)) * radius).toPoint());
    }
    // Must be checked before the release: after 200 moves with the button held, nothing has been
    // stored yet.
    QCOMPARE(writes, 0);
    QTest::mouseRelease(ui_->window(), Qt::LeftButton, {}, (centre + QPointF(radius, 0)).toPoint());
    listener.reset();
    QCOMPARE(writes, 1);
    QVERIFY(settings().state().primaryColor.has_value());
    // A colour picked on the wheel is stored fully opaque, like one typed as hex.
    QCOMPARE(qAlpha(*settings().state().primaryColor), 255);
  }

  void systemColourBoxTwiceFromACustomColourStoresTheDefault() {
    settings().setPrimaryColor(0xFFE91E63);
    QVERIFY(driver().press(QStringLiteral("Accent color")));
    QTRY_VERIFY(!driver().named(QStringLiteral("Dynamic color")).isEmpty());
    QVERIFY(driver().press(QStringLiteral("Dynamic color")));
    // The first press drops the custom colour; the empty value stands for following the system's
    // colour.
    QCOMPARE(settings().state().primaryColor, std::optional<std::uint32_t>());
    QVERIFY(driver().press(QStringLiteral("Dynamic color")));
    // The second press turns the system colour off. The custom colour is not brought back; the
    // default is stored, 4281244325, which is 0xFF2E9AA5 in hex.
    QCOMPARE(settings().state().primaryColor, std::optional<std::uint32_t>(4281244325u));
  }

  // The choice takes effect at once: the page speaks Arabic and is mirrored.
  void languageChoiceChangesTheTextsAtOnce() {
    QVERIFY(driver().press(QStringLiteral("Language")));
    // The entry is looked up by the name the Arabic catalogue gives its own language, so it is
    // found while the page is still in English.
    const QString arabic = LocaleSettings::instance().translationsFor(AppLocale::ar)->languageName();
    QTRY_VERIFY(!driver().named(arabic).isEmpty());
    QVERIFY(driver().press(arabic));
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    QCOMPARE(settings().state().locale, std::optional<QString>(QStringLiteral("ar")));
    QCOMPARE(currentAppLocale(), AppLocale::ar);
    QTRY_VERIFY(ui_->host().rightToLeft());
    // currentTranslations() now returns the Arabic catalogue, so this waits for the row under its
    // new name.
    QTRY_VERIFY(!driver().named(currentTranslations().language()).isEmpty());
    // Guards the checks around it: if both languages used the same word, finding the new name and
    // missing the old one would prove nothing.
    QVERIFY(currentTranslations().language() != QStringLiteral("Language"));
    QVERIFY(driver().named(QStringLiteral("Language")).isEmpty());
  }

  // One pkexec call for the ports as typed; its output is shown.
  void firewallLinkRunsOneCommandAndShowsItsOutput() {
    QTemporaryDir etc;
    // The detector is given this file as its ufw configuration, so the test does not depend on how
    // ufw is set up on the machine.
    QFile ufw(etc.filePath(QStringLiteral("ufw.conf")));
    QVERIFY(ufw.open(QIODevice::WriteOnly) && ufw.write("ENABLED=yes\n") > 0);
    ufw.close();
    ui_->settingsRoom().replaceFirewall(
        std::make_unique<LinuxFirewallRules>(FirewallDetector(QDBusConnection::systemBus(), ufw.fileName())));
    // Removes what an earlier call may have recorded, so the arguments read below come from this
    // press.
    QFile::remove(argvLog());
    QVERIFY(driver().press(QStringLiteral("Port & Discovery")));
    QQuickItem* holder = nullptr;
    QTRY_VERIFY((holder = driver().object(QStringLiteral("portField"))));
    replaceText(holder->property("field").value<QQuickItem*>(), QStringLiteral("5000"));
    QVERIFY(driver().press(QStringLiteral("Update Firewall Rules")));
    // A child process has to start and finish first, so the wait is longer than the usual five
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!driver().named(currentTranslations().firewallUpdated()).isEmpty(), 10000);
    // Two routes: the port dialog stays open and the result lies over it.
    QTRY_COMPARE(ui_->host().routeCount(), 2);
    QFile log(argvLog());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Each argument ends in a NUL, so the split leaves one empty item at the end: two arguments
    // give three items. Five items therefore mean at least four arguments.
    const QList<QByteArray> argv = log.readAll().split('\0');
    QVERIFY(argv.size() >= 5);
    QCOMPARE(argv[0], QByteArray("/bin/sh"));
    QCOMPARE(argv[1], QByteArray("-c"));
    // The port must be an argument of its own; a number placed inside the script text would not
    // match a whole item.
    QVERIFY(argv.contains(QByteArray("5000")));
    QVERIFY(test::shownInWindow(driver().object(QStringLiteral("firewallOutput"))));
    // Trimmed because echo ends its line with a line break.
    QCOMPARE(driver().object(QStringLiteral("firewallOutput"))->property("text").toString().trimmed(),
             QStringLiteral("Rules updated"));
    // The link stores nothing.
    QVERIFY(settings().state().port != 5000);
  }

 private:
  // Valid only between init() and cleanup(), while the UI root exists.
  QQuickWindow& window() { return *ui_->window(); }
  // Built anew for each call, so a driver never outlives the window of the test it was made for.
  test::ScreenDriver driver() { return test::ScreenDriver(window()); }
  SettingsService& settings() { return container_->settings(); }
  QString shimFolder() const { return shimDir_.filePath(QStringLiteral("shim")); }
  QString argvLog() const { return shimDir_.filePath(QStringLiteral("pkexec-argv")); }

  // Gives empty bytes when the file cannot be opened, for example before the first write. A later
  // write still compares as different.
  QByteArray storeBytes() const {
    QFile file(support_->filePath(QString::fromLatin1(PreferenceStore::fileName)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // QVERIFY returns only from the function it stands in: a failure here marks the test as failed,
  // but the calling test goes on with its next line.
  void replaceText(QQuickItem* field, const QString& text) { QVERIFY(driver().type(field, text)); }

  // Belongs to the test object and not to a single test, because PATH points into it for the whole
  // run.
  QTemporaryDir shimDir_;
  // The members from here on are declared in the order they depend on each other. C++ destroys
  // them in reverse, which matches cleanup().
  std::unique_ptr<QTemporaryDir> support_;
  std::unique_ptr<AppContainer> container_;
  std::unique_ptr<AppRuntime> runtime_;
  std::unique_ptr<UiRoot> ui_;
};

int main(int argc, char** argv) {
  // Offscreen, with private runtime and configuration folders: the autostart entry is
  // written there.
  test::prepareQmlEnvironment();
  QTemporaryDir configDir;
  // Set before the application object exists, so that all code asking for the configuration folder
  // gets this one. The autostart test builds its path from the same variable.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir.path()));
  QGuiApplication app(argc, argv);
  TestSettingsScreens test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_settings_screens.moc"
