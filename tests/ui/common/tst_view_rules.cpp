/*
 * Searches the text of the program's QML views for constructs they may not use, and tests that
 * search on small snippets. ruleBreaches does the work for all the tests: it strips comments, then
 * tries one pattern per rule and returns the names of the rules broken. The first test runs it
 * over the source folder on disk, the others over snippets that must break one rule or none. A new
 * rule needs a snippet on both sides, because patterns match text and don't parse QML.
 */
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// What a view may not use: the software renderer of the tests draws no shaders, and
// peer text must go through PlainLabel, which never reads markup.
QStringList ruleBreaches(const QString& qml, const QString& fileName) {
  // Works on a copy, since stripping changes the text. The block comment pattern is lazy, so code
  // between two such comments is kept.
  QString code = qml;
  // Comments may name what they like.
  code.remove(QRegularExpression(QStringLiteral(R"(/\*.*?\*/)"), QRegularExpression::DotMatchesEverythingOption));
  // Stops at the line end, so the code on the next line is still searched.
  code.remove(QRegularExpression(QStringLiteral(R"(//[^\n]*)")));
  QStringList breaches;
  if (code.contains(QStringLiteral("Qt5Compat"))) breaches << QStringLiteral("Qt5Compat");
  if (code.contains(QRegularExpression(QStringLiteral(R"(\bShaderEffect(Source)?\b|\b(fragment|vertex)Shader\b)")))) {
    breaches << QStringLiteral("shader");
  }
  // Covers both spellings, layer.effect and layer { effect: }. In the second, [^}]* ends at the
  // first closing brace, so an effect: after the group doesn't count.
  if (code.contains(QRegularExpression(QStringLiteral(R"(\blayer\s*\.\s*effect\b|\blayer\s*\{[^}]*\beffect\s*:)")))) {
    breaches << QStringLiteral("layer.effect");
  }
  // A Text element (not the Text.PlainText enumeration); PlainLabel itself is the one.
  if (fileName != QStringLiteral("PlainLabel.qml") &&
      code.contains(QRegularExpression(QStringLiteral(R"((^|[^\w.])(\w+\s*\.\s*)?Text\s*\{)")))) {
    // The brace after Text rules out Text.PlainText, and the character before it may not be part
    // of a word, which rules out SettingsHintText. A qualifier is allowed, so Q.Text{ is found.
    breaches << QStringLiteral("bare Text");
  }
  return breaches;
}

}  // namespace

class TestViewRules : public QObject {
  Q_OBJECT

 private slots:
  void viewsKeepTheRules() {
    QDirIterator files(QStringLiteral(PELMORA_UI_SOURCES), {QStringLiteral("*.qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    int checked = 0;
    while (files.hasNext()) {
      QFile file(files.next());
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QStringList breaches = ruleBreaches(QString::fromUtf8(file.readAll()), QFileInfo(file).fileName());
      // Stops at the first file with a breach, but names all the rules that file breaks.
      QVERIFY2(breaches.isEmpty(), qPrintable(file.fileName() + QStringLiteral(": ") + breaches.join(QStringLiteral(", "))));
      ++checked;
    }
    // A wrong or empty folder would skip the loop and pass without having checked a view.
    QVERIFY(checked > 0);
  }

  void findsBreaches_data() {
    QTest::addColumn<QString>("qml");
    QTest::addColumn<QString>("breach");
    QTest::newRow("Qt5Compat effect") << "import Qt5Compat.GraphicalEffects\nItem {}" << "Qt5Compat";
    QTest::newRow("shader effect") << "Item { ShaderEffect { } }" << "shader";
    QTest::newRow("shader file") << "Item { Foo { fragmentShader: \"a.frag.qsb\" } }" << "shader";
    QTest::newRow("layer effect") << "Item { layer.enabled: true; layer.effect: Foo {} }" << "layer.effect";
    QTest::newRow("layer group effect") << "Item { layer { enabled: true; effect: Foo {} } }" << "layer.effect";
    QTest::newRow("bare Text") << "Item { Text { text: \"a\" } }" << "bare Text";
    QTest::newRow("qualified Text") << "import QtQuick as Q\nQ.Item { Q.Text{ } }" << "bare Text";
  }

  void findsBreaches() {
    QFETCH(QString, qml);
    QFETCH(QString, breach);
    // Compares the whole list, so a snippet that also breaks a second rule fails. The file name
    // matters too: PlainLabel.qml would be excused from the Text rule.
    QCOMPARE(ruleBreaches(qml, QStringLiteral("View.qml")), QStringList{breach});
  }

  void allowsWhatLooksAlike_data() {
    QTest::addColumn<QString>("qml");
    QTest::newRow("text format") << "PlainLabel { textFormat: Text.PlainText; elide: Text.ElideRight }";
    QTest::newRow("layer without effect") << "Item { layer.enabled: true }";
    QTest::newRow("a type ending in Text") << "Item { SettingsHintText { } }";
    QTest::newRow("in a comment") << "// no Text { } and no Qt5Compat\nItem { }";
  }

  void allowsWhatLooksAlike() {
    QFETCH(QString, qml);
    QCOMPARE(ruleBreaches(qml, QStringLiteral("View.qml")), QStringList{});
  }
};

QTEST_GUILESS_MAIN(TestViewRules)
#include "tst_view_rules.moc"
