#pragma once

#include <QColor>
#include <QGradientStops>
#include <QLineF>
#include <QRectF>
#include <QSizeF>

namespace pelmora {

// The faint gradient behind the screens: top centre to bottom centre of the area,
// turned 15 degrees, clockwise in right-to-left layouts and the other way otherwise.
QLineF screenGradientLine(const QRectF& area, bool rightToLeft);

// Primary, surface and secondary, each barely there; a little stronger in the dark.
QGradientStops screenGradientStops(const QColor& primary, const QColor& surface, const QColor& secondary,
                                   bool dark);

// The line for a piece of the window that lies at `offset` inside an area of
// `areaSize`, in the piece's own coordinates, so the pieces join into one gradient.
QLineF backdropGradientLine(const QSizeF& areaSize, const QPointF& offset, bool rightToLeft);

}  // namespace pelmora
