#include "inbox_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace pelmora;

namespace {

QStringList column(const QAbstractItemModel& model, int role) {
  QStringList values;
  for (int row = 0; row < model.rowCount(); ++row) values << model.data(model.index(row, 0), role).toString();
  return values;
}

struct ModelUnderTest {
  InboxFixture& f;
  InboxModel model;
  QAbstractItemModelTester entriesTester;
  QAbstractItemModelTester groupsTester;

  explicit ModelUnderTest(InboxFixture& fixture)
      : f(fixture),
        model(fixture.parts()),
        entriesTester(model.entries(), QAbstractItemModelTester::FailureReportingMode::QtTest),
        groupsTester(model.groups(), QAbstractItemModelTester::FailureReportingMode::QtTest) {
    model.setMounted(true);
    model.setInboxTabShown(true);
  }

  QStringList names() { return column(*model.entries(), InboxEntriesModel::FileNameRole); }
  QStringList chips() { return column(*model.groups(), InboxGroupsModel::NameRole); }
};

ReceiveSessionState sessionWith(const QString& id, const QString& fingerprint) {
  ReceiveSessionState session;
  session.sessionId = id;
  session.sender.fingerprint = fingerprint;
  session.sender.alias = QStringLiteral("Alice");
  const std::vector<std::pair<FileStatus, qint64>> files{
      {FileStatus::finished, 10}, {FileStatus::sending, 20}, {FileStatus::queue, 30}, {FileStatus::skipped, 40}};
  int n = 0;
  for (const auto& [status, size] : files) {
    ++n;
    ReceivingFile file;
    file.file.id = QString::number(n);
    file.file.fileName = QStringLiteral("f%1").arg(n);
    file.file.size = size;
    file.status = status;
    file.desiredName = QStringLiteral("f%1").arg(n);
    session.files.insert(file.file.id, file);
  }
  return session;
}

}  // namespace

class TestInboxModel : public QObject {
  Q_OBJECT

 private slots:
  void showsSendersAndTheirEntries() {
    InboxFixture f;
    f.receive("a1.txt", "a", QStringLiteral("fp-a"), QStringLiteral("Alice"));
    f.receive("b1.txt", "b", QStringLiteral("fp-b"), QStringLiteral("<b>Bob</b>"));
    f.receive("own.txt", "o", std::nullopt, std::nullopt);
    ModelUnderTest m(f);
    QCOMPARE(m.chips(), (QStringList{"<b>Bob</b>", "Alice", "This Device"}));
    QCOMPARE(m.names(), (QStringList{"own.txt", "b1.txt", "a1.txt"}));
    QCOMPARE(column(*m.model.entries(), InboxEntriesModel::DeviceNameRole),
             (QStringList{"This Device", "<b>Bob</b>", "Alice"}));
    QCOMPARE(m.model.totalUnread(), 3);
    QVERIFY(m.model.showAllDevicesChip());
    QVERIFY(m.model.markReadEnabled());
  }

  void anArrivalIsOneInsertionAndAMarkOneChangedRow() {
    InboxFixture f;
    f.receive("a.txt");
    const QString b = f.receive("b.txt");
    ModelUnderTest m(f);
    QSignalSpy inserted(m.model.entries(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(m.model.entries(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(m.model.entries(), &QAbstractItemModel::modelReset);
    f.receive("c.txt");
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0].at(1).toInt(), 0);
    QCOMPARE(inserted[0].at(2).toInt(), 0);
    QCOMPARE(changed.count(), 0);
    f.history().markRead([&](const HistoryEntry& e) { return e.id == b; });
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0].at(0).toModelIndex().row(), 1);
    QCOMPARE(reset.count(), 0);
  }

  void deleteGoesByIdWhileAFileArrives() {
    InboxFixture f;
    const QString x = f.receive("x.txt");
    f.receive("y.txt");
    ModelUnderTest m(f);
    // The menu was opened on x; a file arrives at the front before Delete is chosen.
    f.receive("z.txt");
    m.model.deleteEntry(x);
    QCOMPARE(m.names(), (QStringList{"z.txt", "y.txt"}));
    QCOMPARE(InboxFixture::filesBelow(f.inbox()), (QStringList{"y.txt", "z.txt"}));
    QCOMPARE(f.notices.size(), 1u);
    QCOMPARE(f.notices[0].notice.text.key, QStringLiteral("deletedPermanently"));
  }

  void actionsOnAGoneIdDoNothing() {
    InboxFixture f;
    const QString gone = f.receive("gone.txt");
    f.receive("kept.txt");
    f.history().removeEntry(gone);
    ModelUnderTest m(f);
    m.model.openEntry(gone);
    m.model.deleteEntry(gone);
    m.model.shareEntry(gone);
    m.model.saveEntry(gone);
    m.model.longPressEntry(gone);
    QVERIFY(f.desktop.opened.isEmpty());
    QVERIFY(f.desktop.clipboard.isEmpty());
    QVERIFY(f.dialogs.suggestedNames.isEmpty());
    QVERIFY(f.notices.empty());
    QVERIFY(!m.model.selection()->active());
    QCOMPARE(m.names(), QStringList{"kept.txt"});
  }

  void openingMarksReadAfterTheOpenerReturns() {
    InboxFixture f;
    const QString id = f.receive("a.txt");
    ModelUnderTest m(f);
    bool unreadWhileOpening = false;
    f.desktop.onOpen = [&] { unreadWhileOpening = f.history().state()[0].unread; };
    m.model.openEntry(id);
    QVERIFY(unreadWhileOpening);
    QCOMPARE(f.desktop.opened, QStringList{QDir(f.inbox()).filePath("a.txt")});
    QVERIFY(!f.history().state()[0].unread);
  }

  void aFileThatWouldRunOpensItsFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("executable");
    QTest::newRow("execute bit") << "tool" << QByteArray("data") << true;
    QTest::newRow("script") << "run.sh" << QByteArray("#!/bin/sh\necho hi\n") << false;
    QTest::newRow("desktop entry") << "app.desktop" << QByteArray("[Desktop Entry]\nExec=x\n") << false;
  }

  void aFileThatWouldRunOpensItsFolder() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, executable);
    InboxFixture f;
    const QString id = f.receive(name, content);
    if (executable) {
      QFile::setPermissions(QDir(f.inbox()).filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ModelUnderTest m(f);
    m.model.openEntry(id);
    QCOMPARE(f.desktop.opened, QStringList{f.inbox()});
  }

  void theFilterOutlivesTheView() {
    InboxFixture f;
    f.receive("a.txt", "a", QStringLiteral("fp-a"));
    f.receive("b.txt", "b", QStringLiteral("fp-b"), QStringLiteral("Bob"));
    {
      ModelUnderTest m(f);
      m.model.selectGroup(1);  // Alice
      QCOMPARE(m.names(), QStringList{"a.txt"});
    }
    // A newer file from Alice moves her chip to the front; she stays chosen.
    f.receive("a2.txt", "a", QStringLiteral("fp-a"));
    ModelUnderTest again(f);
    QCOMPARE(again.model.selectedGroupIndex(), 0);
    QCOMPARE(again.names(), (QStringList{"a2.txt", "a.txt"}));
    QCOMPARE(column(*again.model.groups(), InboxGroupsModel::SelectedRole), (QStringList{"true", "false"}));
  }

  void markReadFollowsTheChosenGroup() {
    InboxFixture f;
    const QString a = f.receive("a.txt", "a", QStringLiteral("fp-a"));
    f.receive("b.txt", "b", QStringLiteral("fp-b"), QStringLiteral("Bob"));
    f.receive("c.txt", "c", QStringLiteral("fp-c"), QStringLiteral("Cy"));
    f.history().markRead([&](const HistoryEntry& e) { return e.id != a; });
    ModelUnderTest m(f);
    QCOMPARE(m.chips(), (QStringList{"Cy", "Bob", "Alice"}));
    QList<bool> enabled;
    for (int group : {-1, 0, 1, 2}) {
      m.model.selectGroup(group);
      enabled << m.model.markReadEnabled();
    }
    QCOMPARE(enabled, (QList<bool>{true, false, false, true}));
    m.model.selectGroup(-1);
    m.model.markVisibleRead();
    QCOMPARE(m.model.totalUnread(), 0);
    QCOMPARE(f.notices.back().notice.text.key, QStringLiteral("markedAsRead"));
  }

  void selectionEndsWhenItsEntriesLeaveTheView() {
    InboxFixture f;
    const QString a = f.receive("a.txt", "a", QStringLiteral("fp-a"));
    const QString b = f.receive("b.txt", "b", QStringLiteral("fp-b"));
    ModelUnderTest m(f);
    QSignalSpy modes(&m.model, &InboxModel::selectionModeChanged);

    m.model.longPressEntry(a);
    QCOMPARE(m.model.selection()->selectedIds(), QStringList{a});
    QCOMPARE(f.snackBarsDismissed, 1);
    QCOMPARE(column(*m.model.entries(), InboxEntriesModel::SelectedRole), (QStringList{"false", "true"}));
    m.model.setInboxTabShown(false);
    QVERIFY(!m.model.selection()->active());

    m.model.setInboxTabShown(true);
    m.model.longPressEntry(a);
    m.model.selectGroup(0);
    QVERIFY(!m.model.selection()->active());

    m.model.selectGroup(-1);
    m.model.longPressEntry(b);
    f.history().removeEntry(b);
    QVERIFY(m.model.selection()->active());  // until the change has been drawn
    QTRY_VERIFY(!m.model.selection()->active());
    QCOMPARE(modes.count(), 6);
  }

  void openInSelectionModeToggles() {
    InboxFixture f;
    const QString a = f.receive("a.txt");
    const QString b = f.receive("b.txt");
    ModelUnderTest m(f);
    m.model.longPressEntry(a);
    m.model.openEntry(b);
    m.model.dragStartEntry(b);
    QCOMPARE(m.model.selection()->selectedIds(), (QStringList{a, b}));
    m.model.openEntry(a);
    m.model.openEntry(b);
    QVERIFY(!m.model.selection()->active());
    QVERIFY(f.desktop.opened.isEmpty());
  }

  void sharingPutsTheFilesThatExistOnTheClipboard() {
    InboxFixture f;
    const QString a = f.receive("a.txt");
    const QString b = f.receive("b.txt");
    QFile::remove(QDir(f.inbox()).filePath("a.txt"));
    ModelUnderTest m(f);
    m.model.longPressEntry(b);
    m.model.longPressEntry(a);
    m.model.shareSelected();
    QCOMPARE(f.desktop.clipboard, QList<QStringList>{QStringList{QDir(f.inbox()).filePath("b.txt")}});
    QCOMPARE(f.notices.back().notice.text.key, QStringLiteral("copiedToClipboard"));
    QVERIFY(!m.model.selection()->active());

    m.model.shareEntry(a);
    QCOMPARE(f.desktop.clipboard.size(), 1);
    QCOMPARE(f.notices.back().notice.kind, UserNotice::Kind::error);
    QVERIFY(f.notices.back().notice.text.plain.contains("a.txt"));
  }

  void deletingTheSelectionAsksFirst() {
    InboxFixture f;
    const QString a = f.receive("a.txt");
    const QString b = f.receive("b.txt");
    const QString c = f.receive("c.txt");
    f.receive("d.txt");
    ModelUnderTest m(f);
    for (const QString& id : {a, b, c}) m.model.longPressEntry(id);

    f.dialogs.confirmDelete = false;
    blockOn(m.model.deleteSelectedNow());
    QCOMPARE(m.model.selection()->selectedCount(), 3);
    QCOMPARE(f.history().state().size(), 4u);

    f.dialogs.confirmDelete = true;
    blockOn(m.model.deleteSelectedNow());
    QCOMPARE(m.names(), QStringList{"d.txt"});
    QCOMPARE(InboxFixture::filesBelow(f.inbox()), QStringList{"d.txt"});
    QCOMPARE(f.notices.back().notice.text.key, QStringLiteral("deletedPermanentlyCount"));
    QCOMPARE(f.notices.back().notice.text.params.at("n"), QStringLiteral("3"));
    QVERIFY(!m.model.selection()->active());
  }

  void savingTheSelectionEndsItUnlessCancelled() {
    InboxFixture f;
    const QString a = f.receive("a.txt");
    ModelUnderTest m(f);
    m.model.longPressEntry(a);
    blockOn(m.model.saveSelectedNow());  // the folder dialog is cancelled
    QVERIFY(m.model.selection()->active());
    f.dialogs.locations = {f.outside()};
    blockOn(m.model.saveSelectedNow());
    QVERIFY(!m.model.selection()->active());
    QCOMPARE(InboxFixture::filesBelow(f.outside()), QStringList{"a.txt"});
  }

  void theReceiveCardCountsWhatIsNotSkipped() {
    InboxFixture f;
    FavoriteDevice paired;
    paired.id = "p";
    paired.fingerprint = "fp-a";
    paired.alias = "Alice";
    paired.editedAlias = "Desk";
    f.favourites().addFavorite(paired);
    ModelUnderTest m(f);
    QVERIFY(!m.model.receiveCard().present);
    f.session.setState(sessionWith("A", "fp-a"));
    const InboxReceiveCard card = m.model.receiveCard();
    QVERIFY(card.present);
    QCOMPARE(card.senderName, QStringLiteral("Desk"));
    QCOMPARE(card.fileCount, 3);
    QCOMPARE(card.doneCount, 1);
    QCOMPARE(card.activeCount, 1);
    QCOMPARE(card.currentFileName, QStringLiteral("f2"));
    QCOMPARE(card.totalBytes, 60);
    QCOMPARE(card.transferredBytes, 0);
  }

  void cancelReachesOnlyTheSessionItWasOpenedFor() {
    InboxFixture f;
    ModelUnderTest m(f);
    f.session.setState(sessionWith("A", "fp-a"));
    f.session.setState(sessionWith("B", "fp-a"));
    blockOn(m.model.cancelReceiveNow("A"));
    QVERIFY(f.canceledSessions.isEmpty());
    blockOn(m.model.cancelReceiveNow("B"));
    QCOMPARE(f.canceledSessions, QStringList{"B"});
    QCOMPARE(f.notices.back().notice.text.key, QStringLiteral("senderUploadCanceled"));
  }

  void noticesWaitForTheView() {
    InboxFixture f;
    const QString a = f.receive("a.txt");
    ModelUnderTest m(f);
    m.model.setMounted(false);
    m.model.deleteEntry(a);
    QVERIFY(f.history().state().empty());
    QVERIFY(f.notices.empty());
  }
};

QTEST_MAIN(TestInboxModel)
#include "tst_inbox_model.moc"
