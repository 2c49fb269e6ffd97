/*
 * Tests the editor for a paired device's settings, which starts from a record and takes changes to
 * the name and three switches. Saving fills result() with a complete edit and emits a signal,
 * while canceling leaves the result empty. A typed name can be committed first or picked up by
 * save while editing is still on, and both ways follow the same rule. The name shown and the text
 * in the edit field are checked separately, because they treat a peer's control characters
 * differently.
 */
#include "ui/devices/favorite_device_editor.h"

#include <QSignalSpy>
#include <QTest>

using namespace pelmora;

// QTest keeps data columns as meta-type values, so the optional has to be known to Qt's type
// system. The macro belongs outside any namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The switches keep their defaults, which the tests below expect to be upload on, overwrite on and
// not hidden.
FavoriteDevice labDevice(std::optional<QString> editedAlias = std::nullopt) {
  FavoriteDevice device;
  device.id = QStringLiteral("id-1");
  device.fingerprint = QStringLiteral("f1");
  device.ip = QStringLiteral("10.0.0.4");
  device.port = 41284;
  device.alias = QStringLiteral("Lab");
  device.pairId = QStringLiteral("peer-id");
  device.editedAlias = std::move(editedAlias);
  return device;
}

// Peer text as shown: inside its own direction isolate.
QString isolated(const QString& text) { return QChar(u'\u2068') + text + QChar(u'\u2069'); }

}  // namespace

class TestFavoriteDeviceEditor : public QObject {
  Q_OBJECT

 private slots:
  void startsFromTheRecord() {
    // The custom name Office takes precedence over the device's alias Lab, both in the shown name
    // and in the field.
    FavoriteDevice device = labDevice(QStringLiteral("Office"));
    device.allowUpload = false;
    device.hideDevice = true;
    FavoriteDeviceEditor editor(device);
    QCOMPARE(editor.shownName(), isolated(QStringLiteral("Office")));
    QCOMPARE(editor.nameText(), QStringLiteral("Office"));
    QVERIFY(editor.customName());
    QVERIFY(!editor.editing());
    QVERIFY(!editor.allowUpload());
    // The one switch left untouched, so its default stands beside two values that must come from
    // the record.
    QVERIFY(editor.allowOverwrite());
    QVERIFY(editor.hideDevice());
  }

  // The name rule, through the done button and through save while still editing.
  void nameRule_data() {
    QTest::addColumn<std::optional<QString>>("editedAlias");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("commitFirst");
    QTest::addColumn<std::optional<QString>>("saved");
    QTest::addColumn<QString>("fieldAfterCommit");
    const std::optional<QString> none;
    // A blank name drops the custom name Office, and the field then falls back to the alias Lab.
    QTest::newRow("blank, done") << std::optional<QString>("Office") << "" << true << none << "Lab";
    QTest::newRow("blanks only, done") << std::optional<QString>("Office") << "   " << true << none << "Lab";
    // Without a commit the last column is not checked.
    QTest::newRow("blanks only, save") << std::optional<QString>("Office") << " \t " << false << none << "";
    // Blanks matter only for deciding whether a name is empty; a name with other characters keeps
    // them on both sides.
    QTest::newRow("kept as typed, done") << none << "  Lab PC " << true << std::optional<QString>("  Lab PC ")
                                         << "  Lab PC ";
    QTest::newRow("kept as typed, save") << none << "  Lab PC " << false << std::optional<QString>("  Lab PC ")
                                         << "";
    // Lab equals the alias but is stored all the same, not turned back into no custom name.
    QTest::newRow("own alias typed is a custom name")
        << none << "Lab" << true << std::optional<QString>("Lab") << "Lab";
  }

  void nameRule() {
    QFETCH(std::optional<QString>, editedAlias);
    QFETCH(QString, typed);
    QFETCH(bool, commitFirst);
    QFETCH(std::optional<QString>, saved);
    QFETCH(QString, fieldAfterCommit);
    FavoriteDeviceEditor editor(labDevice(editedAlias));
    editor.startEditing();
    QVERIFY(editor.editing());
    editor.setNameText(typed);
    if (commitFirst) {
      editor.commitName();
      QVERIFY(!editor.editing());
      QCOMPARE(editor.nameText(), fieldAfterCommit);
      // Without a custom name the shown name goes back to the alias.
      QCOMPARE(editor.shownName(), saved ? isolated(*saved) : isolated(QStringLiteral("Lab")));
    }
    QSignalSpy savedSpy(&editor, &FavoriteDeviceEditor::saved);
    // In rows without a commit the editor is still editing here, so save itself has to apply the
    // name rule.
    editor.save();
    QCOMPARE(savedSpy.count(), 1);
    QVERIFY(editor.result());
    QCOMPARE(editor.result()->editedAlias, saved);
  }

  void savesTheSwitchesAndNothingElse() {
    FavoriteDeviceEditor editor(labDevice());
    editor.setAllowUpload(false);
    editor.setAllowOverwrite(false);
    editor.setHideDevice(true);
    editor.save();
    // The empty name shows that changing switches does not turn the alias into a custom name.
    QCOMPARE(*editor.result(), (FavoriteDeviceEdit{std::nullopt, false, false, true}));
  }

  void saveWithoutChangesIsTheFullCurrentEdit() {
    FavoriteDeviceEditor editor(labDevice());
    editor.save();
    // An edit carries all four values, not just the changed ones, so untouched switches come out
    // as the record has them.
    QCOMPARE(*editor.result(), (FavoriteDeviceEdit{std::nullopt, true, true, false}));
  }

  void cancelGivesNoResult() {
    FavoriteDeviceEditor editor(labDevice());
    editor.setAllowUpload(false);
    editor.setHideDevice(true);
    QSignalSpy canceled(&editor, &FavoriteDeviceEditor::canceled);
    // Two switches were changed before this, so the empty result shows that cancel discards them.
    editor.cancel();
    QCOMPARE(canceled.count(), 1);
    QCOMPARE(editor.result(), std::nullopt);
  }

  void peerMarkupAndBidiControlsStayText() {
    // The override character U+202E stands at the end, so chopped(1) below removes exactly that
    // and leaves the markup.
    const QString alias = QStringLiteral("<b>X</b><img src=file:///etc/hosts>\u202E");
    FavoriteDevice device = labDevice();
    device.alias = alias;
    FavoriteDeviceEditor editor(device);
    QCOMPARE(editor.shownName(), isolated(alias.chopped(1)));
    // The field keeps the alias as received, control character included; only the shown name is
    // stripped of it.
    QCOMPARE(editor.nameText(), alias);
  }
};

QTEST_GUILESS_MAIN(TestFavoriteDeviceEditor)
#include "tst_favorite_device_editor.moc"
