/*
 * Drives the settings page's actions from the user's answer to their effect on a live server. Each
 * test starts a TransferInstance, builds a Page on its services, scripts what a dialog would
 * return and runs the model's coroutine to its end with runTask. It then compares what the server
 * serves with what the settings hold, since the two must agree after every restart, including a
 * failed one. The instance has to be created before the Page, whose model uses the instance's
 * services.
 */
#include "../../transfer/e2e/transfer_instance.h"

#include "l10n/locale_settings.h"
#include "platform/autostart_entry.h"
#include "ui/settings/device_name_editor.h"
#include "ui/settings/settings_page_model.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>

using namespace pelmora;
using namespace pelmora::test;

namespace {

// The login start of a system that refuses or follows each request.
class RecordingAutostart : public AutostartEntry {
 public:
  // The request is recorded before the answer is given, so a refused one is seen by the tests too.
  bool setAutostart(bool enable) override {
    requests.push_back(enable);
    return works;
  }
  bool works = true;
  std::vector<bool> requests;
};

// True only for an active refusal within two seconds. A connection that succeeds, a timeout or
// another socket error gives false, so a port that merely stays silent does not pass as closed.
bool refusesConnections(int port) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, quint16(port));
  return !socket.waitForConnected(2000) && socket.error() == QAbstractSocket::ConnectionRefusedError;
}

}  // namespace

// The settings page over the program's own wiring: a container over a temporary
// store, AppRuntime, and a real server on loopback. Only the user (the dialogs'
// answers) is scripted.
class TestSettingsPageModel : public QObject {
  Q_OBJECT

  struct Page {
    // The callbacks capture this, so a Page must stay where it was built: a copy or a move would
    // leave its model writing to the old object.
    explicit Page(TransferInstance& instance)
        : model(SettingsPageModelDependencies{
              .settings = instance.container().settings(),
              .server = instance.runtime().server(),
              .serverRestart = instance.runtime().serverRestart(),
              .autostart = autostart,
              .dynamicColors = std::nullopt,
              .desktop = true,
              .showError = [this](QString text) { errors << text; },
              .askText = [this](QString, QString initial) -> QCoro::Task<std::optional<QString>> {
                // Keeps the text the dialog would open with, so a test can check which name was
                // offered for editing.
                initialTexts << initial;
                const std::optional<QString> answer = nameAnswer;  // GCC 12 moves from a named member
                co_return answer;
              },
              .openPortDiscoveryDialog = [this]() -> QCoro::Task<std::optional<int>> {
                // The dialog stores before it answers, as the real one does.
                const std::optional<int> answer = dialogStores ? dialogStores() : dialogAnswer;
                co_return answer;
              },
          }) {}

    // These members are declared before the model because it gets a reference to autostart and
    // callbacks that use the others. They are built before it and destroyed after it.
    RecordingAutostart autostart;
    QStringList errors;
    QStringList initialTexts;
    // An empty answer stands for a cancelled dialog.
    std::optional<QString> nameAnswer;
    std::optional<int> dialogAnswer;
    // When set, this takes the place of dialogAnswer and may write to the store first, as a
    // confirmed dialog does. Set it to nullptr to return to the fixed answer.
    std::function<std::optional<int>()> dialogStores;
    SettingsPageModel model;
  };

  // What the port and discovery dialog does on confirm: one store write, then its port.
  static std::function<std::optional<int>()> storesPort(SettingsService& settings, int port) {
    // The service is captured by reference and must outlive the returned function; the port is
    // captured by value.
    return [&settings, port]() -> std::optional<int> {
      // Port and discovery values are written as one group, so the others are filled in from the
      // current state and only the port can differ.
      PortDiscoveryValues values{.port = port,
                                 .multicastGroup = settings.state().multicastGroup,
                                 .multicastPort = settings.state().multicastPort,
                                 .multicastScan = settings.state().multicastScan,
                                 .mdnsScan = settings.state().mdnsScan,
                                 .fullNetScan = settings.state().fullNetScan,
                                 .scanIpRange = settings.state().scanIpRange};
      settings.setPortAndDiscovery(values);
      // Answers with the port the settings hold after the write, not with the one asked for.
      return settings.state().port;
    };
  }

  // Identifies the running listener: the same pointer before and after means no restart. Holding
  // the shared_ptr keeps the old server object alive, so a new one cannot reuse its address and
  // look unchanged. The state is dereferenced unchecked, so call this only while the server runs.
  static std::shared_ptr<HttpsServer> listener(TransferInstance& instance) {
    return instance.runtime().server().state()->httpServer;
  }

 private slots:
  void unchangedConfirmKeepsTheRunningServer() {
    TransferInstance instance(QStringLiteral("Desk"), 1);
    Page page(instance);
    const auto before = listener(instance);
    // The dialog confirms the port already being served, so a write takes place but there is
    // nothing to restart for.
    page.dialogStores = storesPort(instance.container().settings(), instance.port());
    runTask(page.model.runOpenPortDiscoveryDialog());
    QCOMPARE(listener(instance), before);
    QVERIFY(page.errors.isEmpty());

    // Cancelling restarts nothing either.
    page.dialogStores = nullptr;
    // With no dialogStores function set, this empty answer is what the dialog returns.
    page.dialogAnswer = std::nullopt;
    runTask(page.model.runOpenPortDiscoveryDialog());
    QCOMPARE(listener(instance), before);
  }

  void newPortServesAndTheOldOneRefuses() {
    TransferInstance instance(QStringLiteral("Desk"), 1);
    Page page(instance);
    const int oldPort = instance.port();
    const int newPort = freeTcpPort();
    page.dialogStores = storesPort(instance.container().settings(), newPort);
    runTask(page.model.runOpenPortDiscoveryDialog());

    QVERIFY2(page.errors.isEmpty(), qPrintable(page.errors.join(u'\n')));
    QCOMPARE(instance.runtime().server().state()->port, newPort);
    QCOMPARE(instance.container().settings().state().port, newPort);
    // The state alone would not prove that the port answers, so this waits for a real HTTPS reply
    // under the instance's identity.
    runTask(ServerService::waitForHttpsReady(instance.identity(), newPort));
    // The old listener must be closed, not just left out of the state.
    QVERIFY(refusesConnections(oldPort));
  }

  // The dialog has already stored the taken port when the restart fails. Recovery therefore has
  // two parts: serving on the old port again and writing that port back to the settings.
  void aPortInUseBringsTheServerBackWhereItWas() {
    TransferInstance instance(QStringLiteral("Desk"), 1);
    Page page(instance);
    const int oldPort = instance.port();
    QTcpServer squatter;
    // Port 0 lets the system choose a free port, and the squatter holds it until the test ends, so
    // the restart cannot bind it.
    QVERIFY(squatter.listen(QHostAddress::AnyIPv4, 0));
    const int taken = squatter.serverPort();
    page.dialogStores = storesPort(instance.container().settings(), taken);
    runTask(page.model.runOpenPortDiscoveryDialog());

    QCOMPARE(page.errors.size(), 1);
    // Only the beginning is compared, because the reason after the colon depends on the system.
    QVERIFY2(page.errors.front().startsWith(QStringLiteral("Port %1 cannot be used: ").arg(taken)),
             qPrintable(page.errors.front()));
    QCOMPARE(instance.runtime().server().state()->port, oldPort);
    QCOMPARE(instance.container().settings().state().port, oldPort);
    // Read from the persistence as well, since restoring only the service's state would bring the
    // unusable port back at the next start.
    QCOMPARE(instance.container().persistence().getPort(), oldPort);
    runTask(ServerService::waitForHttpsReady(instance.identity(), oldPort));
  }

  // Three restarts are requested before any of them is waited for. Whatever the order of the work
  // inside, the end state must combine the last port with the new name, and settings and server
  // must agree on both.
  void overlappingRestartsEndOnTheServingPort() {
    TransferInstance instance(QStringLiteral("Desk"), 1);
    Page page(instance);
    SettingsService& settings = instance.container().settings();
    const int first = freeTcpPort();
    int second = freeTcpPort();
    while (second == first) second = freeTcpPort();

    page.dialogStores = storesPort(settings, first);
    // A QCoro task starts running when it is called and not when it is awaited. This one can
    // therefore pick up the first port before dialogStores is replaced on the next line.
    QCoro::Task<> a = page.model.runOpenPortDiscoveryDialog();
    page.dialogStores = storesPort(settings, second);
    QCoro::Task<> b = page.model.runOpenPortDiscoveryDialog();
    page.nameAnswer = QStringLiteral("Renamed");
    QCoro::Task<> c = page.model.runEditDeviceName();
    // The tasks are moved because a Task cannot be copied. All three have to finish before the
    // state is compared.
    runTask(std::move(a));
    runTask(std::move(b));
    runTask(std::move(c));

    QVERIFY2(page.errors.isEmpty(), qPrintable(page.errors.join(u'\n')));
    const ServerState serving = *instance.runtime().server().state();
    QCOMPARE(serving.port, second);
    QCOMPARE(settings.state().port, serving.port);
    QCOMPARE(serving.alias, QStringLiteral("Renamed"));
    QCOMPARE(settings.state().deviceName, serving.alias);
    // The port in the middle must not be left open by a restart that was overtaken.
    QVERIFY(refusesConnections(first));
  }

  // "  Laptop  " becomes "Laptop" before it goes anywhere, so the store, the server, the device
  // announced by discovery and the page all show the same trimmed name.
  void deviceNameIsTrimmedAndServed() {
    TransferInstance instance(QStringLiteral("Desk"), 1);
    Page page(instance);
    page.nameAnswer = QStringLiteral("  Laptop  ");
    runTask(page.model.runEditDeviceName());
    QCOMPARE(page.initialTexts, QStringList{QStringLiteral("Desk")});
    QCOMPARE(instance.container().settings().state().deviceName, QStringLiteral("Laptop"));
    QCOMPARE(instance.runtime().server().state()->alias, QStringLiteral("Laptop"));
    QCOMPARE(instance.runtime().discovery().ownDevice().alias, QStringLiteral("Laptop"));
    QCOMPARE(page.model.deviceName(), QStringLiteral("Laptop"));
  }

  // A restart forgets the devices found under the old settings and scans again.
  void restartForgetsTheNearbyDevicesAndScansAgain() {
    TransferInstance instance(QStringLiteral("Desk"), 1);
    Page page(instance);
    NearbyDevicesNotifier& nearby = instance.runtime().discovery().nearbyDevices();
    // A made-up device on a loopback address and a free port, where nothing is expected to answer,
    // so that the new scan does not find it again.
    const Device stale{QStringLiteral("127.0.0.77"), freeTcpPort(), QStringLiteral("fp-stale"), QStringLiteral("Old"),
                       QStringLiteral("Pixel 8"), DeviceType::android};
    nearby.addOrUpdateDevice(stale);
    QVERIFY(nearby.state().devices.contains(stale.ip));
    bool scannedAfterForgetting = false;
    bool forgotten = false;
    const auto listener = nearby.listen([&](const NearbyDevicesState&, const NearbyDevicesState& next) {
      // The order of these two checks matters: a single state change that drops the device and
      // starts scanning sets both flags. A scan that was running before the device was dropped
      // does not count.
      if (!next.devices.contains(stale.ip)) forgotten = true;
      if (forgotten && next.scanningNow) scannedAfterForgetting = true;
    });
    page.nameAnswer = QStringLiteral("Laptop");
    runTask(page.model.runEditDeviceName());
    QVERIFY(forgotten);
    // Forgetting must be done when the edit returns, but the scan may begin later, so this check
    // keeps the event loop turning.
    QTRY_VERIFY(scannedAfterForgetting);
    QVERIFY(!nearby.state().devices.contains(stale.ip));
  }

  // The two entry points differ in one case: an unchanged name on a stopped server starts it from
  // the settings page but not from the devices tab. A blank answer does nothing in either place,
  // even with the server stopped.
  void deviceNameEditRestartsOnlyForAChangeOrAStoppedServer_data() {
    QTest::addColumn<bool>("devicesTab");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("serverRunning");
    QTest::addColumn<bool>("restarts");
    QTest::newRow("settings, unchanged, running") << false << "Desk" << true << false;
    QTest::newRow("settings, unchanged, stopped") << false << "Desk" << false << true;
    QTest::newRow("settings, blanks") << false << "   " << false << false;
    QTest::newRow("settings, changed") << false << "Other" << true << true;
    // The devices tab's header never restarts for an unchanged name.
    QTest::newRow("devices, unchanged, stopped") << true << "Desk" << false << false;
    QTest::newRow("devices, blanks") << true << "   " << true << false;
    QTest::newRow("devices, changed, trimmed") << true << "  Other  " << true << true;
    QTest::newRow("devices, changed, stopped") << true << "Other" << false << true;
  }

  void deviceNameEditRestartsOnlyForAChangeOrAStoppedServer() {
    QFETCH(bool, devicesTab);
    QFETCH(QString, answer);
    QFETCH(bool, serverRunning);
    QFETCH(bool, restarts);
    TransferInstance instance(QStringLiteral("Desk"), 1);
    Page page(instance);
    if (!serverRunning) runTask(instance.stopServer());
    // Compared with the state after the edit to detect a restart. This also works for a stopped
    // server, where there is no listener to compare.
    const auto before = instance.runtime().server().state();
    page.nameAnswer = answer;
    if (devicesTab) {
      // The devices tab uses the editor directly, without the page model. The editor is local to
      // this block, which is long enough because runTask returns only when its coroutine has
      // finished.
      DeviceNameEditor editor(DeviceNameEditorDependencies{
          .settings = instance.container().settings(),
          .server = instance.runtime().server(),
          .serverRestart = instance.runtime().serverRestart(),
          .askText = [&page](QString, QString) -> QCoro::Task<std::optional<QString>> {
            const std::optional<QString> answer = page.nameAnswer;
            co_return answer;
          },
          .showError = [&page](QString text) { page.errors << text; },
      });
      runTask(editor.editDeviceNameAndRestart());
    } else {
      runTask(page.model.runEditDeviceName());
    }
    QVERIFY(page.errors.isEmpty());
    const auto after = instance.runtime().server().state();
    QCOMPARE(after != before, restarts);
    if (restarts) QCOMPARE(after->alias, answer.trimmed());
    // When nothing restarts, the stored name must still be the original; a blank answer must not
    // overwrite it.
    QCOMPARE(instance.container().settings().state().deviceName, restarts ? answer.trimmed() : QStringLiteral("Desk"));
  }

  void gridSwitchSetsBothLayouts() {
    TransferInstance instance(QStringLiteral("Desk"), 1);
    Page page(instance);
    QSignalSpy changed(&page.model, &SettingsPageModel::settingsChanged);
    // The argument is the value to set, not a request to flip: false turns the grid off in both
    // layouts.
    page.model.toggleGridView(false);
    const SettingsState& s = instance.container().settings().state();
    QVERIFY(!s.gridView && !s.uploadGridView);
    QVERIFY(!page.model.gridView());
    QVERIFY(!changed.isEmpty());
  }

  void autostartStaysStoredWhenTheSystemRefuses() {
    TransferInstance instance(QStringLiteral("Desk"), 1);
    Page page(instance);
    // Starts from a stored false, so the true found below can only come from the toggle.
    instance.container().settings().setAutostart(false);
    page.autostart.works = false;
    runTask(page.model.runToggleAutostart(true));
    // The choice is kept even though the system refused it; the refusal is only reported.
    QVERIFY(instance.container().settings().state().autostart);
    QCOMPARE(page.autostart.requests, std::vector<bool>{true});
    QCOMPARE(page.errors, QStringList{QStringLiteral("Failed to edit autostart")});

    page.autostart.works = true;
    runTask(page.model.runToggleAutostart(false));
    // Still the one error from before: the accepted request adds none.
    QCOMPARE(page.errors.size(), 1);
  }

  void accentRowNamesTheColourItShows() {
    // The subtitles are compared as English text, so the language is fixed first.
    setAppLocale(AppLocale::en);
    TransferInstance instance(QStringLiteral("Desk"), 1);
    Page page(instance);
    SettingsService& settings = instance.container().settings();
    settings.setPrimaryColor(std::nullopt);
    QCOMPARE(page.model.accentColor(), QColor::fromRgba(0xFF2E9AA5));
    QCOMPARE(page.model.accentSubtitle(), QStringLiteral("Dynamic"));
    // The same colour as shown a moment ago, but now stored. The subtitle changes from "Dynamic"
    // to "Default", so it depends on what is stored and not only on the colour displayed.
    settings.setPrimaryColor(0xFF2E9AA5);
    QCOMPARE(page.model.accentSubtitle(), QStringLiteral("Default"));
    settings.setPrimaryColor(0xFF123456);
    QCOMPARE(page.model.accentSubtitle(), QStringLiteral("Custom"));
    QCOMPARE(page.model.accentColor(), QColor::fromRgba(0xFF123456));
  }

  void themeRowCyclesLightSystemDark() {
    TransferInstance instance(QStringLiteral("Desk"), 1);
    Page page(instance);
    SettingsService& settings = instance.container().settings();
    settings.setThemeMode(ThemeMode::system);
    // One step goes from system to dark, and the next wraps round from dark to light.
    page.model.cycleThemeMode();
    QCOMPARE(settings.state().themeMode, ThemeMode::dark);
    page.model.cycleThemeMode();
    QCOMPARE(settings.state().themeMode, ThemeMode::light);
    // Selecting is by position, where 1 is system, and does not depend on the current mode.
    page.model.selectThemeMode(1);
    QCOMPARE(settings.state().themeMode, ThemeMode::system);
  }

  void languageRowNamesTheStoredLanguage() {
    setAppLocale(AppLocale::en);
    TransferInstance instance(QStringLiteral("Desk"), 1);
    Page page(instance);
    QCOMPARE(page.model.languageSubtitle(), QStringLiteral("System"));
    instance.container().settings().setLocale(QStringLiteral("de"));
    // A language is listed under its own name, so German reads "Deutsch" while the interface is
    // English.
    QCOMPARE(page.model.languageSubtitle(), QStringLiteral("Deutsch"));
    QCOMPARE(page.model.feedbackUrl(), QString());  // no published page: the row is hidden
  }
};

QTEST_GUILESS_MAIN(TestSettingsPageModel)
#include "tst_settings_page_model.moc"
