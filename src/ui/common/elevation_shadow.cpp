#include "ui/common/elevation_shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pelmora {

namespace {

// A shadow falls a little below the box and blurs about twice as far as it is lifted.
constexpr qreal kBlurPerElevation = 2;
constexpr qreal kDropPerElevation = 0.5;
constexpr qreal kMaxShadowAlpha = 0.30;
constexpr int kMaxRings = 24;

}  // namespace

ElevationShadow::ElevationShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void ElevationShadow::setElevation(qreal elevation) {
  elevation = std::max<qreal>(0, elevation);
  if (elevation == elevation_) return;
  elevation_ = elevation;
  emit changed();
  update();
}

void ElevationShadow::setRadius(qreal radius) {
  if (radius == radius_) return;
  radius_ = radius;
  emit changed();
  update();
}

void ElevationShadow::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  emit changed();
  update();
}

qreal ElevationShadow::spread() const { return elevation_ * (kBlurPerElevation + kDropPerElevation); }

void ElevationShadow::paint(QPainter* painter) {
  if (elevation_ <= 0 || color_.alpha() == 0) return;
  const qreal blur = elevation_ * kBlurPerElevation;
  const QRectF box = QRectF(QPointF(0, 0), size()).adjusted(spread(), spread(), -spread(), -spread())
                         .translated(0, elevation_ * kDropPerElevation);
  if (box.isEmpty()) return;
  // Rings from the blur's outer edge inwards, each a little darker: a cheap Gaussian.
  const int rings = std::clamp(int(std::ceil(blur)), 1, kMaxRings);
  painter->setPen(Qt::NoPen);
  for (int i = 0; i < rings; ++i) {
    const qreal grow = blur * (1 - qreal(i) / rings);
    QColor ring = color_;
    ring.setAlphaF(float(color_.alphaF() * kMaxShadowAlpha / rings));
    painter->setBrush(ring);
    QPainterPath path;
    path.addRoundedRect(box.adjusted(-grow, -grow, grow, grow), radius_ + grow, radius_ + grow);
    painter->drawPath(path);
  }
}

}  // namespace pelmora
