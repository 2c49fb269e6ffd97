#include "../qml_test_support.h"
#include "ui/common/backdrop_painter.h"
#include "ui/common/elevation_shadow.h"
#include "ui/common/screen_gradient.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace pelmora;

namespace {

// sin and cos of 15 degrees, times half the height of a 100-pixel-high area.
constexpr qreal kAcross = 50 * 0.25881904510252074;
constexpr qreal kDown = 50 * 0.9659258262890683;

bool near(const QPointF& a, const QPointF& b) { return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9; }

// Colours match to within rounding of the rasteriser.
int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  }
  return largest;
}

bool sameAlpha(const QColor& color, qreal alpha) { return std::abs(color.alphaF() - alpha) < 1e-3; }

QImage paintedBy(QQuickPaintedItem& item) {
  QImage image(item.size().toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  item.paint(&painter);
  return image;
}

void setUpBackdrop(BackdropPainter& painter, QSizeF size, QSizeF area, qreal offsetX, bool rightToLeft) {
  painter.setSize(size);
  painter.setAreaSize(area);
  painter.setOffsetX(offsetX);
  painter.setBaseColor(QColor(0xff202020));
  // Strong colours, so a shifted gradient shows in the pixels.
  painter.setPrimaryColor(Qt::red);
  painter.setSurfaceColor(Qt::green);
  painter.setSecondaryColor(Qt::blue);
  painter.setRightToLeft(rightToLeft);
}

}  // namespace

class TestBackdrop : public QObject {
  Q_OBJECT

 private slots:
  void gradientTurnsWithTheDirection_data() {
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("end");
    // Top centre to bottom centre of 200 by 100, turned about the centre (100, 50).
    QTest::newRow("left-to-right, anticlockwise") << false << QPointF(100 - kAcross, 50 - kDown)
                                                  << QPointF(100 + kAcross, 50 + kDown);
    QTest::newRow("right-to-left, clockwise") << true << QPointF(100 + kAcross, 50 - kDown)
                                              << QPointF(100 - kAcross, 50 + kDown);
  }

  void gradientTurnsWithTheDirection() {
    QFETCH(bool, rightToLeft);
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);
    const QLineF line = screenGradientLine(QRectF(0, 0, 200, 100), rightToLeft);
    QVERIFY2(near(line.p1(), start), qPrintable(QStringLiteral("%1,%2").arg(line.p1().x()).arg(line.p1().y())));
    QVERIFY2(near(line.p2(), end), qPrintable(QStringLiteral("%1,%2").arg(line.p2().x()).arg(line.p2().y())));
  }

  // A rail at the window's right edge sees the window's gradient shifted by its place.
  void backdropLineIsTheWindowsLineShifted() {
    const QLineF window = screenGradientLine(QRectF(0, 0, 1000, 800), true);
    const QLineF rail = backdropGradientLine(QSizeF(1000, 800), QPointF(780, 0), true);
    QVERIFY(near(rail.p1(), window.p1() - QPointF(780, 0)));
    QVERIFY(near(rail.p2(), window.p2() - QPointF(780, 0)));
  }

  void gradientStopsByBrightness_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<float>("surfaceAlpha");
    QTest::addColumn<float>("secondaryAlpha");
    QTest::newRow("light") << false << 0.04f << 0.02f;
    QTest::newRow("dark") << true << 0.06f << 0.03f;
  }

  void gradientStopsByBrightness() {
    QFETCH(bool, dark);
    QFETCH(float, surfaceAlpha);
    QFETCH(float, secondaryAlpha);
    const QGradientStops stops = screenGradientStops(Qt::red, Qt::green, Qt::blue, dark);
    QCOMPARE(stops.size(), 3);
    QCOMPARE(stops[0].first, 0.0);
    QCOMPARE(stops[1].first, 0.32);
    QCOMPARE(stops[2].first, 1.0);
    QCOMPARE(stops[0].second.rgb(), QColor(Qt::red).rgb());
    QVERIFY(sameAlpha(stops[0].second, 0.10));
    QCOMPARE(stops[1].second.rgb(), QColor(Qt::green).rgb());
    QVERIFY(sameAlpha(stops[1].second, surfaceAlpha));
    QCOMPARE(stops[2].second.rgb(), QColor(Qt::blue).rgb());
    QVERIFY(sameAlpha(stops[2].second, secondaryAlpha));
  }

  // A piece of the window paints exactly the pixels that a backdrop over the whole
  // window paints at the piece's place, in either direction.
  void backdropJoinsTheWholeArea_data() {
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("left-to-right") << false;
    QTest::newRow("right-to-left") << true;
  }

  void backdropJoinsTheWholeArea() {
    QFETCH(bool, rightToLeft);
    const QSizeF area(400, 300);
    BackdropPainter whole;
    setUpBackdrop(whole, area, area, 0, rightToLeft);
    BackdropPainter piece;
    setUpBackdrop(piece, QSizeF(100, 300), area, 300, rightToLeft);
    const QImage wholeImage = paintedBy(whole);
    const QImage pieceImage = paintedBy(piece);
    QCOMPARE(pieceImage.size(), QSize(100, 300));
    QVERIFY(largestDifference(pieceImage, wholeImage.copy(300, 0, 100, 300)) <= 2);
    // Had the piece drawn the gradient in its own box, it would differ at its edge.
    BackdropPainter own;
    setUpBackdrop(own, QSizeF(100, 300), QSizeF(100, 300), 0, rightToLeft);
    QVERIFY(largestDifference(paintedBy(own), wholeImage.copy(300, 0, 100, 300)) > 2);
    // And the gradient is there: top and bottom differ.
    QVERIFY(pieceImage.pixel(50, 0) != pieceImage.pixel(50, 299));
    QCOMPARE(qAlpha(pieceImage.pixel(50, 150)), 255);
  }

  void shadowFadesOutward() {
    ElevationShadow shadow;
    shadow.setElevation(6);
    shadow.setRadius(12);
    const qreal spread = shadow.spread();
    QVERIFY(spread > 0);
    shadow.setSize(QSizeF(100 + 2 * spread, 60 + 2 * spread));
    const QImage image = shadow.picture(1);
    const int middle = int(image.height() / 2);
    const int nearBox = qAlpha(image.pixel(int(spread) - 1, middle));
    const int farOut = qAlpha(image.pixel(int(spread / 3), middle));
    QVERIFY2(nearBox > farOut, qPrintable(QStringLiteral("%1 %2").arg(nearBox).arg(farOut)));
    QVERIFY(farOut > 0);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
  }

  void flatShadowPaintsNothing() {
    ElevationShadow shadow;
    shadow.setElevation(0);
    shadow.setSize(QSizeF(50, 50));
    QVERIFY(shadow.picture(1).isNull());
  }

  // A window of many cards alike paints their shadow once and draws it under each; a
  // card of another size paints its own.
  void shadowsAlikeArePaintedOnce() {
    QQuickWindow window;
    window.setColor(Qt::white);
    window.resize(640, 240);
    const QRgb white = qRgba(255, 255, 255, 255);
    std::vector<std::unique_ptr<ElevationShadow>> shadows;
    for (int i = 0; i < 6; ++i) {
      auto shadow = std::make_unique<ElevationShadow>(window.contentItem());
      // A look no other test uses, so this test's count is its own.
      shadow->setElevation(5);
      shadow->setRadius(14);
      shadow->setColor(QColor(0, 0, 80));
      shadow->setPosition(QPointF(10 + 100 * i, 10));
      shadow->setSize(QSizeF(90, 90));
      shadows.push_back(std::move(shadow));
    }
    const int before = ElevationShadow::picturesPainted();
    QImage drawn = window.grabWindow();
    QCOMPARE(ElevationShadow::picturesPainted() - before, 1);
    const int middle = 10 + 45;
    for (int i = 0; i < 6; ++i) {
      // Shaded just inside each shadow's edge, untouched just outside it.
      QVERIFY2(drawn.pixel(10 + 100 * i + 8, middle) != white, qPrintable(QString::number(i)));
      QCOMPARE(drawn.pixel(10 + 100 * i - 2, middle), white);
    }
    shadows.back()->setSize(QSizeF(80, 90));
    drawn = window.grabWindow();
    QCOMPARE(ElevationShadow::picturesPainted() - before, 2);
    QVERIFY(drawn.pixel(510 + 8, middle) != white);
    // Drawn at its new size: its old right edge is bare now.
    QCOMPARE(drawn.pixel(510 + 85, middle), white);
  }
};

PELMORA_QML_TEST_MAIN(TestBackdrop)
#include "tst_backdrop.moc"
