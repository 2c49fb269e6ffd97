#pragma once

#include <QRgb>
#include <QString>

#include <array>

namespace pelmora {

// Every colour role of the Material 3 scheme, named as QML reads them.
#define PELMORA_COLOR_ROLES(X)                                                               \
  X(background) X(onBackground) X(surface) X(surfaceDim) X(surfaceBright)                   \
  X(surfaceContainerLowest) X(surfaceContainerLow) X(surfaceContainer)                       \
  X(surfaceContainerHigh) X(surfaceContainerHighest) X(onSurface) X(surfaceVariant)          \
  X(onSurfaceVariant) X(inverseSurface) X(inverseOnSurface) X(outline) X(outlineVariant)     \
  X(shadow) X(scrim) X(surfaceTint) X(primary) X(onPrimary) X(primaryContainer)              \
  X(onPrimaryContainer) X(inversePrimary) X(secondary) X(onSecondary) X(secondaryContainer)  \
  X(onSecondaryContainer) X(tertiary) X(onTertiary) X(tertiaryContainer)                     \
  X(onTertiaryContainer) X(error) X(onError) X(errorContainer) X(onErrorContainer)           \
  X(primaryFixed) X(primaryFixedDim) X(onPrimaryFixed) X(onPrimaryFixedVariant)              \
  X(secondaryFixed) X(secondaryFixedDim) X(onSecondaryFixed) X(onSecondaryFixedVariant)      \
  X(tertiaryFixed) X(tertiaryFixedDim) X(onTertiaryFixed) X(onTertiaryFixedVariant)

enum class ColorRole {
#define PELMORA_ROLE_ENUM(name) name,
  PELMORA_COLOR_ROLES(PELMORA_ROLE_ENUM)
#undef PELMORA_ROLE_ENUM
};

inline constexpr int kColorRoleCount = static_cast<int>(ColorRole::onTertiaryFixedVariant) + 1;

QString colorRoleName(ColorRole role);

// The seed our theme falls back to when neither the settings nor the platform give one.
inline constexpr QRgb kDefaultSeedColor = 0xFF2E9AA5;

// The scheme of one seed and brightness: the reference dynamic scheme of 2021, tonal
// spot variant, standard contrast. Primary, secondary and tertiary follow the seed's
// hue; the neutral palettes have no chroma, so surfaces and outlines are pure greys.
class ColorScheme {
 public:
  ColorScheme(QRgb seed, bool dark);

  QRgb seed() const { return seed_; }
  bool isDark() const { return dark_; }
  QRgb color(ColorRole role) const { return colors_[static_cast<int>(role)]; }

  friend bool operator==(const ColorScheme&, const ColorScheme&) = default;

 private:
  QRgb seed_;
  bool dark_;
  std::array<QRgb, kColorRoleCount> colors_{};
};

}  // namespace pelmora
