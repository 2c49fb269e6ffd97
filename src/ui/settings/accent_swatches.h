#pragma once

#include <QRgb>

#include <array>

namespace pelmora {

struct AccentSwatch {
  const char* name;  // the swatch's name in code; views show its colour
  QRgb color;
};

// The accent picker's palette: the product's own teal, then the Material primary and
// accent swatches.
inline constexpr std::array<AccentSwatch, 36> kAccentSwatches{{
    {"teal (Pelmora)", 0xFF2E9AA5}, {"red", 0xFFF44336},          {"pink", 0xFFE91E63},
    {"purple", 0xFF9C27B0},         {"deepPurple", 0xFF673AB7},   {"indigo", 0xFF3F51B5},
    {"blue", 0xFF2196F3},           {"lightBlue", 0xFF03A9F4},    {"cyan", 0xFF00BCD4},
    {"teal", 0xFF009688},           {"green", 0xFF4CAF50},        {"lightGreen", 0xFF8BC34A},
    {"lime", 0xFFCDDC39},           {"yellow", 0xFFFFEB3B},       {"amber", 0xFFFFC107},
    {"orange", 0xFFFF9800},         {"deepOrange", 0xFFFF5722},   {"brown", 0xFF795548},
    {"grey", 0xFF9E9E9E},           {"blueGrey", 0xFF607D8B},     {"redAccent", 0xFFFF5252},
    {"pinkAccent", 0xFFFF4081},     {"purpleAccent", 0xFFE040FB}, {"deepPurpleAccent", 0xFF7C4DFF},
    {"indigoAccent", 0xFF536DFE},   {"blueAccent", 0xFF448AFF},   {"lightBlueAccent", 0xFF40C4FF},
    {"cyanAccent", 0xFF18FFFF},     {"tealAccent", 0xFF64FFDA},   {"greenAccent", 0xFF69F0AE},
    {"lightGreenAccent", 0xFFB2FF59}, {"limeAccent", 0xFFEEFF41}, {"yellowAccent", 0xFFFFFF00},
    {"amberAccent", 0xFFFFD740},    {"orangeAccent", 0xFFFFAB40}, {"deepOrangeAccent", 0xFFFF6E40},
}};

// The swatch of exactly this colour (alpha ignored), or -1: it carries the check mark.
int accentSwatchIndex(QRgb color);

}  // namespace pelmora
