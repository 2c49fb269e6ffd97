#pragma once

#include <QPointF>
#include <QRgb>
#include <QSizeF>
#include <QString>

#include <optional>

namespace pelmora {

// A colour's place on the accent wheel: hue in degrees (0 to 360, red at 0, counting
// counter-clockwise as drawn), saturation 0 at the centre to 1 at the rim.
struct HueSaturation {
  qreal hue = 0;
  qreal saturation = 0;
  friend bool operator==(const HueSaturation&, const HueSaturation&) = default;
};

// Six hexadecimal digits, RRGGBB, with an optional leading "#"; anything else is none,
// so a pasted code can never make the accent translucent. The result is opaque.
std::optional<QRgb> parseHexColor(const QString& text);
// RRGGBB in upper case, without "#".
QString hexColorText(QRgb color);

// The wheel fills the largest circle centred in `size`; a point beyond the rim counts
// as on it.
HueSaturation hueSaturationAt(QPointF point, QSizeF size);
QPointF pointOf(HueSaturation position, QSizeF size);

// The opaque colour at the position, at the brightness `value` (0 to 1).
QRgb colorOf(HueSaturation position, qreal value);
HueSaturation hueSaturationOf(QRgb color);
// The brightness the wheel keeps while the hue and saturation change.
qreal valueOf(QRgb color);

}  // namespace pelmora
