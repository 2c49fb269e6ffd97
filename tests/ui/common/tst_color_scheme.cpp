/*
 * Compares generated colour schemes with reference values read from a JSON file, and checks
 * neutral greys, HCT conversion, seed choice and elevation tint on their own. A function ending in
 * _data supplies named rows, and the test of the same name runs once for each. Colours are mostly
 * compared as hex text, so a failure prints values that can be read.
 */
#include "ui/common/color_scheme.h"
#include "ui/common/hct.h"
#include "ui/common/theme.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace pelmora;

namespace {

// Holds one object per seed, with the members "seed", "light" and "dark". A file that cannot be
// opened ends the run at once; text that is not valid JSON gives an empty array instead.
QJsonArray goldenSchemes() {
  QFile file(QStringLiteral(PELMORA_UI_FIXTURES "/m3_schemes.json"));
  if (!file.open(QIODevice::ReadOnly)) qFatal("no m3_schemes.json");
  return QJsonDocument::fromJson(file.readAll()).array();
}

// Skips the leading "#", so "#ff123456" becomes 0xff123456. Text that is not hexadecimal gives 0,
// as no success flag is read.
QRgb parseArgb(const QString& hex) { return hex.mid(1).toUInt(nullptr, 16); }

// Pads to eight lower-case digits, so the reference file must spell its colours the same way for
// the text comparison to match.
QString hexOf(QRgb argb) { return QStringLiteral("#%1").arg(argb, 8, 16, QLatin1Char('0')); }

// Roles drawn from the neutral palettes: the surfaces, their text and the outlines.
const QList<ColorRole> kNeutralRoles{
    ColorRole::background, ColorRole::onBackground, ColorRole::surface, ColorRole::surfaceDim,
    ColorRole::surfaceBright, ColorRole::surfaceContainerLowest, ColorRole::surfaceContainerLow,
    ColorRole::surfaceContainer, ColorRole::surfaceContainerHigh, ColorRole::surfaceContainerHighest,
    ColorRole::onSurface, ColorRole::surfaceVariant, ColorRole::onSurfaceVariant, ColorRole::inverseSurface,
    ColorRole::inverseOnSurface, ColorRole::outline, ColorRole::outlineVariant, ColorRole::shadow,
    ColorRole::scrim,
};

}  // namespace

class TestColorScheme : public QObject {
  Q_OBJECT

 private slots:
  void matchesReferenceScheme_data() {
    QTest::addColumn<QRgb>("seed");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QJsonObject>("roles");
    for (const QJsonValue& entry : goldenSchemes()) {
      const QJsonObject scheme = entry.toObject();
      const QString seed = scheme[QStringLiteral("seed")].toString();
      // Each seed gives two rows, one per brightness, with that brightness's role table.
      for (const bool dark : {false, true}) {
        const QString brightness = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QTest::addRow("%s %s", qPrintable(seed), qPrintable(brightness))
            << parseArgb(seed) << dark << scheme[brightness].toObject();
      }
    }
  }

  void matchesReferenceScheme() {
    QFETCH(QRgb, seed);
    QFETCH(bool, dark);
    QFETCH(QJsonObject, roles);
    const ColorScheme scheme(seed, dark);
    // With the lookup of each name below, equal counts also catch a role that stands only in the
    // reference file.
    QCOMPARE(roles.size(), kColorRoleCount);
    for (int i = 0; i < kColorRoleCount; ++i) {
      // The cast relies on the enum's values running from 0 without gaps.
      const auto role = static_cast<ColorRole>(i);
      const QString name = colorRoleName(role);
      QVERIFY2(roles.contains(name), qPrintable(name));
      // The role's name is added to both sides so that a mismatch tells which role it was.
      QCOMPARE(hexOf(scheme.color(role)) + u' ' + name, roles[name].toString() + u' ' + name);
    }
  }

  void neutralRolesArePureGrey_data() {
    QTest::addColumn<QRgb>("seed");
    QTest::addColumn<bool>("dark");
    // Strongly coloured seeds, where a tint carried over into the neutral roles would show.
    for (const QRgb seed : {kDefaultSeedColor, QRgb(0xFFE91E63), QRgb(0xFFFF0000), QRgb(0xFF00FF00), QRgb(0xFFFFEB3B)}) {
      QTest::addRow("%s light", qPrintable(hexOf(seed))) << seed << false;
      QTest::addRow("%s dark", qPrintable(hexOf(seed))) << seed << true;
    }
  }

  void neutralRolesArePureGrey() {
    QFETCH(QRgb, seed);
    QFETCH(bool, dark);
    const ColorScheme scheme(seed, dark);
    for (const ColorRole role : kNeutralRoles) {
      const QRgb c = scheme.color(role);
      QVERIFY2(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c),
               qPrintable(colorRoleName(role) + u' ' + hexOf(c)));
    }
  }

  void hctRoundTripsSrgb_data() {
    QTest::addColumn<QRgb>("argb");
    for (const QRgb c : {QRgb(0xFF2E9AA5), QRgb(0xFFE91E63), QRgb(0xFF0000FF), QRgb(0xFFFFFF00), QRgb(0xFF123456)}) {
      QTest::addRow("%s", qPrintable(hexOf(c))) << c;
    }
  }

  // A colour's own hue, chroma and tone solve back to the colour.
  void hctRoundTripsSrgb() {
    QFETCH(QRgb, argb);
    // The match is exact: one channel off by a single step fails.
    QCOMPARE(hexOf(hct::solve(hct::hueOf(argb), hct::chromaOf(argb), hct::toneOf(argb))), hexOf(argb));
  }

  void choosesSeed_data() {
    QTest::addColumn<std::optional<QRgb>>("accent");
    QTest::addColumn<std::optional<QRgb>>("platform");
    QTest::addColumn<QRgb>("seed");
    const std::optional<QRgb> none;
    QTest::newRow("nothing") << none << none << kDefaultSeedColor;
    QTest::newRow("platform only") << none << std::optional<QRgb>(0xFF112233) << QRgb(0xFF112233);
    // Both sources are present here, so this row fixes their order.
    QTest::newRow("accent wins") << std::optional<QRgb>(0xFFE91E63) << std::optional<QRgb>(0xFF112233)
                                 << QRgb(0xFFE91E63);
    QTest::newRow("accent only") << std::optional<QRgb>(0xFFE91E63) << none << QRgb(0xFFE91E63);
  }

  void choosesSeed() {
    QFETCH(std::optional<QRgb>, accent);
    QFETCH(std::optional<QRgb>, platform);
    QFETCH(QRgb, seed);
    QCOMPARE(chooseSeedColor(accent, platform), seed);
  }

  void tintsByElevation_data() {
    QTest::addColumn<qreal>("elevation");
    QTest::addColumn<qreal>("opacity");
    QTest::newRow("flat") << 0.0 << 0.0;
    QTest::newRow("negative") << -2.0 << 0.0;
    QTest::newRow("level 1") << 1.0 << 0.05;
    // Halfway from 1 to 3, so halfway from 0.05 to 0.08: 0.05 + 0.5 * 0.03 = 0.065.
    QTest::newRow("between 1 and 2") << 2.0 << 0.065;
    QTest::newRow("level 2") << 3.0 << 0.08;
    QTest::newRow("level 3") << 6.0 << 0.11;
    QTest::newRow("level 5") << 12.0 << 0.14;
    QTest::newRow("above the top level") << 24.0 << 0.14;
  }

  void tintsByElevation() {
    QFETCH(qreal, elevation);
    QFETCH(qreal, opacity);
    // QCOMPARE allows doubles a tiny relative error, but against 0.0 that leaves no room, so the
    // flat and negative rows need an exact zero.
    QCOMPARE(surfaceTintOpacity(elevation), opacity);
  }
};

QTEST_GUILESS_MAIN(TestColorScheme)
#include "tst_color_scheme.moc"
