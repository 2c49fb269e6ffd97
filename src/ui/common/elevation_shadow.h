#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// A soft shadow under a rounded box, drawn without shader effects so the software
// renderer shows it too. It reaches `spread` pixels beyond the box on every side: lay
// it under the box with anchors.margins: -spread.
// Shadows of one size and look share one picture, painted once: a grid of cards or a
// list of rows would otherwise paint a dozen blurred rings for each new cell, which
// cost more than everything else the cell does.
class ElevationShadow : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal elevation READ elevation WRITE setElevation NOTIFY changed)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(qreal spread READ spread NOTIFY changed)

 public:
  explicit ElevationShadow(QQuickItem* parent = nullptr);

  qreal elevation() const { return elevation_; }
  void setElevation(qreal elevation);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  // How far the shadow reaches beyond the box it lies under.
  qreal spread() const;

  // The shadow as drawn at this device pixel ratio (the item's size in pixels, rounded
  // up); a null image when there is nothing to draw.
  QImage picture(qreal devicePixelRatio) const;
  // How many pictures were painted so far in this process.
  static int picturesPainted();

 signals:
  void changed();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  qreal elevation_ = 1;
  qreal radius_ = 0;
  QColor color_ = Qt::black;
  // What the node shows, so an unchanged look keeps its texture.
  qint64 shownPicture_ = 0;
};

}  // namespace pelmora
