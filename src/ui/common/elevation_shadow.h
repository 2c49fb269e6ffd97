#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// A soft shadow under a rounded box, drawn without shader effects so the software
// renderer shows it too. It reaches `spread` pixels beyond the box on every side: lay
// it under the box with anchors.margins: -spread.
class ElevationShadow : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal elevation READ elevation WRITE setElevation NOTIFY changed)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(qreal spread READ spread NOTIFY changed)

 public:
  explicit ElevationShadow(QQuickItem* parent = nullptr);

  void paint(QPainter* painter) override;

  qreal elevation() const { return elevation_; }
  void setElevation(qreal elevation);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  // How far the shadow reaches beyond the box it lies under.
  qreal spread() const;

 signals:
  void changed();

 private:
  qreal elevation_ = 1;
  qreal radius_ = 0;
  QColor color_ = Qt::black;
};

}  // namespace pelmora
