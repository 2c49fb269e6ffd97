#include "ui/common/backdrop_painter.h"

#include "ui/common/screen_gradient.h"

#include <QLinearGradient>
#include <QPainter>

namespace pelmora {

BackdropPainter::BackdropPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {}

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
