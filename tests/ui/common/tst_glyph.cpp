/*
 * Checks the glyph names against the installed icon font: the family name must agree, and each
 * glyph property must hold one character that the font can draw.
 */
#include "ui/common/glyph.h"

#include <QMetaProperty>
#include <QRawFont>
#include <QtTest>

using namespace pelmora;

namespace {

// Debian's fonts-material-design-icons-iconfont.
const QString kIconFont =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");

}  // namespace

class TestGlyph : public QObject {
  Q_OBJECT

 private slots:
  void fontFamilyIsTheIconFonts() {
    const QRawFont font(kIconFont, 24);
    QVERIFY(font.isValid());
    QCOMPARE(Glyph::fontFamily(), font.familyName());
  }

  void everyGlyphIsInTheFont_data() {
    QTest::addColumn<QString>("glyph");
    const QMetaObject& meta = Glyph::staticMetaObject;
    Glyph glyphs;
    // Starting at propertyOffset leaves out what QObject declares, so a glyph property added later
    // gets its row without a change here.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
      const QMetaProperty property = meta.property(i);
      if (QLatin1String(property.name()) == QLatin1String("fontFamily")) continue;
      QTest::newRow(property.name()) << property.read(&glyphs).toString();
    }
  }

  void everyGlyphIsInTheFont() {
    QFETCH(QString, glyph);
    const QRawFont font(kIconFont, 24);
    const QList<uint> codePoints = glyph.toUcs4();
    // Counted in UCS-4, so a character stored as a surrogate pair still counts as one.
    QCOMPARE(codePoints.size(), 1);
    QVERIFY2(font.supportsCharacter(codePoints.front()),
             qPrintable(QStringLiteral("U+%1").arg(codePoints.front(), 4, 16, QLatin1Char('0'))));
  }
};

QTEST_MAIN(TestGlyph)
#include "tst_glyph.moc"
