#include "ui/common/backdrop_painter.h"

#include "ui/common/screen_gradient.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pelmora {

namespace {

// A gradient is smooth, so its picture is painted at a fraction of the item's pixels and
// stretched smoothly: at full size each backdrop held megabytes, and twice that while
// it was repainted.
constexpr int pixelsPerTexel = 8;

QSize textureSizeFor(const QSizeF& size) {
  return QSize(std::max(2, int(std::ceil(size.width() / pixelsPerTexel))),
               std::max(2, int(std::ceil(size.height() / pixelsPerTexel))));
}

}  // namespace

BackdropPainter::BackdropPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setTextureSize(textureSizeFor(size()));
}

void BackdropPainter::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  // The base class sets the texture to the item's size first.
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  setTextureSize(textureSizeFor(newGeometry.size()));
}

void BackdropPainter::paint(QPainter* painter) {
  const QRectF canvas(QPointF(0, 0), size());
  if (baseColor_.alpha() > 0) painter->fillRect(canvas, baseColor_);
  const QLineF line = backdropGradientLine(areaSize_, QPointF(offsetX_, offsetY_), rightToLeft_);
  QLinearGradient gradient(line.p1(), line.p2());
  gradient.setStops(screenGradientStops(primary_, surface_, secondary_, dark_));
  gradient.setSpread(QGradient::PadSpread);
  painter->fillRect(canvas, gradient);
}

}  // namespace pelmora
