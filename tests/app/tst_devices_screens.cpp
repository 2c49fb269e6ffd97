// The devices tab, its dialogs and the pairing request page over the program's own
// wiring, offscreen and pressed like a user would, with a second complete program on
// loopback as the peer.

#include "../transfer/e2e/transfer_instance.h"
#include "../ui/container_fixture.h"
#include "../ui/qml_test_support.h"
#include "../ui/screen_driver.h"

#include "app/ui_root.h"
#include "l10n/locale_settings.h"
#include "platform/desktop_window.h"
#include "transfer/wire/pair_dto.h"
#include "ui/common/display_text.h"
#include "ui/common/theme.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace pelmora;
using namespace pelmora::test;

namespace {

// The numbers pick the test identities of the two programs. The program under test runs as the
// desk, the other one connects or runs as the peer, and the tests recognise each by the
// certificateHash of its identity.
constexpr int deskIdentity = 51;
constexpr int peerIdentity = 52;

// Derives the id, fingerprint and pairId from the alias, so "Lab" is later found as "fp-Lab" and
// its pairId must still read "peer-Lab". Two calls with one alias give records that share a
// fingerprint, which unpairAsksFirst builds on.
FavoriteDevice paired(const QString& alias) {
  FavoriteDevice device;
  device.id = QStringLiteral("id-") + alias;
  device.fingerprint = QStringLiteral("fp-") + alias;
  device.ip = QStringLiteral("10.1.1.1");
  device.port = 41284;
  device.alias = alias;
  device.deviceType = DeviceType::windows;
  device.pairId = QStringLiteral("peer-") + alias;
  return device;
}

// The one box a peer's text is drawn in under `root`.
QQuickItem* peerTextBoxIn(QQuickItem* root) {
  // Null stands for none as well as for several boxes, so a caller's QVERIFY also fails when the
  // text is drawn twice.
  const QList<QQuickItem*> boxes = peerTextBoxes(root);
  return boxes.size() == 1 ? boxes.first() : nullptr;
}

// Names a stranger may send: a column of marks, marks with no letter, a name far wider
// than any window, a name of several lines.
void addHostileNames() {
  // Fills the data table of two tests, one for the device rows and one for the pairing page. Both
  // fetch the column by the name "alias", so the two must keep matching.
  QTest::addColumn<QString>("alias");
  // One letter carrying 9000 marks is a string of 9001 units that draws as a single character:
  // narrow, but able to pile far above its line. A limit on width alone would not catch it.
  QTest::newRow("9000 combining marks") << QStringLiteral("A") + QString(9000, QChar(0x0301));
  QTest::newRow("marks with no letter") << QString(9000, QChar(0x0489));
  QTest::newRow("10000 characters") << QString(10000, QLatin1Char('W'));
  QTest::newRow("line breaks") << QStringLiteral("Ada\nphone\r\nin the\nhall\n\n\n\n");
}

// A peer behind a slow link: connections are accepted at once and joined to the peer
// only after `delayMs`.
class DelayedProxy : public QObject {
  Q_OBJECT

 public:
  // No port is given to listen, so the system picks a free one, and port() is what the dialog must
  // be told. The delay counts from each accepted connection, not from the start of the proxy.
  DelayedProxy(quint16 target, int delayMs) : target_(target), delayMs_(delayMs) {
    server_.listen(QHostAddress::LocalHost);
    // One signal may stand for several waiting connections, so the loop drains the queue until it
    // returns null.
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* client = server_.nextPendingConnection()) join(client);
    });
  }
  quint16 port() const { return server_.serverPort(); }

  bool accepted = false;
  // Counts what the target sent back, over all connections. It stays zero until a delay has run
  // out and the target has answered, which lets a test wait for a late answer.
  qint64 answeredBytes = 0;

 private:
  // Everything made for a connection lives as long as its client socket: upstream is its child and
  // the buffer is deleted when it is destroyed. A client that hangs up therefore takes the whole
  // join with it.
  void join(QTcpSocket* client) {
    accepted = true;
    auto* upstream = new QTcpSocket(client);
    auto* pending = new QByteArray;
    connect(client, &QObject::destroyed, [pending] { delete pending; });
    // What the client sends during the delay has nowhere to go yet and is kept in order in the
    // buffer. Without it the opening bytes of the TLS handshake would be lost and the peer could
    // never answer.
    connect(client, &QTcpSocket::readyRead, client, [client, upstream, pending] {
      if (upstream->state() == QAbstractSocket::ConnectedState) {
        upstream->write(client->readAll());
      } else {
        pending->append(client->readAll());
      }
    });
    // Each upstream socket connects once, so the buffer is flushed once, ahead of anything the
    // client sends later.
    connect(upstream, &QTcpSocket::connected, upstream, [upstream, pending] { upstream->write(*pending); });
    connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] {
      const QByteArray bytes = upstream->readAll();
      answeredBytes += bytes.size();
      client->write(bytes);
    });
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    // With the client as context the timer is dropped when the client is gone, so the lambda never
    // touches a deleted upstream.
    QTimer::singleShot(delayMs_, client, [this, upstream] { upstream->connectToHost(QHostAddress::LocalHost, target_); });
  }

  QTcpServer server_;
  quint16 target_;
  int delayMs_;
};

}  // namespace

// Each test gets a fresh support folder and a running program from init, and cleanup takes both
// down again even after a failure. Tests press items found by name in the real window and then
// read the outcome from the favorites service, the stored file or the peer. Slots ending in _data
// supply the rows for the test of the same name. A test may call stop and start itself to see what
// a second run reads from the same folder.
class TestDevicesScreens : public QObject {
  Q_OBJECT

  std::optional<QTemporaryDir> support_;
  // Declared in the order they depend on each other: the runtime refers to the container and the
  // window, and the interface to the container and the runtime. Members are destroyed in reverse,
  // so moving one could leave a dangling reference.
  std::unique_ptr<AppContainer> container_;
  std::unique_ptr<DesktopWindow> window_;
  std::unique_ptr<AppRuntime> runtime_;
  std::unique_ptr<UiRoot> ui_;
  std::unique_ptr<TransferInstance> peer_;

  QQuickWindow& window() { return *ui_->window(); }
  test::ScreenDriver driver() { return test::ScreenDriver(window()); }
  FavoritesService& favorites() { return container_->favorites(); }

  QList<QQuickItem*> items(const QString& name) { return driver().objects(name); }
  QQuickItem* item(const QString& name) { return driver().object(name); }

  // A list's delegates keep their place among the items when rows move: top to bottom
  // as shown.
  QList<QQuickItem*> shownInOrder(const QString& name) {
    // After the sort first() is the top row and last() the bottom one, which is how the tests
    // choose the handle or button of a certain row.
    QList<QQuickItem*> found = items(name);
    std::sort(found.begin(), found.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y(); });
    return found;
  }

  // Scene coordinates are the window's own, which is what the simulated mouse events expect.
  static QPoint centreOf(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

  bool click(QQuickItem* target) { return driver().click(target); }
  // A tap on the control of that name.
  bool clickText(const QString& name) { return click(driver().pressable(name)); }

  // Presses at `from`, moves in small steps by `dy`, releases: a finger on the glass.
  void drag(QPoint from, int dy) {
    driver().settle();
    QTest::mousePress(&window(), Qt::LeftButton, {}, from);
    const int steps = 12;
    for (int step = 1; step <= steps; ++step) {
      // Multiplying before dividing keeps rounding errors from adding up: for dy 90 the offsets
      // are 7, 15, 22 and so on, and the twelfth is exactly 90.
      QTest::mouseMove(&window(), from + QPoint(0, dy * step / steps));
    }
    QTest::mouseRelease(&window(), Qt::LeftButton, {}, from + QPoint(0, dy));
  }

  // A failed QVERIFY returns from this helper only. The test is marked as failed, but the calling
  // test goes on with its next line.
  void typeInto(QQuickItem* field, const QString& text) { QVERIFY(driver().type(field, text)); }

  // Reads the file on disk rather than the service's state, so a test sees what was really
  // written. An unopened file or a missing "devices" key both give an empty array; callers that
  // compare two results must rule that out first.
  QByteArray storedDevices() const {
    QFile file(QDir(support_->path()).filePath(QStringLiteral("preferences.json")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const Json values = Json::parse(file.readAll().toStdString());
    return values.contains("devices") ? QByteArray::fromStdString(values["devices"].dump()) : QByteArray();
  }

  // Lists the names the devices sent, not the edited ones, in the order the service keeps them.
  QStringList rowAliases() const {
    QStringList names;
    for (const FavoriteDevice& device : container_->favorites().state()) names << device.alias;
    return names;
  }

  // The program over the support folder as it is: what the store holds is read anew.
  void start() {
    // The name and port are set before the runtime starts, because its startup tasks bring up the
    // server. The container reads whatever the folder holds, so a second start sees the devices
    // stored by the first.
    container_ = containerOverStore(support_->path(), {.identity = deskIdentity});
    // A user who has seen the welcome: it would cover the home page.
    container_->persistence().setWelcomeCompleted();
    container_->settings().setDeviceName(QStringLiteral("Desk"));
    // Picked anew on every start, so the port can change within one test. Tests read it from the
    // settings instead of remembering it.
    container_->settings().setPort(freeTcpPort());
    // The window object is made before the interface, so the callback looks ui_ up when it is
    // called and answers false while there is none, both early in start and during stop.
    window_ = std::make_unique<DesktopWindow>([this] { return ui_ && ui_->host().isMounted(); });
    runtime_ = std::make_unique<AppRuntime>(*container_, window_.get());
    ui_ = std::make_unique<UiRoot>(UiRootDependencies{.container = *container_, .runtime = *runtime_});
    QVERIFY(ui_->load());
    window_->attach(ui_->window());
    QVERIFY(showInstantly(window(), QSize(1000, 700)));
    runTask(runtime_->runStartupTasks(), 60000);
    // Pairing requests from outside need a listening server; without this check they would only
    // show up as timeouts far from the cause.
    QVERIFY(runtime_->server().state());
  }

  // Takes things down against the order of start: the interface before the runtime it refers to,
  // the server before its runtime, the window after the runtime that holds its pointer. The checks
  // let it run after a start that broke off halfway. The support folder stays, so start can follow
  // at once.
  void stop() {
    peer_.reset();
    ui_.reset();
    if (runtime_ && runtime_->server().state()) runTask(runtime_->server().stopServer());
    runtime_.reset();
    window_.reset();
    container_.reset();
  }

  int pixelsDrawnOutside(QQuickItem* box) {
    driver().settle();
    return test::pixelsDrawnOutside(window(), box);
  }

  void openDevicesTab() {
    // The tab's content may not exist right after the selection, so the wait for the header's name
    // makes later lookups by name reliable.
    ui_->home().selectTab(indexOf(HomeTab::devices));
    QTRY_VERIFY(item(QStringLiteral("ownAlias")));
  }

 private slots:
  void initTestCase() {
    QAccessible::setActive(true);
    // Several tests compare with literal English text, such as "Pairing request ended", so the
    // language must not come from the machine.
    setAppLocale(AppLocale::en);
  }

  void init() {
    support_.emplace();
    QVERIFY(support_->isValid());
    start();
  }

  void cleanup() {
    stop();
    // A test may have switched to Arabic and failed before its end; resetting here keeps the next
    // one from inheriting it.
    setAppLocale(AppLocale::en);
  }

  void headerShowsTheRunningServersNameAndTheEmptyHint() {
    openDevicesTab();
    // U+2068 and U+2069 are the invisible marks that isolate a name's writing direction from the
    // text around it. They are part of the shown string, so expected texts must include them.
    QCOMPARE(item(QStringLiteral("ownAlias"))->property("text").toString(), QStringLiteral("\u2068Desk\u2069"));
    QVERIFY(items(QStringLiteral("pairedDevice")).isEmpty());
    QVERIFY(items(QStringLiteral("dragHandle")).isEmpty());
    runTask(runtime_->server().stopServer());
    QTRY_COMPARE(item(QStringLiteral("ownAlias"))->property("text").toString(), QStringLiteral("\u2068-\u2069"));
  }

  // One press on upload and one on hide must flip just those two, while the untouched overwrite
  // stays on. The pairId is not shown in the dialog and must survive the save.
  void editingAPairedDeviceStoresTheTypedNameAndChecks() {
    favorites().addFavorite(paired(QStringLiteral("Lab")));
    openDevicesTab();
    QVERIFY(click(item(QStringLiteral("pairedDevice"))));
    QTRY_VERIFY(item(QStringLiteral("startEditing")));
    QVERIFY(click(item(QStringLiteral("startEditing"))));
    QTRY_VERIFY(item(QStringLiteral("nameField")));
    typeInto(item(QStringLiteral("nameField")), QStringLiteral("  Lab PC "));
    QVERIFY(click(item(QStringLiteral("allowUpload"))));
    QVERIFY(click(item(QStringLiteral("hideDevice"))));
    // Confirm while the name is still being edited: the typed name, untrimmed.
    QVERIFY(click(item(QStringLiteral("saveDevice"))));
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    const FavoriteDevice stored = *favorites().find(QStringLiteral("fp-Lab"));
    QCOMPARE(stored.editedAlias, std::optional<QString>(QStringLiteral("  Lab PC ")));
    QVERIFY(!stored.allowUpload);
    QVERIFY(stored.allowOverwrite);
    QVERIFY(stored.hideDevice);
    QCOMPARE(stored.pairId, std::optional<QString>(QStringLiteral("peer-Lab")));
  }

  void leavingTheDialogStoresNothing_data() {
    QTest::addColumn<bool>("outside");
    QTest::newRow("cancel") << false;
    QTest::newRow("tap outside") << true;
  }

  // Two switches are changed before leaving, so there is something to lose. The stored devices are
  // then compared as text, which would reveal a change in any field.
  void leavingTheDialogStoresNothing() {
    QFETCH(bool, outside);
    favorites().addFavorite(paired(QStringLiteral("Lab")));
    openDevicesTab();
    const QByteArray before = storedDevices();
    // Two failed reads would compare as equal, so the first must have found something.
    QVERIFY(!before.isEmpty());
    QVERIFY(click(item(QStringLiteral("pairedDevice"))));
    QTRY_VERIFY(item(QStringLiteral("allowOverwrite")));
    QVERIFY(click(item(QStringLiteral("allowOverwrite"))));
    QVERIFY(click(item(QStringLiteral("hideDevice"))));
    if (outside) {
      // A point in the window's top left corner, which the centred content of the dialog does not
      // reach.
      QTest::mouseClick(&window(), Qt::LeftButton, {}, QPoint(5, 5));
    } else {
      QVERIFY(clickText(currentTranslations().cancelLabel()));
    }
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    QCOMPARE(storedDevices(), before);
  }

  void peerNamesShowAsPlainText() {
    favorites().addFavorite(paired(QStringLiteral("<b>X</b><img src=file:///etc/hosts>")));
    openDevicesTab();
    QQuickItem* row = item(QStringLiteral("pairedDevice"));
    QVERIFY(row);
    QCOMPARE(row->property("text").toString(), QStringLiteral("\u2068<b>X</b><img src=file:///etc/hosts>\u2069"));
    // The format is checked only for labels that match. The flag makes the test fail if none did,
    // where the loop alone would pass without checking anything.
    bool shownLiterally = false;
    for (QQuickItem* label : driver().textItems()) {
      if (row->isAncestorOf(label) && label->property("text").toString().contains(QStringLiteral("<b>X</b>"))) {
        QCOMPARE(label->property("textFormat").toInt(), int(Qt::PlainText));
        shownLiterally = true;
      }
    }
    QVERIFY(shownLiterally);
  }

  void hostileNamesStayInTheirRows_data() { addHostileNames(); }

  // Each name takes its row's one line, is drawn nowhere else, and leaves the row's
  // own button where a press finds it.
  void hostileNamesStayInTheirRows() {
    QFETCH(QString, alias);
    // The ordinary name goes in first and serves as the measure: the row below it must be exactly
    // as high, whatever its name holds.
    favorites().addFavorite(paired(QStringLiteral("Lab")));
    favorites().addFavorite(paired(alias));
    openDevicesTab();
    QTRY_COMPARE(items(QStringLiteral("pairedDevice")).size(), 2);
    const QList<QQuickItem*> rows = shownInOrder(QStringLiteral("pairedDevice"));
    QCOMPARE(rows[1]->property("text").toString(), displayPeerText(alias));
    QCOMPARE(rows[1]->height(), rows[0]->height());
    QQuickItem* box = peerTextBoxIn(rows[1]);
    QVERIFY(box);
    QVERIFY(sceneRectOf(rows[1]).contains(sceneRectOf(box)));
    QCOMPARE(pixelsDrawnOutside(box), 0);
    // The last button belongs to the row with the hostile name. That only "Lab" remains afterwards
    // proves the press hit that row's button and no other.
    QVERIFY(click(shownInOrder(QStringLiteral("unpair")).last()));
    QTRY_COMPARE(ui_->host().routeCount(), 1);
    QVERIFY(clickText(currentTranslations().confirmLabel()));
    QTRY_COMPARE(rowAliases(), QStringList{"Lab"});
  }

  // Asks to pair as a stranger of that name over a raw connection, which stays open
  // while the page is shown.
  void askToPair(RawHttpsClient& client, const Device& stranger) {
    // The raw client presents the peer's certificate, the same one whose hash stranger() gives as
    // fingerprint. The caller owns the client, since a closed connection would take the page away.
    QVERIFY(client.connect(quint16(container_->settings().state().port), &identity(peerIdentity)));
    const PairDto pair{TransferInstance::registerDtoOf(stranger), QStringLiteral("00bb")};
    client.send(request("POST", "/darova/tarvel/pair", QByteArray::fromStdString(toMap(pair).dump())));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("requesterName")), 15000);
    driver().settle();
  }

  static Device stranger(const QString& alias) {
    return Device{QStringLiteral("127.0.0.1"), 41284, identity(peerIdentity).certificateHash, alias,
                  QStringLiteral("Linux"), DeviceType::linux};
  }

  void pairingPageSpreadsItsColumn_data() {
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("left to right") << false;
    QTest::newRow("right to left") << true;
  }

  // The back button at the toolbar's leading edge; below, the title at the top, the
  // answers at the bottom and the requester between two equal flexible spaces.
  void pairingPageSpreadsItsColumn() {
    QFETCH(bool, rightToLeft);
    if (rightToLeft) {
      // init has already started the program in English, so it is restarted to build the interface
      // under the Arabic locale from the beginning.
      stop();
      setAppLocale(AppLocale::ar);
      start();
    }
    RawHttpsClient client;
    askToPair(client, stranger(QStringLiteral("Peer")));
    const QRect back = sceneRectOf(item(QStringLiteral("back")));
    QCOMPARE(back.top(), 4);
    // In a mirrored layout the leading edge is the right one, so the distance is taken from there.
    // In a window 1000 wide, a button 48 wide would have to sit at x 948 to leave 4.
    QCOMPARE(rightToLeft ? window().width() - back.x() - back.width() : back.x(), 4);
    const int gap = 16;  // 700 px high: the large sizes
    const QRect title = sceneRectOf(item(QStringLiteral("pairingTitle")));
    const QRect icon = sceneRectOf(item(QStringLiteral("requesterIcon")));
    const QRect ip = sceneRectOf(item(QStringLiteral("requesterIp")));
    const QRect settings = sceneRectOf(item(QStringLiteral("deviceSettings")));
    const QRect decline = sceneRectOf(item(QStringLiteral("decline")));
    QCOMPARE(title.y(), 56);
    QCOMPARE(decline.y() + decline.height(), window().height() - gap);
    // What is left of each space once the fixed gap is taken off. An odd remainder of 301 splits
    // into 150 and 151, so a difference of one passes. Asking for more than the gap rules out two
    // spaces that are equal only because both collapsed.
    const int above = icon.y() - (title.y() + title.height()) - gap;
    const int below = settings.y() - (ip.y() + ip.height()) - gap;
    QVERIFY2(above > gap && qAbs(above - below) <= 1, qPrintable(QStringLiteral("%1 %2").arg(above).arg(below)));
  }

  void pairingPageKeepsItsAnswersInView_data() { addHostileNames(); }

  // Whatever the name, it is drawn on its one line inside the page, and Approve and
  // Decline stay in view where a press finds them.
  void pairingPageKeepsItsAnswersInView() {
    QFETCH(QString, alias);
    RawHttpsClient client;
    askToPair(client, stranger(alias));
    QQuickItem* name = item(QStringLiteral("requesterName"));
    QCOMPARE(name->property("text").toString(), displayPeerText(alias));
    QQuickItem* box = peerTextBoxIn(name);
    QVERIFY(box);
    const QRect view = sceneRectOf(window().contentItem());
    QVERIFY(view.contains(sceneRectOf(box)));
    QCOMPARE(pixelsDrawnOutside(box), 0);
    for (const QString& answer : {QStringLiteral("approve"), QStringLiteral("decline")}) {
      QVERIFY2(view.contains(sceneRectOf(item(answer))), qPrintable(answer));
    }
    QVERIFY(click(item(QStringLiteral("approve"))));
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    const auto stored = favorites().find(identity(peerIdentity).certificateHash);
    QVERIFY(stored);
    // Only the display is shortened or cleaned: the page shows displayPeerText of the name, while
    // the stored record keeps the name as it was sent.
    QCOMPARE(stored->alias, alias);
  }

  void unpairAsksFirst_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("cancel keeps") << false;
    QTest::newRow("confirm removes every record") << true;
  }

  void unpairAsksFirst() {
    QFETCH(bool, confirm);
    // Two records of one fingerprint, as a store written before pairing replaced in
    // place may hold them: two rows, and unpairing one of them removes both.
    FavoriteDevice second = paired(QStringLiteral("Lab"));
    second.id = QStringLiteral("id-Lab-2");
    second.ip = QStringLiteral("10.1.1.2");
    // Written straight to the store, past the running service, so only the restart below brings
    // the records into the list.
    container_->persistence().setFavoriteDevices({paired(QStringLiteral("Lab")), paired(QStringLiteral("Other")), second});
    stop();
    start();
    QCOMPARE(rowAliases(), (QStringList{"Lab", "Other", "Lab"}));
    openDevicesTab();
    QTRY_COMPARE(items(QStringLiteral("unpair")).size(), 3);
    // The bottom row is the second "Lab", with its own id and address. The first must vanish with
    // it because both carry the fingerprint "fp-Lab".
    QVERIFY(click(shownInOrder(QStringLiteral("unpair")).last()));
    QTRY_COMPARE(ui_->host().routeCount(), 1);
    QVERIFY(clickText(confirm ? currentTranslations().confirmLabel() : currentTranslations().cancelLabel()));
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    QCOMPARE(rowAliases(), confirm ? QStringList{"Other"} : (QStringList{"Lab", "Other", "Lab"}));
    QTRY_COMPARE(items(QStringLiteral("pairedDevice")).size(), confirm ? 1 : 3);
    QCOMPARE(storedDevices().contains("fp-Lab"), !confirm);
    QVERIFY(storedDevices().contains("fp-Other"));
  }

  void draggingByTheHandleStoresTheOrderOnce() {
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
      favorites().addFavorite(paired(name));
    }
    openDevicesTab();
    QTRY_COMPARE(items(QStringLiteral("dragHandle")).size(), 3);
    int writes = 0;
    // Counts changes announced by the service, so a drag that stored each row it passed would be
    // counted more than once.
    const Subscription listener = favorites().listen([&writes](const auto&, const auto&) { ++writes; });
    const QList<QQuickItem*> rows = shownInOrder(QStringLiteral("pairedDevice"));
    // The distance between the tops of two rows, which includes any spacing and so is the true
    // step of one place in the list.
    const int rowHeight = int(rows[1]->mapToScene({0, 0}).y() - rows[0]->mapToScene({0, 0}).y());
    QVERIFY(rowHeight > 0);

    // The body of a row does not drag.
    drag(centreOf(rows[0]) - QPoint(rows[0]->width() / 4, 0), 3 * rowHeight);
    QTest::qWait(50);
    // The press on the row's body may have opened its dialog, which would cover the handles needed
    // next.
    ui_->host().closeAllRoutes();
    QCOMPARE(rowAliases(), (QStringList{"A", "B", "C"}));
    QCOMPARE(writes, 0);

    // The first row by its handle, below the last one.
    drag(centreOf(shownInOrder(QStringLiteral("dragHandle")).first()), 2 * rowHeight + rowHeight / 3);
    QTRY_COMPARE(rowAliases(), (QStringList{"B", "C", "A"}));
    QCOMPARE(writes, 1);
    // The last one back to the top.
    drag(centreOf(shownInOrder(QStringLiteral("dragHandle")).last()), -2 * rowHeight - rowHeight / 3);
    QTRY_COMPARE(rowAliases(), (QStringList{"A", "B", "C"}));
    QCOMPARE(writes, 2);
    QCOMPARE(ui_->host().routeCount(), 0);
  }

  void addingByAddressProbesThenAsksThePeer() {
    peer_ = std::make_unique<TransferInstance>(QStringLiteral("Peer"), peerIdentity);
    openDevicesTab();
    ui_->home().pressFab();
    QTRY_VERIFY(item(QStringLiteral("addManually")));
    QVERIFY(click(item(QStringLiteral("addManually"))));
    QTRY_COMPARE(ui_->host().routeCount(), 1);
    QTRY_VERIFY(item(QStringLiteral("address")));

    // Refused before anything is sent; the text stays.
    typeInto(item(QStringLiteral("address")), QStringLiteral("127.0.0.1:1:2"));
    QVERIFY(click(item(QStringLiteral("addDevice"))));
    QTRY_VERIFY(item(QStringLiteral("failure")));
    // Finds the message among the text items inside the failure box. Items with a glyph property
    // and empty ones are passed over, and an empty string means there is no message yet, which
    // lets the caller poll it.
    const auto failureText = [this] {
      QQuickItem* failure = item(QStringLiteral("failure"));
      for (QQuickItem* label : driver().textItems()) {
        if (failure->isAncestorOf(label) && !label->property("text").toString().isEmpty() &&
            label->property("glyph").isNull()) {
          return label->property("text").toString();
        }
      }
      return QString();
    };
    QCOMPARE(failureText(), currentTranslations().invalidAddress());
    QCOMPARE(item(QStringLiteral("address"))->property("text").toString(), QStringLiteral("127.0.0.1:1:2"));

    // Nobody there.
    typeInto(item(QStringLiteral("address")), QStringLiteral("127.0.0.1:1"));
    QVERIFY(click(item(QStringLiteral("addDevice"))));
    QTRY_COMPARE_WITH_TIMEOUT(failureText(), currentTranslations().failedToConnect(), 15000);
    QCOMPARE(ui_->host().routeCount(), 1);

    // The peer: the dialog closes and the peer's user is asked.
    peer_->declinePairingRequests();
    // The spaces around the address are deliberate: the dialog must accept them.
    typeInto(item(QStringLiteral("address")), QStringLiteral(" 127.0.0.1:%1 ").arg(peer_->port()));
    QVERIFY(click(item(QStringLiteral("addDevice"))));
    // Checked at once, without waiting: the button has to be off while the probe is under way, so
    // a second press cannot start another.
    QCOMPARE(item(QStringLiteral("addDevice"))->property("enabled").toBool(), false);
    // A typed address is no tap on a found device: this side's user confirms first.
    const QString send = currentTranslations().sendPairingRequest();
    QTRY_VERIFY_WITH_TIMEOUT(driver().pressable(send), 15000);
    // The probe has succeeded by now, yet the peer's user has not been asked. Only the
    // confirmation below sends the request.
    QVERIFY(peer_->receivePrompts.pairingPages.empty());
    QVERIFY(clickText(send));
    QTRY_COMPARE_WITH_TIMEOUT(peer_->receivePrompts.pairingPages.size(), std::size_t(1), 15000);
    QCOMPARE(peer_->receivePrompts.pairingPages.front().fingerprint, identity(deskIdentity).certificateHash);
    QCOMPARE(ui_->host().routeCount(), 0);
    QVERIFY(!favorites().find(peer_->fingerprint()));
  }

  // The proxy holds the probe back for a second, leaving time to cancel while it is under way. The
  // peer would approve any request on its own, so a probe that carried on after the cancel would
  // end in a pairing and be noticed.
  void cancelDuringAProbeEndsTheRoad() {
    peer_ = std::make_unique<TransferInstance>(QStringLiteral("Peer"), peerIdentity);
    peer_->approvePairingRequests();
    DelayedProxy slow(quint16(peer_->port()), 1000);
    openDevicesTab();
    ui_->home().pressFab();
    QTRY_VERIFY(item(QStringLiteral("addManually")));
    QVERIFY(click(item(QStringLiteral("addManually"))));
    QTRY_VERIFY(item(QStringLiteral("address")));
    typeInto(item(QStringLiteral("address")), QStringLiteral("127.0.0.1:%1").arg(slow.port()));
    QVERIFY(click(item(QStringLiteral("addDevice"))));
    // Cancelling earlier could hit the dialog before it had connected at all, and the late answer
    // would never be put to the test.
    QTRY_VERIFY(slow.accepted);
    QVERIFY(clickText(currentTranslations().cancelLabel()));
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    // The peer's answer arrives after all, and changes nothing.
    QTRY_VERIFY_WITH_TIMEOUT(slow.answeredBytes > 0, 10000);
    // That nothing happens cannot be waited for, so a fixed pause gives a late reaction the time
    // to appear.
    QTest::qWait(500);
    QCOMPARE(ui_->host().routeCount(), 0);
    QVERIFY(peer_->receivePrompts.pairingPages.empty());
    QVERIFY(peer_->networkLog().filter(QStringLiteral("/PAIR")).isEmpty());
    QVERIFY(!favorites().find(peer_->fingerprint()));
  }

  // The requester drops its connection while the page is open. The page must close by itself with
  // a notice, store nothing and leave no pending pairing behind.
  void aRequesterThatHangsUpClosesThePage() {
    RawHttpsClient client;
    QVERIFY(client.connect(quint16(container_->settings().state().port), &identity(peerIdentity)));
    const Device gone{QStringLiteral("127.0.0.1"), 41284, identity(peerIdentity).certificateHash, QStringLiteral("Gone"),
                      QStringLiteral("Linux"), DeviceType::linux};
    const PairDto pair{TransferInstance::registerDtoOf(gone), QStringLiteral("00bb")};
    client.send(request("POST", "/darova/tarvel/pair", QByteArray::fromStdString(toMap(pair).dump())));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("requesterName")), 15000);
    client.socket().disconnectFromHost();
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    QCOMPARE(ui_->host().snackBarText(), QStringLiteral("\u2068Gone\u2069: Pairing request ended"));
    QVERIFY(!favorites().find(gone.fingerprint));
    QTRY_VERIFY(!runtime_->pairingSlot().pendingPairing());
  }

  void pairingRequestPageAnswersOnce_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("approved");
    QTest::newRow("approve") << QStringLiteral("approve") << true;
    QTest::newRow("decline") << QStringLiteral("decline") << false;
    QTest::newRow("back") << QStringLiteral("back") << false;
  }

  void pairingRequestPageAnswersOnce() {
    QFETCH(QString, press);
    QFETCH(bool, approved);
    peer_ = std::make_unique<TransferInstance>(QStringLiteral("Peer"), peerIdentity);
    bool done = false;
    Device desk{QStringLiteral("127.0.0.1"), container_->settings().state().port, identity(deskIdentity).certificateHash,
                QStringLiteral("Desk"), QStringLiteral("Linux"), DeviceType::linux};
    // The request comes from a complete second program, and its continuation sets the flag whether
    // the answer is yes or no. Only then have both sides finished and can be compared.
    auto request = peer_->pairingRequester().requestPairing(desk, false).then([&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("requesterName")), 15000);
    QCOMPARE(item(QStringLiteral("requesterName"))->property("text").toString(), QStringLiteral("\u2068Peer\u2069"));
    QVERIFY(click(item(press)));
    QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
    QCOMPARE(ui_->host().routeCount(), 0);
    if (approved) {
      const auto stored = favorites().find(peer_->fingerprint());
      QVERIFY(stored);
      const auto theirs = peer_->container().favorites().find(identity(deskIdentity).certificateHash);
      QVERIFY(theirs);
      // The records point at each other crosswise: each side's pairId is the id under which the
      // other side stored it. Comparing both directions catches ids that were swapped or made up
      // locally.
      QCOMPARE(stored->pairId, std::optional<QString>(theirs->id));
      QCOMPARE(theirs->pairId, std::optional<QString>(stored->id));
      QCOMPARE(peer_->sendPrompts.noticeKeys().last(), QStringLiteral("pairedWith"));
      QCOMPARE(ui_->host().snackBarText(), QStringLiteral("Paired with \u2068Peer\u2069"));
    } else {
      QVERIFY(!favorites().find(peer_->fingerprint()));
      // Leaving by the back button must reach the requester as a refusal, just like Decline, and
      // not leave it waiting.
      QCOMPARE(peer_->sendPrompts.noticeKeys().last(), QStringLiteral("pairingRequestDeclined"));
    }
  }
};

int main(int argc, char** argv) {
  // Must come before the application object, because Qt chooses its platform plugin while
  // QGuiApplication is being constructed.
  test::prepareQmlEnvironment();
  QGuiApplication app(argc, argv);
  TestDevicesScreens test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_devices_screens.moc"
