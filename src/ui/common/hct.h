#pragma once

#include <QRgb>

namespace pelmora::hct {

// Hue, chroma and tone: the colour space of the Material 3 scheme. Hue and chroma come
// from CAM16 under the standard viewing conditions, tone is L* of CIELAB, so two
// colours of equal tone have the same contrast against any third.

// The CAM16 hue of an opaque sRGB colour, in degrees [0, 360).
double hueOf(QRgb argb);
// The CAM16 chroma of an opaque sRGB colour.
double chromaOf(QRgb argb);
// L* of an sRGB colour, 0 (black) to 100 (white).
double toneOf(QRgb argb);

// The sRGB colour of the given hue and tone whose chroma is nearest the asked one;
// the gamut often holds less chroma than asked at very light or dark tones.
QRgb solve(double hue, double chroma, double tone);

// Relative luminance (0..100) of a tone and back.
double yFromTone(double tone);
double toneFromY(double y);

}  // namespace pelmora::hct
