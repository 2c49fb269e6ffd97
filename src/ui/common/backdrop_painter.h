/*
 * Declares a painted QML item whose inputs are all properties. The setters share one helper that
 * stores a changed value, emits the common signal and schedules a repaint, and painting later
 * reads the stored fields. Resizing goes through the geometry hook instead, since the texture size
 * depends on the item's size and not on a property.
 */
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// Paints the screen gradient over a solid base colour, as a piece of a larger area:
// bars and rails over scrolling content repeat the window's gradient in window
// coordinates, so it runs on unbroken across them. A transparent base paints the
// gradient alone.
class BackdropPainter : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QSizeF areaSize READ areaSize WRITE setAreaSize NOTIFY changed)
  Q_PROPERTY(qreal offsetX READ offsetX WRITE setOffsetX NOTIFY changed)
  Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY changed)
  Q_PROPERTY(QColor baseColor READ baseColor WRITE setBaseColor NOTIFY changed)
  Q_PROPERTY(QColor primaryColor READ primaryColor WRITE setPrimaryColor NOTIFY changed)
  Q_PROPERTY(QColor surfaceColor READ surfaceColor WRITE setSurfaceColor NOTIFY changed)
  Q_PROPERTY(QColor secondaryColor READ secondaryColor WRITE setSecondaryColor NOTIFY changed)
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
  Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY changed)

 public:
  explicit BackdropPainter(QQuickItem* parent = nullptr);

  void paint(QPainter* painter) override;

  QSizeF areaSize() const { return areaSize_; }
  void setAreaSize(const QSizeF& size) { assign(areaSize_, size); }
  qreal offsetX() const { return offsetX_; }
  void setOffsetX(qreal x) { assign(offsetX_, x); }
  qreal offsetY() const { return offsetY_; }
  void setOffsetY(qreal y) { assign(offsetY_, y); }
  QColor baseColor() const { return baseColor_; }
  void setBaseColor(const QColor& color) { assign(baseColor_, color); }
  QColor primaryColor() const { return primary_; }
  void setPrimaryColor(const QColor& color) { assign(primary_, color); }
  QColor surfaceColor() const { return surface_; }
  void setSurfaceColor(const QColor& color) { assign(surface_, color); }
  QColor secondaryColor() const { return secondary_; }
  void setSecondaryColor(const QColor& color) { assign(secondary_, color); }
  bool dark() const { return dark_; }
  void setDark(bool dark) { assign(dark_, dark); }
  bool rightToLeft() const { return rightToLeft_; }
  void setRightToLeft(bool rightToLeft) { assign(rightToLeft_, rightToLeft); }

 signals:
  // One signal notifies for all the properties, so changing one makes bindings that read any of
  // them re-evaluate.
  void changed();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  // An equal value returns early, so a binding that yields the same result again costs no repaint.
  // The field is written before the signal so that handlers read the new value; update() only
  // schedules a paint, so several changes before a frame share one.
  template <typename T>
  void assign(T& field, const T& value) {
    if (field == value) return;
    field = value;
    emit changed();
    update();
  }

  // Until it is set this is QSizeF's default of -1 by -1, not zero.
  QSizeF areaSize_;
  qreal offsetX_ = 0;
  qreal offsetY_ = 0;
  QColor baseColor_ = Qt::transparent;
  QColor primary_;
  QColor surface_;
  QColor secondary_;
  bool dark_ = false;
  bool rightToLeft_ = false;
};

}  // namespace pelmora
