// The send tab and the send side's questions as the program shows them: this instance's
// screens over its own wiring (AppRuntime and UiRoot), offscreen, driven by accessible
// names; a second instance on loopback answers as a real receiver, with its user
// scripted.

#include "../transfer/e2e/transfer_instance.h"
#include "../ui/qml_test_support.h"
#include "../ui/screen_driver.h"

#include "app/send_room.h"
#include "app/ui_root.h"
#include "ui/common/display_text.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

#include <deque>

using namespace pelmora;

namespace {

// Peer names are shown isolated in their own direction.
const QString kB = QStringLiteral("\u2068B\u2069");
const QString kUnpairedB = kB + QStringLiteral(" *");

// The open-file dialog's user: answers from a queue, none standing for a dialog that
// fails; an empty queue cancels.
class ScriptedFilePicker : public FilePicker {
 public:
  explicit ScriptedFilePicker(std::deque<std::optional<QStringList>>& answers) : answers_(answers) {}
  QCoro::Task<QStringList> pickFiles() override {
    if (answers_.empty()) co_return QStringList{};
    std::optional<QStringList> answer = answers_.front();
    answers_.pop_front();
    if (!answer) throw std::runtime_error("the file dialog could not be opened");
    co_return *answer;
  }

 private:
  std::deque<std::optional<QStringList>>& answers_;
};

// Shown items made from that QML file.
int shownOfType(const test::ScreenDriver& driver, const char* file) {
  int count = 0;
  for (QQuickItem* item : driver.shownItems()) {
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(file) + QStringLiteral("_QMLTYPE"))) {
      ++count;
    }
  }
  return count;
}

QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestSendScreens : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QAccessible::setActive(true); }

  void init() {
    alpha_ = std::make_unique<test::TransferInstance>(QStringLiteral("A"), 1);
    beta_ = std::make_unique<test::TransferInstance>(QStringLiteral("B"), 2);
    beta_->approvePairingRequests();
    ui_ = std::make_unique<UiRoot>(UiRootDependencies{.container = alpha_->container(), .runtime = alpha_->runtime()});
    ui_->send().setPicker(std::make_unique<ScriptedFilePicker>(picks_));
    QVERIFY(ui_->load());
    QVERIFY(test::showInstantly(*ui_->window(), QSize(1000, 800)));
    ui_->home().selectTab(indexOf(HomeTab::send));
    alpha_->runtime().discovery().nearbyDevices().addOrUpdateDevice(beta_->ownDevice());
  }

  void cleanup() {
    // Questions still open are dismissed and the sends they hold end while both
    // instances are alive, so that no test leaves work running into the next.
    ui_->host().closeAllRoutes();
    QTRY_VERIFY_WITH_TIMEOUT(alpha_->send().state().empty(), 30000);
    ui_.reset();
    beta_.reset();
    alpha_.reset();
    picks_.clear();
  }

  // An unpaired card ends in " *"; its tap asks "Pair with B?", and once B approves the
  // star goes and the notice says so.
  void tapOnAnUnpairedDevicePairs() {
    QTRY_COMPARE(driver().controls(kUnpairedB).size(), 1);
    QVERIFY(driver().press(kUnpairedB));
    QTRY_VERIFY(driver().showsText(QStringLiteral("Pair with ") + kB + QStringLiteral("?")));
    QVERIFY(driver().press(QStringLiteral("Send Pairing Request")));
    QTRY_VERIFY_WITH_TIMEOUT(alpha_->favoriteOf(*beta_).has_value(), 30000);
    QTRY_VERIFY(ui_->host().snackBarText() == QStringLiteral("Paired with ") + kB);
    QTRY_COMPARE(driver().controls(kB).size(), 1);
    QVERIFY(driver().controls(kUnpairedB).isEmpty());
  }

  void strangersTextsStayInTheirCards_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("9000 combining marks") << QStringLiteral("A") + QString(9000, QChar(0x0301));
    QTest::newRow("10000 characters") << QString(10000, QLatin1Char('W'));
    QTest::newRow("line breaks") << QStringLiteral("Ada\nphone\r\nin the\nhall");
  }

  // A stranger's name and model, whatever they hold, take their lines of the card and
  // are drawn nowhere else, nor beyond the card; the card is as tall as B's and still
  // takes a press.
  void strangersTextsStayInTheirCards() {
    QFETCH(QString, text);
    QQuickWindow& window = *ui_->window();
    Device stranger = beta_->ownDevice();
    stranger.fingerprint = QStringLiteral("stranger");
    stranger.ip = QStringLiteral("127.0.0.9");
    stranger.alias = text;
    stranger.deviceModel = text;
    alpha_->runtime().discovery().nearbyDevices().addOrUpdateDevice(stranger);
    const QString name = displayPeerText(text) + QStringLiteral(" *");
    QTRY_COMPARE(driver().controls(name).size(), 1);
    QTRY_COMPARE(driver().controls(kUnpairedB).size(), 1);
    QQuickItem* card = driver().controls(name).last();
    QCOMPARE(card->height(), driver().controls(kUnpairedB).last()->height());
    const QList<QQuickItem*> boxes = test::peerTextBoxes(card);
    QCOMPARE(boxes.size(), 2);
    for (QQuickItem* box : boxes) {
      QCOMPARE(test::pixelsDrawnOutside(window, box, test::sceneRectOf(box) & test::sceneRectOf(card)), 0);
    }
    QVERIFY(driver().press(name));
    QTRY_VERIFY(driver().showsText(QStringLiteral("Pair with ") + displayPeerText(text) + QStringLiteral("?")));
  }

  // The scan button asks for a forced scan: the known devices are probed again at once,
  // even just after a probe, so one that went away leaves the list and B stays.
  void scanButtonProbesTheKnownDevicesAgainAtOnce() {
    NearbyDevicesNotifier& nearby = alpha_->runtime().discovery().nearbyDevices();
    QTRY_VERIFY(!nearby.state().scanningNow);
    // Probed just now: a refresh that is not forced waits for its next turn.
    blockOn(nearby.refresh(false));
    Device gone = beta_->ownDevice();
    gone.ip = QStringLiteral("127.0.0.66");
    gone.port = test::freeTcpPort();
    gone.fingerprint = QStringLiteral("fp-gone");
    gone.alias = QStringLiteral("Gone");
    nearby.addOrUpdateDevice(gone);
    blockOn(nearby.refresh(false));
    QVERIFY(nearby.state().devices.contains(gone.ip));
    QTRY_COMPARE(driver().controls(QStringLiteral("\u2068Gone\u2069 *")).size(), 1);

    QVERIFY(driver().press(QStringLiteral("Network Scan")));
    QTRY_VERIFY_WITH_TIMEOUT(!nearby.state().devices.contains(gone.ip), 15000);
    QTRY_VERIFY(driver().controls(QStringLiteral("\u2068Gone\u2069 *")).isEmpty());
    QVERIFY(nearby.state().devices.contains(beta_->ownDevice().ip));
  }

  // Paired but nothing chosen: the notice offers "Add files", whose dialog fills the
  // selection; three files then arrive byte for byte, the summary counts them, and
  // its button empties the selection.
  void sendsPickedFilesAndClearsThemFromTheSummary() {
    pair();
    alpha_->container().settings().setUploadInfo(true);
    QVERIFY(driver().press(kB));
    QTRY_COMPARE(ui_->host().snackBarText(), QStringLiteral("No files selected"));
    QCOMPARE(ui_->host().snackBarActionLabel(), QStringLiteral("Add files"));
    QVERIFY2(ui_->host().routeCount() == 0, qPrintable(seen()));

    const QStringList paths{alpha_->writeSourceFile(QStringLiteral("a.txt"), "alpha"),
                            alpha_->writeSourceFile(QStringLiteral("b.bin"), QByteArray(70'000, 'b')),
                            alpha_->writeSourceFile(QStringLiteral("c.txt"), "")};
    picks_.push_back(paths);
    ui_->host().triggerSnackBarAction();
    auto& selected = alpha_->selectedFiles();
    QTRY_COMPARE(selected.state().size(), std::size_t(3));

    QVERIFY(driver().press(kB));
    QTRY_VERIFY_WITH_TIMEOUT(driver().showsText(QStringLiteral("3 files uploaded successfully")), 30000);
    QCOMPARE(beta_->inboxFiles(), (QStringList{"a.txt", "b.bin", "c.txt"}));
    for (const QString& path : paths) {
      QCOMPARE(contentOf(QDir(beta_->inbox()).filePath(QFileInfo(path).fileName())), contentOf(path));
    }
    QVERIFY(driver().press(QStringLiteral("Clear Uploaded Files")));
    QTRY_VERIFY(selected.state().empty());
  }

  // A dialog that fails, or a picked file gone before it is added, shows that the files
  // could not be picked, and the selection stays as it was.
  void aFailedPickLeavesTheSelection() {
    auto& selected = alpha_->selectedFiles();
    QVERIFY(blockOn(ui_->send().addFiles({alpha_->writeSourceFile(QStringLiteral("kept.txt"), "x")})));
    const SelectedFiles before = selected.state();
    picks_.push_back(std::nullopt);
    blockOn(ui_->send().pickFiles());
    QCOMPARE(ui_->host().snackBarText(), QStringLiteral("Could not pick files"));
    QCOMPARE(selected.state(), before);

    ui_->host().dismissSnackBar();
    const QString gone = alpha_->writeSourceFile(QStringLiteral("gone.txt"), "z");
    QVERIFY(QFile::remove(gone));
    picks_.push_back(QStringList{alpha_->writeSourceFile(QStringLiteral("new.txt"), "y"), gone});
    blockOn(ui_->send().pickFiles());
    QCOMPARE(ui_->host().snackBarText(), QStringLiteral("Could not pick files"));
    QCOMPARE(selected.state(), before);
  }

  // Files chosen after the tab was built fill the strip; expanded as a grid, a page
  // holds two rows of three, and the link counts and brings the rest.
  void selectionFillsTheStripAndTheLinkPagesThroughTheGrid() {
    alpha_->container().settings().setUploadGridView(true);
    QStringList paths;
    for (int i = 1; i <= 12; ++i) paths << alpha_->writeSourceFile(QStringLiteral("%1.txt").arg(i), "x");
    QVERIFY(blockOn(ui_->send().addFiles(paths)));
    QTRY_VERIFY(shownOfType(driver(), "UploadFileThumbnail") > 0);
    QVERIFY(shownOfType(driver(), "UploadFileThumbnail") < 12);

    // The header comes first of the controls that expand.
    const QList<QQuickItem*> expand = driver().controls(QStringLiteral("Show more"));
    QVERIFY(!expand.isEmpty());
    QVERIFY(test::ScreenDriver::press(expand.first()));
    QTRY_COMPARE(driver().controls(QStringLiteral("Remove")).size(), 6);
    QVERIFY(driver().press(QStringLiteral("+6 more ≫")));
    QTRY_COMPARE(driver().controls(QStringLiteral("Remove")).size(), 12);
    QVERIFY(driver().controls(QStringLiteral("+6 more ≫")).isEmpty());
  }

  // A locked receiver: the prompt names it, a wrong password brings the error text, the
  // right one sends.
  void asksForTheReceiversPasswordAgainWhenWrong() {
    pair();
    beta_->container().settings().setPassword(QStringLiteral("secret"));
    picks_.push_back(QStringList{alpha_->writeSourceFile(QStringLiteral("locked.txt"), "behind a lock")});
    ui_->send().pickFiles();
    QTRY_COMPARE(alpha_->selectedFiles().state().size(), std::size_t(1));

    QVERIFY(driver().press(kB));
    QTRY_VERIFY2_WITH_TIMEOUT(driver().showsText(kB + QStringLiteral(" is locked")), qPrintable(seen()), 30000);
    type(QStringLiteral("wrong"));
    QVERIFY(driver().press(QStringLiteral("Confirm")));
    QTRY_VERIFY_WITH_TIMEOUT(driver().showsText(QStringLiteral("Incorrect password. Try again.")), 30000);
    type(QStringLiteral("secret"));
    QVERIFY(driver().press(QStringLiteral("Confirm")));
    QTRY_VERIFY_WITH_TIMEOUT(beta_->inboxFiles().contains(QStringLiteral("locked.txt")), 30000);
  }

  void overwriteAnswerDecidesTheReceiversFile_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("inbox");
    QTest::addColumn<QByteArray>("kept");
    QTest::newRow("don't overwrite") << QStringLiteral("Don't overwrite") << QStringList{"a-2.txt", "a.txt"}
                                     << QByteArray("old");
    QTest::newRow("overwrite") << QStringLiteral("Overwrite") << QStringList{"a.txt"} << QByteArray("new");
  }

  // B holds a.txt already: the question names it, and the answer keeps or replaces it.
  void overwriteAnswerDecidesTheReceiversFile() {
    QFETCH(QString, button);
    QFETCH(QStringList, inbox);
    QFETCH(QByteArray, kept);
    pair();
    QDir().mkpath(beta_->inbox());
    QFile existing(QDir(beta_->inbox()).filePath(QStringLiteral("a.txt")));
    QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write("old") == 3);
    existing.close();
    QVERIFY(blockOn(ui_->send().addFiles({alpha_->writeSourceFile(QStringLiteral("a.txt"), "new")})));

    QVERIFY(driver().press(kB));
    QTRY_VERIFY2_WITH_TIMEOUT(driver().showsText(QStringLiteral("Overwrite file?")), qPrintable(seen()), 30000);
    QVERIFY(driver().showsText(QStringLiteral("\u2068a.txt\u2069")));
    QVERIFY(driver().press(button));
    QTRY_COMPARE_WITH_TIMEOUT(beta_->inboxFiles(), inbox, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(contentOf(QDir(beta_->inbox()).filePath(QStringLiteral("a.txt"))), kept, 30000);
  }

  // While a session to B exists (here: waiting for the password), a tap offers only
  // its cancel; confirming cancels it and the sheet goes once the session is gone.
  void tapDuringASessionOffersItsCancel() {
    pair();
    beta_->container().settings().setPassword(QStringLiteral("1234"));
    QVERIFY(blockOn(ui_->send().addFiles({alpha_->writeSourceFile(QStringLiteral("pin.txt"), "x")})));
    QVERIFY(driver().press(kB));
    QTRY_VERIFY_WITH_TIMEOUT(driver().showsText(kB + QStringLiteral(" is locked")), 30000);
    QCOMPARE(alpha_->send().state().size(), std::size_t(1));

    QVERIFY(driver().press(kB));
    QTRY_COMPARE(driver().controls(QStringLiteral("Cancel Upload")).size(), 1);
    QVERIFY(driver().press(QStringLiteral("Cancel Upload")));
    // The password question stays until it is answered; dismissing it ends the session.
    QTRY_COMPARE(ui_->host().routeCount(), 1);
    QVERIFY(driver().press(QStringLiteral("Cancel")));
    QTRY_VERIFY(alpha_->send().state().empty());
    QCOMPARE(ui_->host().routeCount(), 0);
    QVERIFY(beta_->inboxFiles().isEmpty());
  }

 private:
  // What the screens show, for a failure's message.
  QString seen() {
    QStringList texts = driver().texts();
    QAbstractItemModel* routes = ui_->host().routes();
    for (int row = 0; row < routes->rowCount(); ++row) {
      for (const auto& [role, name] : routes->roleNames().asKeyValueRange()) {
        const QVariant value = routes->index(row, 0).data(role);
        if (value.metaType().id() == QMetaType::QUrl || value.metaType().id() == QMetaType::Int) {
          texts.prepend(QString::fromUtf8(name) + QLatin1Char('=') + value.toString());
        }
      }
    }
    return QStringLiteral("routes %1, snack bar '%2', texts: %3")
        .arg(ui_->host().routeCount())
        .arg(ui_->host().snackBarText(), texts.join(QStringLiteral(" | ")));
  }

  void pair() {
    // QTRY_VERIFY evaluates its expression several times: a press inside it taps again.
    QTRY_VERIFY(!driver().controls(kUnpairedB).isEmpty());
    QVERIFY(driver().press(kUnpairedB));
    QTRY_VERIFY(!driver().controls(QStringLiteral("Send Pairing Request")).isEmpty());
    QVERIFY(driver().press(QStringLiteral("Send Pairing Request")));
    QTRY_VERIFY_WITH_TIMEOUT(alpha_->favoriteOf(*beta_).has_value(), 30000);
    QTRY_COMPARE(driver().controls(kB).size(), 1);
    ui_->host().dismissSnackBar();
  }

  void type(const QString& text) {
    QQuickItem* field = driver().object(QStringLiteral("passwordField"));
    QVERIFY2(field, "no password field");
    QVERIFY(driver().type(field, text));
  }

  test::ScreenDriver driver() { return test::ScreenDriver(*ui_->window()); }

  std::unique_ptr<test::TransferInstance> alpha_;
  std::unique_ptr<test::TransferInstance> beta_;
  std::unique_ptr<UiRoot> ui_;
  std::deque<std::optional<QStringList>> picks_;
};

PELMORA_QML_TEST_MAIN(TestSendScreens)
#include "tst_send_screens.moc"
