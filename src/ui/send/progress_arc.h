#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// A circular progress stroke with round ends, painted so the software renderer shows
// it; turning it is the view's animation.
class ProgressArc : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY changed)
  // The share of the circle drawn, 0..1.
  Q_PROPERTY(qreal span READ span WRITE setSpan NOTIFY changed)

 public:
  explicit ProgressArc(QQuickItem* parent = nullptr);

  void paint(QPainter* painter) override;

  QColor color() const { return color_; }
  void setColor(const QColor& color);
  qreal strokeWidth() const { return strokeWidth_; }
  void setStrokeWidth(qreal width);
  qreal span() const { return span_; }
  void setSpan(qreal span);

 signals:
  void changed();

 private:
  QColor color_ = Qt::black;
  qreal strokeWidth_ = 3;
  qreal span_ = 0.75;
};

}  // namespace pelmora
