// Pins the texts users read: every English text, and the locale texts that must read
// exactly so (language names, plural forms, texts with parameters), against the
// catalogue files. A changed word or a swapped plural form fails here, not on a screen.

#include <nlohmann/json.hpp>

#include <QFile>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

Json readJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return Json();
  const QByteArray bytes = file.readAll();
  return Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
}

const Json& pinned() {
  static const Json texts = readJson(QStringLiteral(PELMORA_PINNED_TEXTS));
  return texts;
}

QString catalogueFileOf(const std::string& locale) {
  const std::string name = locale == "zhHans" ? "zh-Hans" : locale == "zhHant" ? "zh-Hant" : locale;
  return QStringLiteral(PELMORA_CATALOGUE_DIR "/") + QString::fromStdString(name) + QStringLiteral(".json");
}

}  // namespace

class CatalogueTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyPinnedTextIsTheCataloguesText_data() {
    QTest::addColumn<QString>("locale");
    QVERIFY(pinned().is_object());
    for (const auto& [locale, texts] : pinned().items()) QTest::newRow(locale.c_str()) << QString::fromStdString(locale);
  }

  void everyPinnedTextIsTheCataloguesText() {
    QFETCH(QString, locale);
    const Json& expected = pinned()[locale.toStdString()];
    const Json catalogue = readJson(catalogueFileOf(locale.toStdString()));
    QVERIFY(catalogue.is_object());
    QStringList differences;
    for (const auto& [key, text] : expected.items()) {
      const auto found = catalogue.find(key);
      const Json actual = found == catalogue.end() ? Json() : *found;
      // Plural keys: each pinned form; a locale may give further forms its rule needs.
      bool same = actual == text;
      if (text.is_object() && actual.is_object()) {
        same = std::all_of(text.items().begin(), text.items().end(), [&](const auto& form) {
          return actual.contains(form.key()) && actual[form.key()] == form.value();
        });
      }
      if (!same) differences << QString::fromStdString(key + ": " + actual.dump() + " instead of " + text.dump());
    }
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join('\n')));
  }

  void allEnglishTextsArePinned() {
    QCOMPARE(pinned()["en"].size(), readJson(catalogueFileOf("en")).size());
  }
};

QTEST_GUILESS_MAIN(CatalogueTextsTest)
#include "tst_catalogue_texts.moc"
