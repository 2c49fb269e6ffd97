/*
 * Derives a colour for each role from one seed and a brightness. A rule table gives every role a
 * palette, a starting tone for light and dark, and the contrast it needs against a background
 * role. The solver turns a rule into a final tone, solving background roles first by recursion and
 * caching the results; paired roles are worked out together so that they stay apart. The
 * constructor then joins the palette's hue and chroma with the solved tone. Contrast is computed
 * on luminance, while the rules and the solver work in tones from 0 to 100.
 */
#include "ui/common/color_scheme.h"

#include "ui/common/hct.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace pelmora {

namespace {

// Selects hue and chroma only; how light a role is comes from its rule.
enum class Palette { primary, secondary, tertiary, neutral, neutralVariant, error };

// With `nearer`, roleA is the one closer to the background in both modes. With `lighter`, it is
// closer in light mode only, and roleB takes that place in dark mode.
enum class Polarity { nearer, lighter };

// Two roles whose tones must stay `delta` apart, the nearer one closer to the background.
struct TonePair {
  ColorRole roleA;
  ColorRole roleB;
  double delta;
  Polarity polarity;
  // Matters when only the farther tone lands in 50 to 59: true moves both tones out of that band,
  // false moves the farther one alone.
  bool stayTogether;
};

// `highestSurface` is resolved by brightness in ToneSolver::backgroundOf(); `role` uses the rule's
// backgroundRole; `none` keeps the starting tone unchecked.
enum class Background { none, highestSurface, role };

// How one role finds its tone. Ratios are those of standard contrast.
struct RoleRule {
  Palette palette;
  double lightTone;
  double darkTone;
  bool isBackground = false;
  Background background = Background::none;
  ColorRole backgroundRole = ColorRole::background;
  // When set, the tone has to reach `contrast` against this role as well as the first background.
  std::optional<ColorRole> secondBackground;
  double contrast = 0;
  std::optional<TonePair> pair;
};

using R = ColorRole;

RoleRule onBackgroundOf(Palette p, double light, double dark, ColorRole bg, double contrast) {
  return {p, light, dark, false, Background::role, bg, std::nullopt, contrast, std::nullopt};
}
RoleRule onSurfaces(Palette p, double light, double dark, double contrast) {
  return {p, light, dark, false, Background::highestSurface, R::background, std::nullopt, contrast, std::nullopt};
}
RoleRule surfaceTone(Palette p, double light, double dark) {
  return {p, light, dark, true, Background::none, R::background, std::nullopt, 0, std::nullopt};
}
RoleRule plainTone(Palette p, double light, double dark) {
  return {p, light, dark, false, Background::none, R::background, std::nullopt, 0, std::nullopt};
}
RoleRule accent(Palette p, double light, double dark, double contrast, TonePair pair) {
  return {p, light, dark, true, Background::highestSurface, R::background, std::nullopt, contrast, pair};
}
// Takes one tone for both modes, because the fixed roles it is drawn on start at 90 and 80 in
// light and dark alike.
RoleRule onFixed(Palette p, double tone, ColorRole dim, ColorRole fixed, double contrast) {
  return {p, tone, tone, false, Background::role, dim, fixed, contrast, std::nullopt};
}

// Both members of a pair must carry the same TonePair: each is solved on its own from it, and
// differing pairs would give tones that do not fit together.
RoleRule ruleOf(ColorRole role) {
  using P = Palette;
  const TonePair primaryPair{R::primaryContainer, R::primary, 10, Polarity::nearer, false};
  const TonePair secondaryPair{R::secondaryContainer, R::secondary, 10, Polarity::nearer, false};
  const TonePair tertiaryPair{R::tertiaryContainer, R::tertiary, 10, Polarity::nearer, false};
  const TonePair errorPair{R::errorContainer, R::error, 10, Polarity::nearer, false};
  const TonePair primaryFixedPair{R::primaryFixed, R::primaryFixedDim, 10, Polarity::lighter, true};
  const TonePair secondaryFixedPair{R::secondaryFixed, R::secondaryFixedDim, 10, Polarity::lighter, true};
  const TonePair tertiaryFixedPair{R::tertiaryFixed, R::tertiaryFixedDim, 10, Polarity::lighter, true};
  switch (role) {
    case R::background: return surfaceTone(P::neutral, 98, 6);
    case R::onBackground: return onBackgroundOf(P::neutral, 10, 90, R::background, 3);
    case R::surface: return surfaceTone(P::neutral, 98, 6);
    case R::surfaceDim: return surfaceTone(P::neutral, 87, 6);
    case R::surfaceBright: return surfaceTone(P::neutral, 98, 24);
    case R::surfaceContainerLowest: return surfaceTone(P::neutral, 100, 4);
    case R::surfaceContainerLow: return surfaceTone(P::neutral, 96, 10);
    case R::surfaceContainer: return surfaceTone(P::neutral, 94, 12);
    case R::surfaceContainerHigh: return surfaceTone(P::neutral, 92, 17);
    case R::surfaceContainerHighest: return surfaceTone(P::neutral, 90, 22);
    case R::onSurface: return onSurfaces(P::neutral, 10, 90, 7);
    case R::surfaceVariant: return surfaceTone(P::neutralVariant, 90, 30);
    case R::onSurfaceVariant: return onSurfaces(P::neutralVariant, 30, 80, 4.5);
    case R::inverseSurface: return plainTone(P::neutral, 20, 90);
    case R::inverseOnSurface: return onBackgroundOf(P::neutral, 95, 20, R::inverseSurface, 7);
    case R::outline: return onSurfaces(P::neutralVariant, 50, 60, 3);
    case R::outlineVariant: return onSurfaces(P::neutralVariant, 80, 30, 1);
    case R::shadow: return plainTone(P::neutral, 0, 0);
    case R::scrim: return plainTone(P::neutral, 0, 0);
    case R::surfaceTint: return surfaceTone(P::primary, 40, 80);
    case R::primary: return accent(P::primary, 40, 80, 4.5, primaryPair);
    case R::onPrimary: return onBackgroundOf(P::primary, 100, 20, R::primary, 7);
    case R::primaryContainer: return accent(P::primary, 90, 30, 1, primaryPair);
    case R::onPrimaryContainer: return onBackgroundOf(P::primary, 30, 90, R::primaryContainer, 4.5);
    case R::inversePrimary: return onBackgroundOf(P::primary, 80, 40, R::inverseSurface, 4.5);
    case R::secondary: return accent(P::secondary, 40, 80, 4.5, secondaryPair);
    case R::onSecondary: return onBackgroundOf(P::secondary, 100, 20, R::secondary, 7);
    case R::secondaryContainer: return accent(P::secondary, 90, 30, 1, secondaryPair);
    case R::onSecondaryContainer: return onBackgroundOf(P::secondary, 30, 90, R::secondaryContainer, 4.5);
    case R::tertiary: return accent(P::tertiary, 40, 80, 4.5, tertiaryPair);
    case R::onTertiary: return onBackgroundOf(P::tertiary, 100, 20, R::tertiary, 7);
    case R::tertiaryContainer: return accent(P::tertiary, 90, 30, 1, tertiaryPair);
    case R::onTertiaryContainer: return onBackgroundOf(P::tertiary, 30, 90, R::tertiaryContainer, 4.5);
    case R::error: return accent(P::error, 40, 80, 4.5, errorPair);
    case R::onError: return onBackgroundOf(P::error, 100, 20, R::error, 7);
    case R::errorContainer: return accent(P::error, 90, 30, 1, errorPair);
    case R::onErrorContainer: return onBackgroundOf(P::error, 30, 90, R::errorContainer, 4.5);
    case R::primaryFixed: return accent(P::primary, 90, 90, 1, primaryFixedPair);
    case R::primaryFixedDim: return accent(P::primary, 80, 80, 1, primaryFixedPair);
    case R::onPrimaryFixed: return onFixed(P::primary, 10, R::primaryFixedDim, R::primaryFixed, 7);
    case R::onPrimaryFixedVariant: return onFixed(P::primary, 30, R::primaryFixedDim, R::primaryFixed, 4.5);
    case R::secondaryFixed: return accent(P::secondary, 90, 90, 1, secondaryFixedPair);
    case R::secondaryFixedDim: return accent(P::secondary, 80, 80, 1, secondaryFixedPair);
    case R::onSecondaryFixed: return onFixed(P::secondary, 10, R::secondaryFixedDim, R::secondaryFixed, 7);
    case R::onSecondaryFixedVariant:
      return onFixed(P::secondary, 30, R::secondaryFixedDim, R::secondaryFixed, 4.5);
    case R::tertiaryFixed: return accent(P::tertiary, 90, 90, 1, tertiaryFixedPair);
    case R::tertiaryFixedDim: return accent(P::tertiary, 80, 80, 1, tertiaryFixedPair);
    case R::onTertiaryFixed: return onFixed(P::tertiary, 10, R::tertiaryFixedDim, R::tertiaryFixed, 7);
    case R::onTertiaryFixedVariant:
      return onFixed(P::tertiary, 30, R::tertiaryFixedDim, R::tertiaryFixed, 4.5);
  }
  // Reached only for a value without a case above; a role added to the list but not here would
  // come out at tone 0.
  return plainTone(P::neutral, 0, 0);
}

// --- Contrast between tones (WCAG ratio of their luminances). ---

double ratioOfYs(double y1, double y2) {
  const double lighter = std::max(y1, y2);
  const double darker = lighter == y2 ? y1 : y2;
  // The 5 is WCAG's 0.05 on a luminance scale of 0 to 100: 100 against 0 gives 105 / 5 = 21, and
  // equal values give 1, the lowest possible ratio.
  return (lighter + 5.0) / (darker + 5.0);
}

double ratioOfTones(double a, double b) {
  return ratioOfYs(hct::yFromTone(std::clamp(a, 0.0, 100.0)), hct::yFromTone(std::clamp(b, 0.0, 100.0)));
}

// The lightest/darkest tone reaching the ratio against `tone`, or -1 when none does.
double lighterTone(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  const double darkY = hct::yFromTone(tone);
  // The ratio formula solved for the lighter side: a luminance of 0 and a ratio of 7 need 7 * 5 -
  // 5 = 30. From 30 the same ratio would need 240, which no tone has.
  const double lightY = ratio * (darkY + 5.0) - 5.0;
  const double real = ratioOfYs(lightY, darkY);
  if (real < ratio && std::abs(real - ratio) > 0.04) return -1;
  // The 0.4 steps slightly past the exact tone, leaving a margin over the ratio. It can also push
  // an answer just under 100 out of range, which then counts as none.
  const double answer = hct::toneFromY(lightY) + 0.4;
  return answer < 0 || answer > 100 ? -1 : answer;
}

double darkerTone(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  const double lightY = hct::yFromTone(tone);
  // The same formula solved for the darker side: from a luminance of 100, a ratio of 7 allows at
  // most 105 / 7 - 5 = 10. A negative result means that even black falls short.
  const double darkY = (lightY + 5.0) / ratio - 5.0;
  const double real = ratioOfYs(lightY, darkY);
  if (real < ratio && std::abs(real - ratio) > 0.04) return -1;
  const double answer = hct::toneFromY(darkY) - 0.4;
  return answer < 0 || answer > 100 ? -1 : answer;
}

// These two fall back to white or black when no tone reaches the ratio, so a caller has to measure
// the contrast again, as foregroundTone() does.
double lighterUnsafe(double tone, double ratio) {
  const double safe = lighterTone(tone, ratio);
  return safe < 0.0 ? 100.0 : safe;
}
double darkerUnsafe(double tone, double ratio) {
  const double safe = darkerTone(tone, ratio);
  return safe < 0.0 ? 0.0 : safe;
}

double roundHalfUp(double x) { return std::floor(x + 0.5); }
// A background of 59.4 rounds to 59 and prefers light text; 59.5 rounds to 60 and does not.
bool prefersLightForeground(double tone) { return roundHalfUp(tone) < 60.0; }

// Tries one candidate on each side of the background. The preferred side wins if it reaches the
// ratio or does at least as well as the other; otherwise the other side is taken, even if it falls
// short too.
double foregroundTone(double bgTone, double ratio) {
  const double lighter = lighterUnsafe(bgTone, ratio);
  const double darker = darkerUnsafe(bgTone, ratio);
  const double lighterRatio = ratioOfTones(lighter, bgTone);
  const double darkerRatio = ratioOfTones(darker, bgTone);
  if (prefersLightForeground(bgTone)) {
    // Both sides miss the ratio by nearly the same amount, so the preference for light decides
    // instead of a difference under 0.1.
    const bool negligible =
        std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
    return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighter : darker;
  }
  return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

// Solves tones for one brightness, on demand and in any order. The recursion ends because rules
// lead from text to accents to surfaces, and surfaces have no background; a rule that closed a
// loop would recurse without end.
class ToneSolver {
 public:
  ToneSolver(bool dark) : dark_(dark) {}

  double tone(ColorRole role) {
    // The reference stays valid while solve() recursively fills other entries because the array
    // never moves its elements; a growing or rehashing container would break this.
    auto& cached = tones_[static_cast<int>(role)];
    if (!cached) cached = solve(role);
    return *cached;
  }

 private:
  double initialTone(const RoleRule& rule) const { return dark_ ? rule.darkTone : rule.lightTone; }

  ColorRole backgroundOf(const RoleRule& rule) const {
    // Of the neutral surfaces these are the closest to the text's side: the lightest in dark mode
    // (24) and the darkest in light mode (87). Contrast reached here therefore holds on the
    // others.
    if (rule.background == Background::highestSurface) return dark_ ? R::surfaceBright : R::surfaceDim;
    return rule.backgroundRole;
  }

  double solve(ColorRole role) {
    const RoleRule rule = ruleOf(role);
    if (rule.pair) return solvePair(role, rule, *rule.pair);
    double answer = initialTone(rule);
    if (rule.background == Background::none) return answer;
    const double bgTone = tone(backgroundOf(rule));
    const double ratio = rule.contrast;
    // The designed tone stays if it is readable enough. A contrast of 1 is met by any two tones,
    // so such a rule never changes its tone here.
    if (ratioOfTones(bgTone, answer) < ratio) answer = foregroundTone(bgTone, ratio);
    if (rule.isBackground && 50 <= answer && answer < 60) {
      answer = ratioOfTones(49, bgTone) >= ratio ? 49 : 60;
    }
    if (!rule.secondBackground) return answer;

    const double bgTone1 = bgTone;
    const double bgTone2 = tone(*rule.secondBackground);
    const double upper = std::max(bgTone1, bgTone2);
    const double lower = std::min(bgTone1, bgTone2);
    if (ratioOfTones(upper, answer) >= ratio && ratioOfTones(lower, answer) >= ratio) return answer;
    // A tone lighter than the lighter background, or darker than the darker one, clears both at
    // once, so only these two directions are tried.
    const double lightOption = lighterTone(upper, ratio);
    const double darkOption = darkerTone(lower, ratio);
    int available = 0;
    if (lightOption != -1) ++available;
    if (darkOption != -1) ++available;
    // One background that prefers light text is enough to choose the light side, with white as the
    // fallback.
    if (prefersLightForeground(bgTone1) || prefersLightForeground(bgTone2)) {
      return lightOption < 0 ? 100 : lightOption;
    }
    if (available == 1) return lightOption != -1 ? lightOption : darkOption;
    return darkOption < 0 ? 0 : darkOption;
  }

  // Works out both tones of the pair but returns only the one asked for. It reads the partner's
  // rule and never calls tone() on it, since that would recurse back here. The partner's own call
  // repeats the same arithmetic and so agrees.
  double solvePair(ColorRole role, const RoleRule& rule, const TonePair& pair) {
    const double bgTone = tone(backgroundOf(rule));
    const bool aIsNearer =
        pair.polarity == Polarity::nearer || (pair.polarity == Polarity::lighter && !dark_);
    const ColorRole nearer = aIsNearer ? pair.roleA : pair.roleB;
    const ColorRole farther = aIsNearer ? pair.roleB : pair.roleA;
    const RoleRule nearRule = ruleOf(nearer);
    const RoleRule farRule = ruleOf(farther);
    // The direction away from the background: tones rise in dark mode and fall in light mode, so
    // multiplying a difference by this makes a correct gap positive.
    const double expansion = dark_ ? 1 : -1;
    const double delta = pair.delta;

    const double nInitial = initialTone(nearRule);
    double nTone = ratioOfTones(bgTone, nInitial) >= nearRule.contrast
                       ? nInitial
                       : foregroundTone(bgTone, nearRule.contrast);
    const double fInitial = initialTone(farRule);
    double fTone = ratioOfTones(bgTone, fInitial) >= farRule.contrast
                       ? fInitial
                       : foregroundTone(bgTone, farRule.contrast);

    // The farther tone moves first, and the nearer one gives way only if the end of the scale cuts
    // that short. In dark mode with a nearer tone of 95, the farther becomes 100 instead of 105,
    // the gap is 5, and the nearer drops to 90.
    if ((fTone - nTone) * expansion < delta) {
      fTone = std::clamp(nTone + delta * expansion, 0.0, 100.0);
      if ((fTone - nTone) * expansion < delta) nTone = std::clamp(fTone - delta * expansion, 0.0, 100.0);
    }
    // Tones 50 to 59 give poor contrast against both black and white text.
    if (50 <= nTone && nTone < 60) {
      // A nearer tone of 55 becomes 60 in dark mode with the farther at 70 or more, or 49 in light
      // mode with the farther at 39 or less, which keeps the gap of 10.
      if (expansion > 0) {
        nTone = 60;
        fTone = std::max(fTone, nTone + delta * expansion);
      } else {
        nTone = 49;
        fTone = std::min(fTone, nTone + delta * expansion);
      }
    } else if (50 <= fTone && fTone < 60) {
      if (pair.stayTogether) {
        if (expansion > 0) {
          nTone = 60;
          fTone = std::max(fTone, nTone + delta * expansion);
        } else {
          nTone = 49;
          fTone = std::min(fTone, nTone + delta * expansion);
        }
      } else {
        fTone = expansion > 0 ? 60 : 49;
      }
    }
    return role == nearer ? nTone : fTone;
  }

  bool dark_;
  std::array<std::optional<double>, kColorRoleCount> tones_{};
};

struct PaletteKey {
  double hue;
  double chroma;
};

}  // namespace

QString colorRoleName(ColorRole role) {
  switch (role) {
// Names come from the same list that declares the enum, so the two cannot drift apart.
#define PELMORA_ROLE_NAME(name) \
  case ColorRole::name:         \
    return QStringLiteral(#name);
    PELMORA_COLOR_ROLES(PELMORA_ROLE_NAME)
#undef PELMORA_ROLE_NAME
  }
  return {};
}

ColorScheme::ColorScheme(QRgb seed, bool dark) : seed_(seed), dark_(dark) {
  // Only the seed's hue is used. Its chroma and lightness are dropped, so a pale seed gives
  // accents as strong as a vivid one of the same hue.
  const double hue = hct::hueOf(seed);
  auto keyOf = [hue](Palette palette) -> PaletteKey {
    switch (palette) {
      case Palette::primary: return {hue, 36.0};
      case Palette::secondary: return {hue, 16.0};
      // The turn of 60 degrees wraps around the circle: a hue of 330 becomes 390 and then 30.
      case Palette::tertiary: return {std::fmod(hue + 60.0, 360.0), 24.0};
      case Palette::neutral:
      case Palette::neutralVariant: return {hue, 0.0};
      // Independent of the seed, so errors keep their own hue in every scheme.
      case Palette::error: return {25.0, 84.0};
    }
    return {hue, 0.0};
  };
  // One solver serves the whole loop, so backgrounds shared by many roles are solved once.
  ToneSolver solver(dark);
  for (int i = 0; i < kColorRoleCount; ++i) {
    const auto role = static_cast<ColorRole>(i);
    const PaletteKey key = keyOf(ruleOf(role).palette);
    colors_[i] = hct::solve(key.hue, key.chroma, solver.tone(role));
  }
}

}  // namespace pelmora
