/*
 * Paints a wheel of hues and saturations with a marker on it, and turns mouse positions into
 * colours. Colour, place and brightness are held together: setColor derives the other two from the
 * colour, while a drag derives the colour from the place at the brightness held. A drag emits
 * moved at each step and picked once, on release.
 */
#include "ui/settings/color_wheel.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

namespace pelmora {

namespace {

constexpr int kHueStops = 12;
constexpr qreal kMarkerRadius = 8;
constexpr qreal kMarkerBorder = 2;

}  // namespace

ColorWheel::ColorWheel(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
  setAntialiasing(true);
}

void ColorWheel::setColor(const QColor& color) {
  const QRgb rgb = color.rgb();
  // A colour coming back unchanged after a drag stops here, which keeps the marker's place;
  // derived anew from a grey or black, the hue would be lost.
  if (rgb == color_) return;
  color_ = rgb;
  position_ = hueSaturationOf(rgb);
  value_ = valueOf(rgb);
  update();
  emit colorChanged();
}

void ColorWheel::paint(QPainter* painter) {
  const QSizeF area = size();
  const qreal radius = std::min(area.width(), area.height()) / 2;
  if (radius <= 0) return;
  const QPointF centre(area.width() / 2, area.height() / 2);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);

  QConicalGradient hues(centre, 0);
  // Thirteen stops, 30 degrees apart; the last, at 360, repeats the red of the first, so the
  // circle closes without a seam.
  for (int i = 0; i <= kHueStops; ++i) {
    const qreal at = qreal(i) / kHueStops;
    hues.setColorAt(at, QColor::fromRgb(colorOf({at * 360, 1}, value_)));
  }
  painter->setBrush(hues);
  painter->drawEllipse(centre, radius, radius);

  // Saturation falls towards the centre: the same brightness's grey laid over the hues.
  QRadialGradient greys(centre, radius);
  const QColor grey = QColor::fromRgb(colorOf({0, 0}, value_));
  greys.setColorAt(0, grey);
  QColor clear = grey;
  clear.setAlpha(0);
  greys.setColorAt(1, clear);
  // Halfway out the grey covers half of the hue, which is the colour of saturation 0.5 at this
  // brightness.
  painter->setBrush(greys);
  painter->drawEllipse(centre, radius, radius);

  const QPointF marker = pointOf(position_, area);
  painter->setBrush(QColor::fromRgb(color_));
  // Black outlines the marker on pale, bright ground, such as saturation 0.2 at brightness 1;
  // elsewhere white stands out better.
  painter->setPen(QPen(position_.saturation < 0.5 && value_ > 0.5 ? Qt::black : Qt::white, kMarkerBorder));
  painter->drawEllipse(marker, kMarkerRadius, kMarkerRadius);
}

void ColorWheel::moveTo(QPointF point) {
  // The place comes from the point, not from the colour: at brightness 0 each place is black, yet
  // the marker still follows the mouse.
  position_ = hueSaturationAt(point, size());
  color_ = colorOf(position_, value_);
  update();
  emit colorChanged();
  emit moved(QColor::fromRgb(color_));
}

void ColorWheel::mousePressEvent(QMouseEvent* event) {
  moveTo(event->position());
  event->accept();
}

void ColorWheel::mouseMoveEvent(QMouseEvent* event) {
  moveTo(event->position());
  event->accept();
}

void ColorWheel::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Reports the colour of the last press or move; the release position itself is not read.
  emit picked(QColor::fromRgb(color_));
}

}  // namespace pelmora
