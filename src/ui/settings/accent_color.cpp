/*
 * Converts the accent between a packed colour, its hex text and a place on a wheel drawn in a
 * given area. Both directions of the wheel share one centre and radius, so a place drawn by
 * pointOf is found again by hueSaturationAt. Brightness is not part of a place: a caller takes it
 * from valueOf and hands it back to colorOf.
 */
#include "ui/settings/accent_color.h"

#include <QColor>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace pelmora {

namespace {

constexpr int kHexDigits = 6;
constexpr qreal kFullTurn = 360;

qreal radiusOf(QSizeF size) { return std::min(size.width(), size.height()) / 2; }
QPointF centreOf(QSizeF size) { return {size.width() / 2, size.height() / 2}; }

}  // namespace

std::optional<QRgb> parseHexColor(const QString& text) {
  QStringView digits(text);
  digits = digits.trimmed();
  if (digits.startsWith(u'#')) digits = digits.mid(1);
  if (digits.size() != kHexDigits) return std::nullopt;
  // Each character is checked because toUInt accepts more than digits, such as the sign in
  // "+12345".
  const bool hex = std::all_of(digits.begin(), digits.end(), [](QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  });
  if (!hex) return std::nullopt;
  // qRgb(0, 0, 0) supplies the full alpha byte: "2E9AA5" becomes 0xFF2E9AA5.
  return qRgb(0, 0, 0) | digits.toUInt(nullptr, 16);
}

QString hexColorText(QRgb color) {
  // The mask drops alpha, and the padding keeps leading zeros, so pure blue gives "0000FF".
  return QStringLiteral("%1").arg(color & 0xFFFFFFu, kHexDigits, 16, QLatin1Char('0')).toUpper();
}

HueSaturation hueSaturationAt(QPointF point, QSizeF size) {
  const qreal radius = radiusOf(size);
  if (radius <= 0) return {};
  const QPointF offset = point - centreOf(size);
  // Screen y grows downwards; the wheel counts its angle upwards.
  qreal hue = qRadiansToDegrees(std::atan2(-offset.y(), offset.x()));
  // atan2 answers -180 to 180 degrees; a point straight below the centre gives -90 and becomes
  // 270.
  if (hue < 0) hue += kFullTurn;
  const qreal saturation = std::min<qreal>(1, std::hypot(offset.x(), offset.y()) / radius);
  return {hue, saturation};
}

QPointF pointOf(HueSaturation position, QSizeF size) {
  const qreal radius = radiusOf(size) * std::clamp<qreal>(position.saturation, 0, 1);
  const qreal angle = qDegreesToRadians(position.hue);
  // The minus undoes the same flip of the y axis as in hueSaturationAt.
  return centreOf(size) + QPointF(radius * std::cos(angle), -radius * std::sin(angle));
}

QRgb colorOf(HueSaturation position, qreal value) {
  // fromHsvF wants a hue of 0 to 1; 360 wraps to 0, the same red.
  const qreal hue = std::fmod(position.hue, kFullTurn) / kFullTurn;
  return QColor::fromHsvF(float(hue), float(std::clamp<qreal>(position.saturation, 0, 1)),
                          float(std::clamp<qreal>(value, 0, 1)))
      .rgb();
}

HueSaturation hueSaturationOf(QRgb color) {
  const QColor hsv = QColor::fromRgb(color).toHsv();
  // A grey has no hue of its own; it sits at the centre.
  const qreal hue = hsv.hsvHueF() < 0 ? 0 : hsv.hsvHueF() * kFullTurn;
  return {hue, hsv.hsvSaturationF()};
}

qreal valueOf(QRgb color) { return QColor::fromRgb(color).valueF(); }

}  // namespace pelmora
