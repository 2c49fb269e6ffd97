#include "ui/common/elevation_shadow.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace pelmora {

namespace {

// A shadow falls a little below the box and blurs about twice as far as it is lifted.
constexpr qreal kBlurPerElevation = 2;
constexpr qreal kDropPerElevation = 0.5;
constexpr qreal kMaxShadowAlpha = 0.30;
constexpr int kMaxRings = 24;
// Pictures kept for reuse; a window being resized makes a new size at every step, and
// nodes keep the pictures they show when the cache lets them go.
constexpr qsizetype kMaxKeptPictures = 64;
// The software renderer's raster engine hands a blend taller than 96 lines to its thread
// pool and waits for it, which costs more than blending a shadow's few thousand pixels
// itself: the picture is drawn in bands below that height.
constexpr int kBandPixels = 64;

struct Look {
  qreal width;
  qreal height;
  qreal elevation;
  qreal radius;
  QRgb color;
  qreal devicePixelRatio;
  friend bool operator==(const Look&, const Look&) = default;
};

size_t qHash(const Look& look, size_t seed = 0) {
  return qHashMulti(seed, look.width, look.height, look.elevation, look.radius, look.color, look.devicePixelRatio);
}

std::atomic<int> painted{0};

qreal spreadOf(qreal elevation) { return elevation * (kBlurPerElevation + kDropPerElevation); }

// Rings from the blur's outer edge inwards, each a little darker: a cheap Gaussian.
QImage paintLook(const Look& look) {
  const qreal spread = spreadOf(look.elevation);
  const QRectF box = QRectF(0, 0, look.width, look.height)
                         .adjusted(spread, spread, -spread, -spread)
                         .translated(0, look.elevation * kDropPerElevation);
  const QSize pixels(int(std::ceil(look.width * look.devicePixelRatio)), int(std::ceil(look.height * look.devicePixelRatio)));
  if (look.elevation <= 0 || qAlpha(look.color) == 0 || box.isEmpty() || pixels.isEmpty()) return {};
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(look.devicePixelRatio, look.devicePixelRatio);
  painter.setPen(Qt::NoPen);
  const qreal blur = look.elevation * kBlurPerElevation;
  const int rings = std::clamp(int(std::ceil(blur)), 1, kMaxRings);
  const QColor color = QColor::fromRgba(look.color);
  for (int i = 0; i < rings; ++i) {
    const qreal grow = blur * (1 - qreal(i) / rings);
    QColor ring = color;
    ring.setAlphaF(float(color.alphaF() * kMaxShadowAlpha / rings));
    painter.setBrush(ring);
    QPainterPath path;
    path.addRoundedRect(box.adjusted(-grow, -grow, grow, grow), look.radius + grow, look.radius + grow);
    painter.drawPath(path);
  }
  painter.end();
  painted.fetch_add(1, std::memory_order_relaxed);
  return image;
}

// Asked from whichever thread renders a window, hence the lock.
QImage pictureFor(const Look& look) {
  static QMutex mutex;
  static QHash<Look, QImage> kept;
  const QMutexLocker lock(&mutex);
  if (const auto found = kept.constFind(look); found != kept.constEnd()) return *found;
  QImage image = paintLook(look);
  if (kept.size() >= kMaxKeptPictures) kept.clear();
  kept.insert(look, image);
  return image;
}

}  // namespace

ElevationShadow::ElevationShadow(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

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

qreal ElevationShadow::spread() const { return spreadOf(elevation_); }

QImage ElevationShadow::picture(qreal devicePixelRatio) const {
  return pictureFor(Look{width(), height(), elevation_, radius_, color_.rgba(), devicePixelRatio});
}

int ElevationShadow::picturesPainted() { return painted.load(std::memory_order_relaxed); }

void ElevationShadow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) update();
}

void ElevationShadow::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemDevicePixelRatioHasChanged) update();
}

QSGNode* ElevationShadow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
  const QImage image = picture(ratio);
  if (image.isNull()) {
    delete old;
    shownPicture_ = 0;
    return nullptr;
  }
  if (old && shownPicture_ == image.cacheKey()) return old;
  // A new picture gets nodes of their own; the first owns the texture they share.
  delete old;
  QSGNode* bands = new QSGNode;
  QSGTexture* texture = window()->createTextureFromImage(image);
  for (int top = 0; top < image.height(); top += kBandPixels) {
    const int height = std::min(kBandPixels, image.height() - top);
    QSGImageNode* node = window()->createImageNode();
    node->setOwnsTexture(top == 0);
    node->setTexture(texture);
    node->setFiltering(QSGTexture::Linear);
    node->setSourceRect(QRectF(0, top, image.width(), height));
    // At the picture's own pixel size, so it is drawn without scaling.
    node->setRect(QRectF(0, top / ratio, image.width() / ratio, height / ratio));
    bands->appendChildNode(node);
  }
  shownPicture_ = image.cacheKey();
  return bands;
}

}  // namespace pelmora
