#pragma once

#include "ui/settings/accent_color.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// The accent picker's hue and saturation wheel, painted without shaders so the software
// renderer draws it too. A press or drag moves the marker and reports each colour at
// once (`moved`); `picked` follows once the press ends, which is when the choice is
// worth storing.
class ColorWheel : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)

 public:
  explicit ColorWheel(QQuickItem* parent = nullptr);

  void paint(QPainter* painter) override;

  QColor color() const { return QColor::fromRgb(color_); }
  void setColor(const QColor& color);

 signals:
  void colorChanged();
  void moved(const QColor& color);
  void picked(const QColor& color);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void moveTo(QPointF point);

  QRgb color_ = 0xFF2E9AA5;
  // Kept apart from the colour: at the centre every hue gives the same grey.
  HueSaturation position_ = hueSaturationOf(color_);
  qreal value_ = valueOf(color_);
};

}  // namespace pelmora
