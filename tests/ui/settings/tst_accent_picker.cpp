/*
 * Checks the theme and accent colour choices: the theme cycle, hex codes, the swatches and the
 * colour wheel. The colour maths is tested as plain functions that turn a point into hue and
 * saturation and back, with brightness carried apart. The wheel item itself is tested once with
 * mouse events in a shown window and once by painting into an image.
 */
#include "../qml_test_support.h"

#include "ui/settings/accent_color.h"
#include "ui/settings/accent_swatches.h"
#include "ui/settings/color_wheel.h"
#include "ui/settings/theme_mode_choice.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace pelmora;

class TestAccentPicker : public QObject {
  Q_OBJECT

 private slots:
  void themeRowCyclesLightSystemDark_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<ThemeMode>("next");
    QTest::newRow("light") << int(ThemeMode::light) << ThemeMode::system;
    QTest::newRow("system") << int(ThemeMode::system) << ThemeMode::dark;
    QTest::newRow("dark") << int(ThemeMode::dark) << ThemeMode::light;
    // The mode is an int so that numbers outside the enum can be passed; they fall back to light.
    QTest::newRow("unknown") << 7 << ThemeMode::light;
    QTest::newRow("negative") << -1 << ThemeMode::light;
  }
  void themeRowCyclesLightSystemDark() {
    QFETCH(int, mode);
    QFETCH(ThemeMode, next);
    QCOMPARE(cycleThemeMode(mode), next);
  }

  void themeButtonsStandLightSystemDark() {
    QCOMPARE(selectThemeMode(0), ThemeMode::light);
    QCOMPARE(selectThemeMode(1), ThemeMode::system);
    QCOMPARE(selectThemeMode(2), ThemeMode::dark);
    // The buttons are 0 to 2; an index past them gives light.
    QCOMPARE(selectThemeMode(3), ThemeMode::light);
    QCOMPARE(themeModeChoiceIndex(ThemeMode::dark), 2);
  }

  void hexCodesAreSixDigits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("color");  // -1: refused
    QTest::newRow("upper") << "2E9AA5" << qint64(0xFF2E9AA5);
    QTest::newRow("hash lower") << "#2e9aa5" << qint64(0xFF2E9AA5);
    QTest::newRow("blanks") << " 2E9AA5 " << qint64(0xFF2E9AA5);
    QTest::newRow("five digits") << "2E9AA" << qint64(-1);
    QTest::newRow("not hex") << "GG0000" << qint64(-1);
    // Eight digits are refused instead of being read as alpha and colour. Accepted codes come out
    // with alpha FF.
    QTest::newRow("with alpha") << "802E9AA5" << qint64(-1);
    QTest::newRow("two hashes") << "##2E9AA5" << qint64(-1);
    QTest::newRow("sign") << "+2E9AA5" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
  }
  void hexCodesAreSixDigits() {
    QFETCH(QString, text);
    QFETCH(qint64, color);
    const std::optional<QRgb> parsed = parseHexColor(text);
    // -1 cannot clash with a colour: a QRgb is an unsigned 32-bit value, so it is never negative
    // once widened to qint64.
    QCOMPARE(parsed ? qint64(*parsed) : qint64(-1), color);
  }

  void hexCodeIsWrittenAsRRGGBB() {
    QCOMPARE(hexColorText(0xFF2E9AA5), QStringLiteral("2E9AA5"));
    // Alpha 80 is dropped and the leading zeros are kept, so the text stays at six digits.
    QCOMPARE(hexColorText(0x80000A0B), QStringLiteral("000A0B"));
    QCOMPARE(parseHexColor(hexColorText(0xFF123456)), std::optional<QRgb>(0xFF123456));
  }

  // Every swatch lies on the wheel where the wheel would give it back.
  void wheelPositionsRoundTrip_data() {
    QTest::addColumn<QRgb>("color");
    for (const AccentSwatch& swatch : kAccentSwatches) QTest::newRow(swatch.name) << swatch.color;
  }
  void wheelPositionsRoundTrip() {
    QFETCH(QRgb, color);
    // Wider than high, so both directions of the conversion have to place the circle in the area
    // in the same way.
    const QSizeF size(258, 200);
    const HueSaturation position = hueSaturationOf(color);
    const HueSaturation back = hueSaturationAt(pointOf(position, size), size);
    // At saturation 0 the point is the centre whatever the hue, so there is no hue to get back.
    if (position.saturation > 0) QVERIFY2(qAbs(back.hue - position.hue) < 0.01, qPrintable(QString::number(back.hue)));
    QVERIFY(qAbs(back.saturation - position.saturation) < 0.001);
    // The wheel position holds no brightness, so it is taken from the original colour. Rounding to
    // 8 bits may move a channel by one.
    const QRgb again = colorOf(back, valueOf(color));
    QVERIFY2(qAbs(qRed(again) - qRed(color)) <= 1 && qAbs(qGreen(again) - qGreen(color)) <= 1 &&
                 qAbs(qBlue(again) - qBlue(color)) <= 1,
             qPrintable(hexColorText(again) + QStringLiteral(" != ") + hexColorText(color)));
    QCOMPARE(qAlpha(again), 255);
  }

  void wheelGeometry() {
    const QSizeF size(200, 200);
    // Centre (100, 100), radius 100. Only the saturation is compared here, since the centre has no
    // hue.
    QCOMPARE(hueSaturationAt({100, 100}, size).saturation, 0.0);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(hueSaturationAt({200, 100}, size), (HueSaturation{0, 1}));
    QCOMPARE(hueSaturationAt({100, 0}, size), (HueSaturation{90, 1}));  // up is a quarter turn
    QCOMPARE(hueSaturationAt({100, 400}, size), (HueSaturation{270, 1}));  // beyond the rim: on it
    QCOMPARE(colorOf({0, 1}, 1), qRgb(255, 0, 0));
  }

  void swatchOfTheColourCarriesTheCheck() {
    QCOMPARE(accentSwatchIndex(0xFF2E9AA5), 0);
    // Alpha does not matter for the match: 00F44336 still finds swatch 1. A colour that no swatch
    // has gives -1.
    QCOMPARE(accentSwatchIndex(0x00F44336), 1);
    QCOMPARE(accentSwatchIndex(0xFF123457), -1);
  }

  // A drag reports every move for the preview and one pick when it ends.
  void dragReportsMovesAndOnePick() {
    QQuickWindow window;
    window.resize(240, 240);
    // Declared after the window so that it is destroyed before the window whose content item it
    // was given.
    ColorWheel wheel(window.contentItem());
    wheel.setSize({200, 200});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy moved(&wheel, &ColorWheel::moved);
    QSignalSpy picked(&wheel, &ColorWheel::picked);

    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(100, 100));
    // x sweeps from 100 to 199 while y climbs from 100 to 1, so the path leaves the circle: (199,
    // 1) is about 140 from the centre, with a radius of 100. The drag has to go on out there.
    for (int i = 1; i <= 199; ++i) QTest::mouseMove(&window, QPoint(100 + i % 100, 100 - (i / 2) % 100));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(199, 100));
    QCOMPARE(picked.size(), 1);
    // A lower bound: the test does not ask for one signal per mouse event.
    QVERIFY(moved.size() >= 100);
    const QColor chosen = picked.front().front().value<QColor>();
    // rgb() compares the 8-bit channels. Comparing the QColor objects would also compare how they
    // are stored, such as HSV against RGB.
    QCOMPARE(chosen.rgb(), wheel.color().rgb());
    QCOMPARE(chosen.alpha(), 255);
  }

  void wheelPaintsItsHues() {
    ColorWheel wheel;
    wheel.setSize({100, 100});
    wheel.setColor(QColor::fromRgb(0xFFFF0000));
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the corner check below needs a transparent start.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    wheel.paint(&painter);
    painter.end();
    // Near the rim on the left, half a turn from red: cyan; outside the circle: nothing.
    const QColor rim = image.pixelColor(4, 50);
    // The point lies about nine tenths of the way to the rim, so a little red remains in the cyan;
    // the limits leave room for it.
    QVERIFY2(rim.red() < 80 && rim.green() > 200 && rim.blue() > 200, qPrintable(rim.name()));
    QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
  }
};

PELMORA_QML_TEST_MAIN(TestAccentPicker)
#include "tst_accent_picker.moc"
