/*
 * Works out the line and the colour stops of the gradient behind the screens. The line is as long
 * as the area is high and turns about the area's centre. A piece of the window takes the whole
 * area's line, shifted into its own coordinates.
 */
#include "ui/common/screen_gradient.h"

#include <cmath>
#include <numbers>

namespace pelmora {

namespace {

constexpr double kTurnRadians = 15 * std::numbers::pi / 180;

constexpr qreal kPrimaryAlpha = 0.10;
constexpr qreal kSurfaceAlphaDark = 0.06;
constexpr qreal kSurfaceAlphaLight = 0.04;
constexpr qreal kSecondaryAlphaDark = 0.03;
constexpr qreal kSecondaryAlphaLight = 0.02;
constexpr qreal kMiddleStop = 0.32;

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

}  // namespace

QLineF screenGradientLine(const QRectF& area, bool rightToLeft) {
  // Screen coordinates point down, so a positive angle turns clockwise.
  const double angle = rightToLeft ? kTurnRadians : -kTurnRadians;
  const QPointF centre = area.center();
  const qreal half = area.height() / 2;
  // In an area 800 high, left to right, this is about (-104, -386): the line starts up and left of
  // the centre.
  const QPointF toStart(half * std::sin(angle), -half * std::cos(angle));
  return {centre + toStart, centre - toStart};
}

QGradientStops screenGradientStops(const QColor& primary, const QColor& surface, const QColor& secondary,
                                   bool dark) {
  return {{0.0, withAlpha(primary, kPrimaryAlpha)},
          {kMiddleStop, withAlpha(surface, dark ? kSurfaceAlphaDark : kSurfaceAlphaLight)},
          {1.0, withAlpha(secondary, dark ? kSecondaryAlphaDark : kSecondaryAlphaLight)}};
}

QLineF backdropGradientLine(const QSizeF& areaSize, const QPointF& offset, bool rightToLeft) {
  // A piece at (0, 100) sees the area begin at (0, -100).
  return screenGradientLine(QRectF(-offset, areaSize), rightToLeft);
}

}  // namespace pelmora
