// The engine hands the screens catalogue keys; a key the catalogue lacks would show the
// user a bare identifier. Every key the engine's code names must exist in English.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <nlohmann/json.hpp>

#include <set>

class UserTextKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void everyKeyTheEngineNamesIsInTheCatalogue() {
    QFile english(QStringLiteral(PELMORA_CATALOGUE_DIR "/en.json"));
    QVERIFY(english.open(QIODevice::ReadOnly));
    const nlohmann::json catalogue = nlohmann::json::parse(english.readAll().toStdString());

    // fromKey("key") or fromKey(QStringLiteral("key")).
    const QRegularExpression named(QStringLiteral("fromKey\\(\\s*(?:QStringLiteral\\(\\s*)?\"([^\"]+)\""));
    std::set<QString> keys;
    QStringList missing;
    QDirIterator files(QStringLiteral(PELMORA_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QString text = QString::fromUtf8(file.readAll());
      for (const QRegularExpressionMatch& match : named.globalMatch(text)) {
        const QString key = match.captured(1);
        keys.insert(key);
        if (!catalogue.contains(key.toStdString())) missing << file.fileName() + QStringLiteral(": ") + key;
      }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    // The scan itself must see the engine's texts, or this test would pass on nothing.
    QVERIFY(keys.count(QStringLiteral("uploadCanceled")) == 1);
    QVERIFY(keys.count(QStringLiteral("senderUploadStarted")) == 1);
  }
};

QTEST_GUILESS_MAIN(UserTextKeysTest)
#include "tst_user_text_keys.moc"
