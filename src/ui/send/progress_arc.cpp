#include "ui/send/progress_arc.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace pelmora {

namespace {

constexpr int kSixteenthsPerDegree = 16;
constexpr int kFullCircle = 360 * kSixteenthsPerDegree;
constexpr int kTop = 90 * kSixteenthsPerDegree;

}  // namespace

ProgressArc::ProgressArc(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void ProgressArc::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  QPen pen(color_, strokeWidth_);
  pen.setCapStyle(Qt::RoundCap);
  painter->setPen(pen);
  const qreal inset = strokeWidth_ / 2;
  const QRectF box = boundingRect().adjusted(inset, inset, -inset, -inset);
  painter->drawArc(box, kTop, -int(std::clamp(span_, 0.0, 1.0) * kFullCircle));
}

void ProgressArc::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
  emit changed();
}

void ProgressArc::setStrokeWidth(qreal width) {
  if (qFuzzyCompare(width, strokeWidth_)) return;
  strokeWidth_ = width;
  update();
  emit changed();
}

void ProgressArc::setSpan(qreal span) {
  if (qFuzzyCompare(span, span_)) return;
  span_ = span;
  update();
  emit changed();
}

}  // namespace pelmora
