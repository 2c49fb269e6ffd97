/*
 * Combines the theme mode and the colour sources into one ColorScheme and derives text styles,
 * tints and durations for the views. The colour and mode setters store their input and call
 * rebuildScheme(), which works from all of the inputs and signals only when the scheme differs.
 * Font families take a separate path: the locale listener replaces them and emits
 * typeScaleChanged, and styleOf() joins them with the fixed table on each call.
 */
#include "ui/common/theme.h"

#include "l10n/locale_settings.h"
#include "ui/common/system_color_scheme.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pelmora {

namespace {

struct TypeScaleEntry {
  int pixelSize;
  int lineHeight;
  qreal letterSpacing;
  QFont::Weight weight;
};

// The Material 3 type scale, by TypeRole.
constexpr std::array<TypeScaleEntry, 15> kTypeScale{{
    {57, 64, -0.25, QFont::Normal},
    {45, 52, 0, QFont::Normal},
    {36, 44, 0, QFont::Normal},
    {32, 40, 0, QFont::Normal},
    {28, 36, 0, QFont::Normal},
    {24, 32, 0, QFont::Normal},
    {22, 28, 0, QFont::Normal},
    {16, 24, 0.15, QFont::Medium},
    {14, 20, 0.1, QFont::Medium},
    {16, 24, 0.5, QFont::Normal},
    {14, 20, 0.25, QFont::Normal},
    {12, 16, 0.4, QFont::Normal},
    {14, 20, 0.1, QFont::Medium},
    {12, 16, 0.5, QFont::Medium},
    {11, 16, 0.5, QFont::Medium},
}};

// Elevation in dp and the tint's opacity there: the Material 3 levels 0 to 5.
struct TintStep {
  qreal elevation;
  qreal opacity;
};
// Elevations must rise strictly, as surfaceTintOpacity() searches upwards and divides by the gap
// between neighbours.
constexpr std::array<TintStep, 6> kTintSteps{{{0, 0}, {1, 0.05}, {3, 0.08}, {6, 0.11}, {8, 0.12}, {12, 0.14}}};

}  // namespace

QRgb chooseSeedColor(std::optional<QRgb> accent, std::optional<QRgb> platformPrimary) {
  if (accent) return *accent;
  if (platformPrimary) return *platformPrimary;
  return kDefaultSeedColor;
}

qreal surfaceTintOpacity(qreal elevation) {
  // Written as a negation so that NaN, like zero and negative elevations, gives no tint.
  if (!(elevation > kTintSteps.front().elevation)) return 0;
  for (std::size_t i = 1; i < kTintSteps.size(); ++i) {
    const TintStep& upper = kTintSteps[i];
    if (elevation <= upper.elevation) {
      const TintStep& lower = kTintSteps[i - 1];
      // Elevation 2 lies halfway between steps 1 and 3, so t is 0.5 and the opacity 0.05 + 0.5 *
      // 0.03 = 0.065. Above 12 the last step's 0.14 holds.
      const qreal t = (elevation - lower.elevation) / (upper.elevation - lower.elevation);
      return lower.opacity + t * (upper.opacity - lower.opacity);
    }
  }
  return kTintSteps.back().opacity;
}

QStringList fontFamiliesFor(AppLocale locale) {
  switch (locale) {
    case AppLocale::ja: return {QStringLiteral("Noto Sans CJK JP")};
    case AppLocale::ko: return {QStringLiteral("Noto Sans CJK KR")};
    case AppLocale::zhHans: return {QStringLiteral("Noto Sans CJK SC")};
    case AppLocale::zhHant: return {QStringLiteral("Noto Sans CJK TC")};
    default: return {};
  }
}

Theme::Theme(QObject* parent) : QObject(parent) {
  fontFamilies_ = fontFamiliesFor(currentAppLocale());
  localeListener_ = LocaleSettings::instance().listen([this](AppLocale, AppLocale next) {
    QStringList families = fontFamiliesFor(next);
    // Two languages without a font of their own both give an empty list, so switching between them
    // signals nothing.
    if (families == fontFamilies_) return;
    fontFamilies_ = std::move(families);
    emit typeScaleChanged();
  });
  rebuildScheme();
}

Theme::~Theme() = default;

void Theme::setThemeMode(ThemeMode mode) {
  mode_ = mode;
  rebuildScheme();
}

void Theme::setAccentColor(std::optional<QRgb> accent) {
  accent_ = accent;
  // A preview outranks the stored accent in rebuildScheme(), so it has to go first or the new
  // accent would not show.
  preview_.reset();
  rebuildScheme();
}

void Theme::previewAccentColor(const QColor& color) {
  if (!color.isValid()) return;
  preview_ = color.rgba();
  rebuildScheme();
}

void Theme::endAccentPreview() {
  if (!preview_) return;
  preview_.reset();
  rebuildScheme();
}

void Theme::setPlatformColor(std::optional<QRgb> platformPrimary) {
  platform_ = platformPrimary;
  rebuildScheme();
}

void Theme::setSystemColorScheme(SystemColorScheme* source) {
  // Without this a replaced source would go on triggering rebuilds.
  if (system_) disconnect(system_, nullptr, this, nullptr);
  system_ = source;
  if (source) connect(source, &SystemColorScheme::changed, this, &Theme::rebuildScheme);
  rebuildScheme();
}

void Theme::rebuildScheme() {
  // The QPointer turns null when the source is destroyed, and system mode then counts as light.
  const bool dark = mode_ == ThemeMode::dark || (mode_ == ThemeMode::system && system_ && system_->prefersDark());
  ColorScheme next(chooseSeedColor(preview_ ? preview_ : accent_, platform_), dark);
  if (next == scheme_) return;
  scheme_ = next;
  emit schemeChanged();
}

TextStyle Theme::styleOf(TypeRole role) const {
  // The table's rows must keep the order of TypeRole: titleMedium has the value 7 and so gets the
  // eighth row, 16 pixels at medium weight.
  const TypeScaleEntry& entry = kTypeScale[static_cast<std::size_t>(role)];
  TextStyle style;
  if (!fontFamilies_.isEmpty()) style.font.setFamilies(fontFamilies_);
  style.font.setPixelSize(entry.pixelSize);
  style.font.setWeight(entry.weight);
  style.font.setLetterSpacing(QFont::AbsoluteSpacing, entry.letterSpacing);
  style.lineHeight = entry.lineHeight;
  return style;
}

void Theme::setDurationScale(qreal scale) {
  scale = std::max<qreal>(0, scale);
  // qFuzzyCompare compares relative to the values' size and is no use near 0, which is a legal
  // scale here; adding 1 to both sides avoids that.
  if (qFuzzyCompare(scale + 1, durationScale_ + 1)) return;
  durationScale_ = scale;
  emit durationScaleChanged();
}

QColor Theme::cardEdgeTint() const {
  QColor tint = QColor::fromRgba(scheme_.color(ColorRole::primary));
  tint.setAlphaF(isDark() ? 0.22f : 0.14f);
  return tint;
}

// Halves round away from zero: 125 ms at a scale of 0.5 gives 63 ms.
int Theme::duration(int milliseconds) const { return static_cast<int>(std::lround(milliseconds * durationScale_)); }

QColor Theme::tinted(const QColor& surface, qreal elevation) const {
  // At elevation 1 the opacity 0.05 gives 12.75, rounded to 13; blending a tint channel of 0 over
  // 255 then yields 242. The surface keeps its own alpha.
  const int alpha = static_cast<int>(std::lround(surfaceTintOpacity(elevation) * 255));
  const QRgb tint = scheme_.color(ColorRole::surfaceTint);
  const QRgb base = surface.rgba();
  auto blend = [alpha](int over, int under) { return (over * alpha + under * (255 - alpha)) / 255; };
  return QColor::fromRgba(qRgba(blend(qRed(tint), qRed(base)), blend(qGreen(tint), qGreen(base)),
                                blend(qBlue(tint), qBlue(base)), qAlpha(base)));
}

}  // namespace pelmora
