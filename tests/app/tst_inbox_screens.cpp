// The inbox tab as the program shows it, offscreen, over its own wiring (container,
// runtime and screens), driven by accessible names as a screen reader would. Only the
// person at the save dialogs and the desktop's opener are scripted.

#include "../transfer/e2e/transfer_instance.h"
#include "../ui/container_fixture.h"
#include "../ui/qml_test_support.h"
#include "../ui/screen_driver.h"

#include "app/ui_root.h"
#include "core/settings/sha1_hex.h"
#include "l10n/locale_settings.h"
#include "platform/desktop_window.h"
#include "platform/file_opener.h"
#include "platform/save_location_picker.h"
#include "ui/common/display_text.h"
#include "ui/common/theme.h"
#include "ui/home/drop_rules.h"
#include "ui/inbox/receive_prompts_ui.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

#include <deque>

using namespace pelmora;
using namespace pelmora::test;

namespace {

constexpr int ownIdentity = 31;
constexpr int peerIdentity = 32;

// Whether the whole item lies in the window and inside every clipping view around it:
// whether a person sees it, rather than whether it is merely visible somewhere.
bool inSight(QQuickItem* item) {
  // Half a pixel's slack for the rounding of scrolled positions.
  const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).adjusted(0.5, 0.5, -0.5, -0.5);
  const QRectF window(QPointF(0, 0), QSizeF(item->window()->size()));
  if (!window.contains(rect)) return false;
  for (QQuickItem* around = item->parentItem(); around; around = around->parentItem()) {
    if (around->clip() && !around->mapRectToScene(QRectF(0, 0, around->width(), around->height())).contains(rect)) {
      return false;
    }
  }
  return true;
}

// One turn of the mouse wheel towards the bottom, over `at`.
void turnWheelDown(QQuickWindow& window, QPointF at) {
  QWheelEvent event(at, window.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QGuiApplication::sendEvent(&window, &event);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// The person at the save dialogs and the desktop's opener.
struct ScriptedDesktop : FileOpener, SaveLocationPicker {
  std::deque<std::optional<QString>> locations;
  QStringList opened;

  bool open(const QString& path) override {
    opened << path;
    return true;
  }
  QCoro::Task<std::optional<QString>> pickSaveLocation(const QString&) override { co_return next(); }
  QCoro::Task<std::optional<QString>> pickSaveFolder(const QString&) override { co_return next(); }

 private:
  std::optional<QString> next() {
    if (locations.empty()) return std::nullopt;
    std::optional<QString> location = locations.front();
    locations.pop_front();
    return location;
  }
};

}  // namespace

class TestInboxScreens : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QAccessible::setActive(true); }

  void init() {
    setAppLocale(AppLocale::en);
    support_ = std::make_unique<QTemporaryDir>();
    QVERIFY(support_->isValid());
    container_ = containerOverStore(support_->path(), {.identity = ownIdentity});
    container_->settings().setPort(freeTcpPort());
    // A user who has seen the welcome: on a narrow window it covers the home page.
    container_->persistence().setWelcomeCompleted();
    window_ = std::make_unique<DesktopWindow>([this] { return ui_ && ui_->host().isMounted(); });
    runtime_ = std::make_unique<AppRuntime>(*container_, window_.get());
    showInbox();
  }

  void cleanup() {
    if (runtime_ && runtime_->server().state()) runTask(runtime_->server().stopServer());
    if (window_) window_->attach(nullptr);
    ui_.reset();
    runtime_.reset();
    window_.reset();
    container_.reset();
    support_.reset();
    desktop_ = {};
  }

 private:
  // The program's screens in a window of their own, the inbox tab shown.
  void showInbox() {
    ui_ = std::make_unique<UiRoot>(UiRootDependencies{
        .container = *container_, .runtime = *runtime_, .inboxDesktop = {.opener = &desktop_, .picker = &desktop_}});
    QVERIFY(ui_->load());
    window_->attach(ui_->window());
    QVERIFY(showInstantly(window(), QSize(1280, 800)));
    ui_->home().selectTab(indexOf(HomeTab::inbox));
  }

  ReceiveHistoryNotifier& history() { return container_->get<ReceiveHistoryNotifier>(); }
  QString inbox() const { return container_->persistence().defaultDestination(); }
  QQuickWindow& window() { return *ui_->window(); }
  ScreenDriver driver() { return ScreenDriver(window()); }

  // A file received from `alias`: on disk in the inbox and at the front of the history.
  QString receive(const QString& name, const QByteArray& content = "content",
                  const QString& fingerprint = QStringLiteral("fp-ada"), const QString& alias = QStringLiteral("Ada")) {
    writeFile(QDir(inbox()).filePath(name), content);
    history().addEntry(ReceivedFileRecord{name, FileType::other, content.size(), fingerprint, alias});
    return history().state().front().id;
  }

  // A receive session from Ada of one file, a.txt, sending while the session is.
  static ReceiveSessionState adasSession(const QString& id, SessionStatus status) {
    ReceiveSessionState state;
    state.sessionId = id;
    state.status = status;
    state.sender.alias = QStringLiteral("Ada");
    state.sender.ip = QStringLiteral("127.0.0.1");
    state.sender.fingerprint = QStringLiteral("fp-ada");
    ReceivingFile file;
    file.file.id = QStringLiteral("f1");
    file.file.fileName = QStringLiteral("a.txt");
    file.file.size = 10;
    file.status = status == SessionStatus::sending ? FileStatus::sending : FileStatus::finished;
    state.files.insert(file.file.id, file);
    return state;
  }

  bool pressWhenShown(const QString& name) { return driver().pressWhenShown(name); }

  // The texts the window draws, as drawn: each one and whether its item reads markup.
  QList<std::pair<QString, bool>> drawnTexts() {
    QList<std::pair<QString, bool>> texts;
    for (QQuickItem* item : driver().textItems()) {
      texts.push_back({item->property("text").toString(), item->property("textFormat").toInt() != Qt::PlainText});
    }
    return texts;
  }

  QStringList historyNames() {
    QStringList names;
    for (const HistoryEntry& entry : history().state()) names << entry.fileName;
    return names;
  }

  // The list or grid that shows the entries: the grid shows them in rows.
  QQuickItem* entriesView() {
    QObject* entries = ui_->tabs().inbox()->entries();
    for (QQuickItem* item : driver().shownItems()) {
      if (!item->inherits("QQuickItemView")) continue;
      QObject* model = item->property("model").value<QObject*>();
      if (model && (model == entries || model->property("entries").value<QObject*>() == entries)) return item;
    }
    return nullptr;
  }

  static QString accessibleName(QQuickItem* item) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
    return accessible ? accessible->text(QAccessible::Name) : QString();
  }

  std::unique_ptr<QTemporaryDir> support_;
  ScriptedDesktop desktop_;
  std::unique_ptr<AppContainer> container_;
  std::unique_ptr<DesktopWindow> window_;
  std::unique_ptr<AppRuntime> runtime_;
  std::unique_ptr<UiRoot> ui_;

 private slots:
  // The menu keeps the entry it was opened for: a file arriving meanwhile goes to the
  // front, and Delete still takes the file whose menu it is.
  void deleteFromAMenuWhileAFileArrivesTakesThatEntryOnly() {
    receive(QStringLiteral("x.txt"));
    receive(QStringLiteral("y.txt"));
    QVERIFY(pressWhenShown(QStringLiteral("Menu: x.txt")));
    receive(QStringLiteral("z.txt"));
    QVERIFY(pressWhenShown(QStringLiteral("Delete")));
    QTRY_COMPARE(historyNames(), (QStringList{"z.txt", "y.txt"}));
    QVERIFY(!QFile::exists(QDir(inbox()).filePath(QStringLiteral("x.txt"))));
    QVERIFY(QFile::exists(QDir(inbox()).filePath(QStringLiteral("y.txt"))));
    QTRY_COMPARE(ui_->host().snackBarText(), QStringLiteral("Deleted permanently"));
  }

  // Selecting hides the home page's button; leaving the tab ends the selection.
  void selectionHidesTheButtonAndEndsWithTheTab() {
    receive(QStringLiteral("a.txt"));
    QVERIFY(ui_->home().fabVisible());
    QVERIFY(pressWhenShown(QStringLiteral("Select")));
    QTRY_VERIFY(ui_->home().inboxSelectionActive());
    QVERIFY(!ui_->home().fabVisible());
    QVERIFY(pressWhenShown(QStringLiteral("Select: a.txt")));
    QTRY_VERIFY(driver().pressable(QStringLiteral("Delete")));
    ui_->home().selectTab(indexOf(HomeTab::send));
    QTRY_VERIFY(!ui_->home().inboxSelectionActive());
    ui_->home().selectTab(indexOf(HomeTab::inbox));
    QVERIFY(!ui_->tabs().inbox()->selection()->active());
    QVERIFY(ui_->home().fabVisible());
  }

  // Names from peers are drawn as they were sent, never as markup, on the chips and in
  // the rows; and the chips follow a change of the language.
  void chipsShowNamesLiterallyAndFollowTheLanguage() {
    container_->settings().setGridView(false);
    receive(QStringLiteral("a.txt"), "a", QStringLiteral("fp-x"), QStringLiteral("<b>X</b>"));
    writeFile(QDir(inbox()).filePath(QStringLiteral("own.txt")), "own");
    history().addEntry(ReceivedFileRecord{QStringLiteral("own.txt"), FileType::text, 3, std::nullopt, std::nullopt});
    QTRY_VERIFY(driver().pressable(QStringLiteral("Menu: a.txt")));
    // The second file came within the frame of the first: it shows at the frame's end.
    QTRY_VERIFY(driver().pressable(QStringLiteral("Menu: own.txt")));
    QStringList showingName;
    for (const auto& [text, markup] : drawnTexts()) {
      if (!text.contains(QStringLiteral("<b>X</b>"))) continue;
      showingName << text;
      QVERIFY2(!markup, qPrintable(text));
    }
    // The chip and the list row's subtitle.
    QVERIFY2(showingName.size() == 2, qPrintable(driver().texts().join(u'|')));
    const auto shown = [this] { return driver().texts().join(u'|'); };
    QVERIFY(shown().contains(QStringLiteral("This Device")));
    setAppLocale(AppLocale::de);
    QTRY_VERIFY(shown().contains(currentTranslations().deviceTypeNames().at(int(DeviceType::thisDevice))));
    QVERIFY(!shown().contains(QStringLiteral("This Device")));
  }

  // A file's name is the sender's text too: drawn as it was sent, in the list and the grid.
  void fileNamesShowLiterally_data() {
    QTest::addColumn<bool>("grid");
    QTest::newRow("list") << false;
    QTest::newRow("grid") << true;
  }

  void fileNamesShowLiterally() {
    QFETCH(bool, grid);
    container_->settings().setGridView(grid);
    const QString name = QStringLiteral("<b>Y</b><img src=x>.txt");
    receive(name);
    QTRY_VERIFY(driver().pressable(QStringLiteral("Menu: ") + name));
    int drawn = 0;
    for (const auto& [text, markup] : drawnTexts()) {
      if (!text.contains(QStringLiteral("<b>Y</b>"))) continue;
      ++drawn;
      QVERIFY2(!markup, qPrintable(text));
    }
    QVERIFY(drawn > 0);
  }

  // Saving the selection into a folder that holds the name asks first; each answer
  // does what it says, and Cancel copies nothing and keeps the selection.
  void savingIntoAFolderHoldingTheNameAsksFirst_data() {
    QTest::addColumn<int>("answer");  // 0 cancel, 1 overwrite, 2 keep both
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<bool>("stillSelecting");
    QTest::newRow("cancel") << 0 << QStringList{"report.pdf"} << QByteArray("old") << true;
    QTest::newRow("overwrite") << 1 << QStringList{"report.pdf"} << QByteArray("new") << false;
    QTest::newRow("keep") << 2 << QStringList{"report-2.pdf", "report.pdf"} << QByteArray("old") << false;
  }

  void savingIntoAFolderHoldingTheNameAsksFirst() {
    QFETCH(int, answer);
    QFETCH(QStringList, files);
    QFETCH(QByteArray, report);
    QFETCH(bool, stillSelecting);
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("report.pdf")), "old");
    receive(QStringLiteral("report.pdf"), "new");
    desktop_.locations = {folder.path()};
    QVERIFY(pressWhenShown(QStringLiteral("Select")));
    QVERIFY(pressWhenShown(QStringLiteral("Select: report.pdf")));
    QVERIFY(pressWhenShown(QStringLiteral("Save")));
    const Translations& texts = currentTranslations();
    const QString answers[] = {texts.cancelLabel(), texts.overwriteLabel(), texts.dontOverwriteLabel()};
    QVERIFY(pressWhenShown(answers[answer]));
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    QTRY_COMPARE(ui_->tabs().inbox()->selection()->active(), stillSelecting);
    QStringList saved = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    saved.sort();
    QCOMPARE(saved, files);
    QCOMPARE(readFile(folder.filePath(QStringLiteral("report.pdf"))), report);
    QCOMPARE(readFile(QDir(inbox()).filePath(QStringLiteral("report.pdf"))), QByteArray("new"));
  }

  // The cancel question is about the session it was opened for: when that one ends and
  // another starts, the sheet goes unanswered and the new session goes on.
  void theCancelSheetLeavesWithItsSession() {
    ReceiveSessionNotifier& sessions = runtime_->receive().sessions();
    sessions.setState(adasSession(QStringLiteral("A"), SessionStatus::sending));
    // The card is named by what a tap does.
    QVERIFY(pressWhenShown(QStringLiteral("Cancel Upload: ") + displayPeerText(QStringLiteral("Ada"))));
    QTRY_COMPARE(ui_->host().routeCount(), 1);
    sessions.setState(adasSession(QStringLiteral("B"), SessionStatus::sending));
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    QVERIFY(sessions.state());
    QCOMPARE(sessions.state()->sessionId, QStringLiteral("B"));
    QCOMPARE(sessions.state()->status, SessionStatus::sending);
  }

  void sendersNamesShowInDisplayForm_data() {
    QTest::addColumn<QString>("alias");
    QTest::newRow("line breaks") << QStringLiteral("Ada\n[TCP] forged\r\nline");
    QTest::newRow("stacked marks") << QStringLiteral("A") + QString(9000, QChar(0x0301));
    QTest::newRow("right-to-left override") << QString::fromUtf16(u"\u202Eexe.ada");
  }

  // The sender's alias in the receive side's notices and in the cancel sheet has the
  // form it has everywhere else on screen: one line, a few marks, no direction controls.
  void sendersNamesShowInDisplayForm() {
    QFETCH(QString, alias);
    const QString shown = displayPeerText(alias);
    ReceivePromptsUi notices(ui_->host());
    notices.showNotice(UserNotice{UserNotice::Kind::notice,
                                  UserText::fromKey(QStringLiteral("senderUploadStarted"), {{"name", alias}})});
    QCOMPARE(ui_->host().snackBarText(), shown + QStringLiteral(": Upload started"));

    ReceiveSessionState session = adasSession(QStringLiteral("A"), SessionStatus::sending);
    session.sender.alias = alias;
    runtime_->receive().sessions().setState(session);
    QVERIFY(pressWhenShown(QStringLiteral("Cancel Upload: ") + shown));
    QTRY_COMPARE(ui_->host().routeCount(), 1);
    QTRY_VERIFY(drawnTexts().contains(std::pair(shown, false)));
    for (const auto& [text, markup] : drawnTexts()) QVERIFY2(!text.contains(alias), qPrintable(text));
  }

  void cancellingTheReceiveCardEndsWhatTheSessionStillDoes_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("toldAsCanceled");
    QTest::newRow("still receiving") << int(SessionStatus::sending) << true;
    QTest::newRow("done receiving") << int(SessionStatus::finished) << false;
  }

  // Confirmed on the sheet, a session still receiving is ended as cancelled by this
  // side (its sender told, its outcome logged); one that no longer receives is only
  // closed. Either way the card goes.
  void cancellingTheReceiveCardEndsWhatTheSessionStillDoes() {
    QFETCH(int, status);
    QFETCH(bool, toldAsCanceled);
    ReceiveSessionNotifier& sessions = runtime_->receive().sessions();
    sessions.setState(adasSession(QStringLiteral("S"), SessionStatus(status)));
    const QString card = QStringLiteral("Cancel Upload: ") + displayPeerText(QStringLiteral("Ada"));
    QVERIFY(pressWhenShown(card));
    QVERIFY(pressWhenShown(currentTranslations().cancelUpload()));
    QTRY_VERIFY(!sessions.state());
    QTRY_VERIFY(!driver().pressable(card));
    const NetworkLogLines& lines = container_->networkLog().state();
    bool canceledLine = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      canceledLine = canceledLine || lines[i].log.contains(QStringLiteral("canceled-by-receiver"));
    }
    QCOMPARE(canceledLine, toldAsCanceled);
  }

  // Save, share and delete wait for a selected entry; "Select all" for one not selected.
  void selectionBarOffersWhatTheSelectionAllows() {
    container_->settings().setGridView(false);
    receive(QStringLiteral("a.txt"));
    receive(QStringLiteral("b.txt"));
    const Translations& texts = currentTranslations();
    QVERIFY(pressWhenShown(texts.selectLabel()));
    QTRY_VERIFY(driver().pressable(texts.menu()));
    const QStringList actions{texts.saveLabel(), texts.shareLabel(), texts.deleteLabel()};
    for (const QString& action : actions) QVERIFY2(!driver().pressable(action), qPrintable(action));
    QVERIFY(pressWhenShown(texts.selectLabel() + QStringLiteral(": a.txt")));
    for (const QString& action : actions) QTRY_VERIFY2(driver().pressable(action), qPrintable(action));
    QVERIFY(driver().press(texts.menu()));
    QVERIFY(pressWhenShown(texts.selectAll()));
    QTRY_COMPARE(ui_->tabs().inbox()->selection()->selectedCount(), 2);
    QVERIFY(driver().press(texts.menu()));
    QTRY_VERIFY(driver().pressable(texts.invertSelection()));
    QVERIFY(!driver().pressable(texts.selectAll()));
    QVERIFY(pressWhenShown(texts.invertSelection()));
    QTRY_COMPARE(ui_->tabs().inbox()->selection()->selectedCount(), 0);
    for (const QString& action : actions) QTRY_VERIFY2(!driver().pressable(action), qPrintable(action));
  }

  // A drag of an entry in selection mode takes the entry along and carries it first,
  // then the others in the order chosen, as files, marked as the window's own so its
  // drop region leaves them alone.
  void draggingAnEntryCarriesTheSelectionAsFiles() {
    container_->settings().setGridView(false);
    receive(QStringLiteral("a.txt"));
    receive(QStringLiteral("b.txt"));
    receive(QStringLiteral("c.txt"));
    QVERIFY(pressWhenShown(QStringLiteral("Select")));
    QVERIFY(pressWhenShown(QStringLiteral("Select: a.txt")));
    QVERIFY(pressWhenShown(QStringLiteral("Select: c.txt")));
    QQuickItem* row = nullptr;
    QTRY_VERIFY((row = driver().pressable(QStringLiteral("b.txt"))));
    QQuickItem* source = nullptr;
    for (QQuickItem* child : row->childItems()) {
      if (child->property("carried").isValid()) source = child;
    }
    QVERIFY(source);
    const QPoint start = row->mapToScene(QPointF(row->width() / 3, row->height() / 2)).toPoint();
    QTest::mousePress(&window(), Qt::LeftButton, {}, start);
    for (int step = 1; step <= 6; ++step) QTest::mouseMove(&window(), start + QPoint(8 * step, 0));
    QTest::mouseRelease(&window(), Qt::LeftButton, {}, start + QPoint(48, 0));

    QCOMPARE(ui_->tabs().inbox()->selection()->selectedCount(), 3);
    const QVariantMap carried = source->property("carried").toMap();
    QList<QUrl> urls;
    for (const QString& url : carried.value(QString::fromLatin1(kFileUriMimeType)).toStringList()) urls << QUrl(url);
    const QDir folder(inbox());
    QCOMPARE(urls, (QList<QUrl>{QUrl::fromLocalFile(folder.filePath(QStringLiteral("b.txt"))),
                                QUrl::fromLocalFile(folder.filePath(QStringLiteral("a.txt"))),
                                QUrl::fromLocalFile(folder.filePath(QStringLiteral("c.txt")))}));
    QVERIFY(!offersCopyFor(carried.keys(), urls));
  }

  // The header's lock is the settings' password dialog: what it stores changes the lock
  // at once, and opened again it starts from the stored lock.
  void thePasswordButtonLocksAndUnlocksTheInbox() {
    const Translations& texts = currentTranslations();
    QVERIFY(pressWhenShown(texts.passwordUnlocked()));
    QTRY_COMPARE(ui_->host().routeCount(), 1);
    QVERIFY(pressWhenShown(texts.lockInbox()));
    QQuickItem* field = nullptr;
    QTRY_VERIFY((field = driver().object(QStringLiteral("passwordField"))) && field->isEnabled());
    field->forceActiveFocus();
    for (const char key : QByteArray("secret")) QTest::keyClick(&window(), key);
    QVERIFY(pressWhenShown(texts.confirmLabel()));
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    QCOMPARE(container_->settings().state().passwordHash, std::optional<QString>(sha1Hex(QByteArray("secret"))));

    QVERIFY(pressWhenShown(texts.passwordLocked()));
    QTRY_COMPARE(ui_->host().routeCount(), 1);
    QVERIFY(pressWhenShown(texts.lockInbox()));
    QVERIFY(pressWhenShown(texts.confirmLabel()));
    QTRY_COMPARE(ui_->host().routeCount(), 0);
    QVERIFY(!container_->settings().state().passwordHash.has_value());
    QTRY_VERIFY(driver().pressable(texts.passwordUnlocked()));
  }

  // The header row's buttons stand beside the chips: on a wide window all of them are
  // in sight at once, on a narrow one the mouse wheel over the row brings each into
  // sight, in any language and either direction.
  void headerButtonsAreInReach_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("locale");
    for (const int width : {1280, 600}) {
      for (const auto& [name, locale] : {std::pair{"en", AppLocale::en}, {"ar", AppLocale::ar}, {"ja", AppLocale::ja}}) {
        QTest::addRow("%d %s", width, name) << width << int(locale);
      }
    }
  }

  void headerButtonsAreInReach() {
    QFETCH(int, width);
    QFETCH(int, locale);
    setAppLocale(AppLocale(locale));
    window().resize(width, 800);
    receive(QStringLiteral("a.txt"), "a", QStringLiteral("fp-ada"), QStringLiteral("Ada's workstation"));
    receive(QStringLiteral("b.txt"), "b", QStringLiteral("fp-bo"), QStringLiteral("Bo's phone"));
    receive(QStringLiteral("c.txt"), "c", QStringLiteral("fp-cy"), QStringLiteral("Cy's tablet"));
    const Translations& texts = currentTranslations();
    const QStringList buttons{texts.markAllAsRead(), texts.passwordUnlocked(), texts.selectLabel()};
    QTRY_VERIFY(driver().pressable(texts.selectLabel()));
    driver().settle();
    for (const QString& name : buttons) {
      QQuickItem* button = driver().pressable(name);
      QVERIFY2(button, qPrintable(name));
      if (width >= 1280) {
        QVERIFY2(inSight(button), qPrintable(name));
        continue;
      }
      // The wheel over the row turns it towards its end, whichever side that is.
      const QPointF overRow(width / 2.0, button->mapToScene(QPointF(0, button->height() / 2)).y());
      for (int turn = 0; turn < 10 && !inSight(button); ++turn) turnWheelDown(window(), overRow);
      QVERIFY2(inSight(button), qPrintable(name));
    }
    QVERIFY(driver().press(texts.selectLabel()));
    QTRY_VERIFY(ui_->tabs().inbox()->selection()->active());
  }

  void selectionBarAndSubtitlesReadInTheLayoutsDirection_data() {
    QTest::addColumn<int>("locale");
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("en") << int(AppLocale::en) << false;
    QTest::newRow("ar") << int(AppLocale::ar) << true;
  }

  // A row's subtitle starts with the sender's name, at the start edge, even when the name
  // is Latin in a right-to-left layout; the selection bar's count stands beside its close
  // button in either direction.
  void selectionBarAndSubtitlesReadInTheLayoutsDirection() {
    QFETCH(int, locale);
    QFETCH(bool, rightToLeft);
    setAppLocale(AppLocale(locale));
    container_->settings().setGridView(false);
    // Rows name their sender while files of more than one sender are shown.
    receive(QStringLiteral("b.txt"), "b", QStringLiteral("fp-bo"), QStringLiteral("Bo"));
    receive(QStringLiteral("a.txt"), "a", QStringLiteral("fp-ada"), QStringLiteral("Ada's phone"));
    const Translations& texts = currentTranslations();
    QTRY_VERIFY(driver().pressable(texts.menu() + QStringLiteral(": a.txt")));
    const auto senderSubtitle = [this] {
      for (const auto& [text, markup] : drawnTexts()) {
        if (text.contains(QStringLiteral("Ada's phone")) && text.contains(QStringLiteral(" • "))) return text;
      }
      return QString();
    };
    QTRY_VERIFY(!senderSubtitle().isEmpty());
    const QString subtitle = senderSubtitle();
    QCOMPARE(subtitle.isRightToLeft(), rightToLeft);

    QVERIFY(driver().press(texts.selectLabel()));
    QVERIFY(pressWhenShown(texts.selectLabel() + QStringLiteral(": a.txt")));
    QTRY_VERIFY(driver().pressable(texts.saveLabel()));
    QQuickItem* close = driver().pressable(texts.cancelLabel());
    QQuickItem* save = driver().pressable(texts.saveLabel());
    QVERIFY(close && save);
    QQuickItem* count = nullptr;
    for (QQuickItem* item : driver().textItems()) {
      if (item->property("text").toString() == u"1" &&
          item->parentItem() == close->parentItem()) {
        count = item;
      }
    }
    QVERIFY(count);
    // Where the digits are drawn: at the label's end when aligned right, else its start.
    const qreal drawnWidth = count->property("contentWidth").toReal();
    const bool alignedRight = count->property("effectiveHorizontalAlignment").toInt() == Qt::AlignRight;
    const qreal drawnCentre = count->mapToScene(QPointF(0, 0)).x() +
                              (alignedRight ? count->width() - drawnWidth / 2 : drawnWidth / 2);
    const auto centreOf = [](QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, 0)).x(); };
    QVERIFY2(std::abs(drawnCentre - centreOf(close)) < std::abs(drawnCentre - centreOf(save)),
             qPrintable(QStringLiteral("count at %1, close at %2, save at %3")
                            .arg(drawnCentre)
                            .arg(centreOf(close))
                            .arg(centreOf(save))));
  }

  // Scrolled past, a row's view (in the grid, a row of cells) is taken up for another
  // entry: the menu opened on the first entry closes then, and the view's menu acts on
  // the entry it now shows.
  void aViewTakenUpForAnotherEntryLeavesTheFirstOnesMenu_data() {
    QTest::addColumn<bool>("grid");
    QTest::newRow("list") << false;
    QTest::newRow("grid") << true;
  }

  void aViewTakenUpForAnotherEntryLeavesTheFirstOnesMenu() {
    QFETCH(bool, grid);
    container_->settings().setGridView(grid);
    constexpr int count = 120;
    const auto name = [](const char* prefix, int i) { return QStringLiteral("%1%2.txt").arg(prefix).arg(i, 3, 10, QLatin1Char('0')); };
    for (int i = 0; i < count; ++i) receive(name("f", i));
    const QString newest = name("f", count - 1);
    const Translations& texts = currentTranslations();
    const QString prefix = texts.menu() + QStringLiteral(": ");
    QPointer<QQuickItem> button;
    QTRY_VERIFY((button = driver().pressable(prefix + newest)));
    QVERIFY(driver().press(button));
    QTRY_VERIFY(driver().pressable(texts.deleteLabel()));

    const auto showsNewest = [&] { return button && accessibleName(button) == prefix + newest; };
    QQuickItem* view = entriesView();
    QVERIFY(view);
    // Down a little at a time, as a wheel turns it: the views leaving the top are the
    // ones taken up below.
    for (int step = 0; step < 200 && showsNewest(); ++step) {
      view->setProperty("contentY", view->property("contentY").toReal() + 40);
      driver().settle();
    }
    QVERIFY2(button, "the view was made anew rather than taken up");
    const QString shownNow = accessibleName(button);
    QVERIFY2(shownNow.startsWith(prefix) && shownNow != prefix + newest, qPrintable(shownNow));
    QVERIFY(!driver().pressable(texts.deleteLabel()));

    const QString other = shownNow.mid(prefix.size());
    const qsizetype entries = historyNames().size();
    QVERIFY(driver().press(button));
    QVERIFY(pressWhenShown(texts.deleteLabel()));
    QTRY_VERIFY(!historyNames().contains(other));
    QCOMPARE(historyNames().size(), entries - 1);
    QVERIFY(historyNames().contains(newest));
    QVERIFY(!QFile::exists(QDir(inbox()).filePath(other)));
  }

  // A cell or row makes only what it shows: a picture's parts for a picture alone, and no
  // hint for the entry's buttons, which have none; the header's buttons keep theirs.
  void cellsMakeOnlyWhatTheyShow_data() {
    QTest::addColumn<bool>("grid");
    QTest::newRow("list") << false;
    QTest::newRow("grid") << true;
  }

  void cellsMakeOnlyWhatTheyShow() {
    QFETCH(bool, grid);
    container_->settings().setGridView(grid);
    const QLatin1String entryType = grid ? QLatin1String("InboxGridEntry") : QLatin1String("InboxListEntry");
    QVERIFY(QDir().mkpath(inbox()));
    QVERIFY(QFile::copy(QFINDTESTDATA("../ui/fixtures/photo.png"), QDir(inbox()).filePath(QStringLiteral("photo.png"))));
    history().addEntry(ReceivedFileRecord{QStringLiteral("photo.png"), FileType::image, 16, QStringLiteral("fp-ada"),
                                          QStringLiteral("Ada")});
    receive(QStringLiteral("notes.txt"));
    const auto cellOf = [entryType](QQuickItem* item) {
      while (item && !QString::fromLatin1(item->metaObject()->className()).startsWith(entryType)) {
        item = item->parentItem();
      }
      return item;
    };
    // Looked up once both show: the file arriving moves the photo to the next cell.
    QQuickItem* photo = nullptr;
    QQuickItem* notes = nullptr;
    QTRY_VERIFY((photo = cellOf(driver().pressable(QStringLiteral("Menu: photo.png")))) &&
                (notes = cellOf(driver().pressable(QStringLiteral("Menu: notes.txt")))) && photo != notes);
    const auto holds = [](QQuickItem* root, const char* type) {
      for (QObject* object : root->findChildren<QObject*>()) {
        if (object->inherits(type)) return true;
      }
      return false;
    };
    QVERIFY(holds(photo, "QQuickImage"));
    QVERIFY(!holds(notes, "QQuickImage"));
    QVERIFY(!holds(photo, "QQuickToolTip"));
    QVERIFY(!holds(notes, "QQuickToolTip"));
    QQuickItem* markRead = driver().pressable(QStringLiteral("Mark all as read"));
    QVERIFY(markRead);
    QObject* hint = nullptr;
    for (QObject* object : markRead->findChildren<QObject*>()) {
      if (object->inherits("QQuickToolTip")) hint = object;
    }
    QVERIFY(hint);
    QCOMPARE(hint->property("text").toString(), QStringLiteral("Mark all as read"));
    // It shows over its own button when the pointer rests there (the offscreen platform
    // has no hovering pointer of its own).
    markRead->setProperty("hoverEnabled", true);
    // From elsewhere first: a move to where the pointer last was (the row before) is dropped.
    QTest::mouseMove(&window(), QPoint(1, 1));
    QTest::mouseMove(&window(), markRead->mapToScene(QPointF(markRead->width() / 2, markRead->height() / 2)).toPoint());
    QTRY_VERIFY(hint->property("visible").toBool());
    QCOMPARE(hint->property("parent").value<QQuickItem*>(), markRead);
  }

  // An entry makes its check button when selection mode first comes; one arriving in
  // selection mode has it at once.
  void checkButtonsComeWithSelectionMode() {
    receive(QStringLiteral("a.txt"));
    QTRY_VERIFY(driver().pressable(QStringLiteral("Menu: a.txt")));
    const auto checkButton = [this](const QString& name) -> QQuickItem* {
      for (QQuickItem* item : itemTree(window().contentItem())) {
        if (item->inherits("QQuickAbstractButton") && accessibleName(item) == QStringLiteral("Select: ") + name) return item;
      }
      return nullptr;
    };
    QVERIFY(!checkButton(QStringLiteral("a.txt")));
    QVERIFY(pressWhenShown(QStringLiteral("Select")));
    QTRY_VERIFY(driver().pressable(QStringLiteral("Select: a.txt")));
    receive(QStringLiteral("b.txt"));
    QTRY_VERIFY(driver().pressable(QStringLiteral("Select: b.txt")));
    QCOMPARE(checkButton(QStringLiteral("b.txt"))->opacity(), 1.0);
    QVERIFY(driver().press(driver().pressable(QStringLiteral("Select: b.txt"))));
    QTRY_COMPARE(ui_->tabs().inbox()->selection()->selectedIds(), QStringList{history().state().front().id});
  }

  // The grid's rows take their size from the tab's width, which the tab has only once
  // it is laid out: opened over a long history, it still makes only the rows in sight.
  void theGridOverALongHistoryMakesOnlyTheRowsInSight() {
    container_->settings().setGridView(true);
    std::vector<ReceivedFileRecord> records;
    for (int i = 0; i < 2000; ++i) {
      records.push_back(ReceivedFileRecord{QStringLiteral("f%1.txt").arg(i), FileType::text, 1, QStringLiteral("fp-ada"),
                                           QStringLiteral("Ada")});
    }
    history().addEntries(records);
    // The window anew, its inbox tab made over those entries.
    window_->attach(nullptr);
    showInbox();
    QTRY_VERIFY(driver().pressable(QStringLiteral("Menu: f0.txt")));
    int cells = 0;
    for (QQuickItem* item : itemTree(window().contentItem())) {
      if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("InboxGridEntry"))) ++cells;
    }
    // A window of 800 pixels shows a few rows of cells, with a few more made ahead.
    QVERIFY2(cells > 0 && cells < 200, qPrintable(QString::number(cells)));
  }

  // Entries beyond sight are made ahead only while no files arrive.
  void entriesAheadOfSightWaitWhileFilesArrive_data() {
    QTest::addColumn<bool>("grid");
    QTest::newRow("list") << false;
    QTest::newRow("grid") << true;
  }

  void entriesAheadOfSightWaitWhileFilesArrive() {
    QFETCH(bool, grid);
    container_->settings().setGridView(grid);
    receive(QStringLiteral("a.txt"));
    QTRY_VERIFY(entriesView());
    const int ahead = entriesView()->property("cacheBuffer").toInt();
    QVERIFY(ahead > 0);
    ReceiveSessionNotifier& sessions = runtime_->receive().sessions();
    sessions.setState(adasSession(QStringLiteral("A"), SessionStatus::sending));
    QTRY_COMPARE(entriesView()->property("cacheBuffer").toInt(), 0);
    sessions.setState(std::nullopt);
    QTRY_COMPARE(entriesView()->property("cacheBuffer").toInt(), ahead);
  }

  // Sharing puts the file on the clipboard as a file.
  void shareFromTheMenuPutsTheFileOnTheClipboard() {
    receive(QStringLiteral("report.pdf"), "pdf");
    QVERIFY(pressWhenShown(QStringLiteral("Menu: report.pdf")));
    QVERIFY(pressWhenShown(QStringLiteral("Share")));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(QDir(inbox()).filePath(QStringLiteral("report.pdf")))});
    QCOMPARE(ui_->host().snackBarText(), QStringLiteral("Copied to clipboard"));
  }
};

int main(int argc, char** argv) {
  prepareQmlEnvironment();
  QGuiApplication app(argc, argv);
  TestInboxScreens test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_inbox_screens.moc"
