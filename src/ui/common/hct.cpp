/*
 * Converts sRGB colours to hue, chroma and tone and back. Reading a colour goes through linear
 * RGB, XYZ and adapted cone responses to hue and chroma, while tone needs the luminance alone. The
 * way back first tries Newton's method for an exact match; if that leaves the gamut, it bisects
 * along the border of the RGB cube's cut at the wanted luminance, which holds hue and tone and
 * gives up chroma. Both directions share one set of viewing conditions, computed on first use.
 * Linear components and luminance run from 0 to 100.
 */
#include "ui/common/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pelmora::hct {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr double kPi = std::numbers::pi;

constexpr Mat3 kSrgbToXyz{{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};
constexpr Vec3 kWhitePointD65{95.047, 100.0, 108.883};
constexpr Vec3 kYFromLinrgb{0.2126, 0.7152, 0.0722};

// Linear RGB to cone responses, scaled and discounted by the standard viewing
// conditions, and back: the two halves of CAM16 that the solver runs in its loop.
constexpr Mat3 kScaledDiscountFromLinrgb{{
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
}};
// Both matrices are fixed numbers that already contain the viewing conditions. A change in
// standardConditions needs both recomputed, or the solver and cam16 would disagree about hue.
constexpr Mat3 kLinrgbFromScaledDiscount{{
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
}};

// Each result component is the dot product of one matrix row with the vector, so the vector acts
// as a column despite its parameter name.
Vec3 multiply(const Vec3& row, const Mat3& m) {
  return {row[0] * m[0][0] + row[1] * m[0][1] + row[2] * m[0][2],
          row[0] * m[1][0] + row[1] * m[1][1] + row[2] * m[1][2],
          row[0] * m[2][0] + row[1] * m[2][1] + row[2] * m[2][2]};
}

double signum(double x) { return x < 0 ? -1.0 : x == 0 ? 0.0 : 1.0; }
double lerp(double a, double b, double t) { return (1.0 - t) * a + t * b; }
// fmod keeps the sign, so -30 stays -30 and needs the added turn to become 330.
double sanitizeDegrees(double degrees) {
  degrees = std::fmod(degrees, 360.0);
  return degrees < 0 ? degrees + 360.0 : degrees;
}

// A cube root with a straight line near black. The two parts meet at e, where both give 6/29, so
// there is no jump.
double labF(double t) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  return t > e ? std::pow(t, 1.0 / 3.0) : (kappa * t + 16) / 116;
}
// Undoes labF. The cube is compared with e, which is the same switching point seen from the other
// side.
double labInvf(double ft) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  const double ft3 = ft * ft * ft;
  return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

// sRGB component 0..255 to linear 0..100 and back.
double linearized(int component) {
  const double normalized = component / 255.0;
  return normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                   : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}
// Keeps the fraction, which bisectToLimit needs to tell which rounding boundaries enclose a value.
double trueDelinearized(double component) {
  const double normalized = component / 100.0;
  const double d = normalized <= 0.0031308 ? normalized * 12.92
                                           : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
  return d * 255.0;
}
int delinearized(double component) {
  // Rounds half away from zero for positives like the reference; values are never negative here.
  return std::clamp(static_cast<int>(std::floor(trueDelinearized(component) + 0.5)), 0, 255);
}
// qRgb sets alpha to 255, so even black is not 0 here; findResultByJ relies on that to use 0 for
// "no answer".
QRgb argbFromLinrgb(const Vec3& linrgb) {
  return qRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

// Values derived once from the white point, background and surround, used by cam16 and by the
// Newton solver.
struct ViewingConditions {
  double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
  Vec3 rgbD;
};

// sRGB's D65 white, 200/π·Y(L*=50)/100 adapting luminance, mid-grey background, average surround.
const ViewingConditions& standardConditions() {
  // The lambda runs on the first call only; later calls return the same object.
  static const ViewingConditions vc = [] {
    const Vec3& w = kWhitePointD65;
    const double adaptingLuminance = (200.0 / kPi) * yFromTone(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;
    const double rW = w[0] * 0.401288 + w[1] * 0.650173 + w[2] * -0.051461;
    const double gW = w[0] * -0.250268 + w[1] * 1.204414 + w[2] * 0.045854;
    const double bW = w[0] * -0.002079 + w[1] * 0.048952 + w[2] * 0.953127;
    const double f = 0.8 + surround / 10.0;
    // The surround of 2.0 gives f = 1.0, so the first branch applies and c is 0.69.
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    // d is the degree of adaptation to the white: at 1 each cone response of white is scaled to
    // 100, at 0 it is left as it is.
    const Vec3 rgbD{d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    const double n = yFromTone(backgroundLstar) / w[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);
    Vec3 rgbA;
    const Vec3 white{rW, gW, bW};
    for (int i = 0; i < 3; ++i) {
      const double factor = std::pow(fl * rgbD[i] * white[i] / 100.0, 0.42);
      rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    // The achromatic response of white, by which cam16 divides, so white itself comes out at J =
    // 100.
    const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    return ViewingConditions{n, aw, nbb, nbb, c, f, fl, std::pow(fl, 0.25), z, rgbD};
  }();
  return vc;
}

struct HueChroma {
  double hue;
  double chroma;
};

// Scales the cone responses by the viewing conditions, compresses them, and reads hue as the angle
// and chroma from the length of the opponent pair a, b. Alpha is ignored.
HueChroma cam16(QRgb argb) {
  const ViewingConditions& vc = standardConditions();
  const Vec3 linear{linearized(qRed(argb)), linearized(qGreen(argb)), linearized(qBlue(argb))};
  const double x = 0.41233895 * linear[0] + 0.35762064 * linear[1] + 0.18051042 * linear[2];
  const double y = 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
  const double z = 0.01932141 * linear[0] + 0.11916382 * linear[1] + 0.95034478 * linear[2];
  const Vec3 cone{0.401288 * x + 0.650173 * y - 0.051461 * z,
                  -0.250268 * x + 1.204414 * y + 0.045854 * z,
                  -0.002079 * x + 0.048952 * y + 0.953127 * z};
  Vec3 adapted;
  for (int i = 0; i < 3; ++i) {
    const double d = vc.rgbD[i] * cone[i];
    // The power is taken of the absolute value and the sign put back afterwards: a negative base
    // with a fractional exponent would give NaN.
    const double af = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
    adapted[i] = signum(d) * 400.0 * af / (af + 27.13);
  }
  const auto [rA, gA, bA] = adapted;
  const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
  const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
  const double atanDegrees = std::atan2(b, a) * 180.0 / kPi;
  // atan2 answers in -180 to 180 degrees; negative angles move up a turn, so -90 becomes 270.
  const double hue = atanDegrees < 0 ? atanDegrees + 360.0 : atanDegrees >= 360 ? atanDegrees - 360.0 : atanDegrees;
  const double ac = p2 * vc.nbb;
  const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
  const double huePrime = hue < 20.14 ? hue + 360 : hue;
  const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
  const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
  // For black all responses are zero; the added 0.305 keeps the division defined and chroma comes
  // out as 0.
  const double t = p1 * std::sqrt(a * a + b * b) / (u + 0.305);
  const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  return {hue, alpha * std::sqrt(j / 100.0)};
}

// --- Solver: the sRGB colour of a hue, chroma and tone. ---

double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8, kPi * 2); }

// The same compression as in cam16, without the fl and rgbD factors because
// kScaledDiscountFromLinrgb already holds them.
double chromaticAdaptation(double component) {
  const double af = std::pow(std::abs(component), 0.42);
  return signum(component) * 400.0 * af / (af + 27.13);
}

// The hue angle as cam16 finds it, but in radians and not moved to a positive range;
// areInCyclicOrder copes with the wrap.
double hueOfLinrgb(const Vec3& linrgb) {
  const Vec3 scaled = multiply(linrgb, kScaledDiscountFromLinrgb);
  const double rA = chromaticAdaptation(scaled[0]);
  const double gA = chromaticAdaptation(scaled[1]);
  const double bA = chromaticAdaptation(scaled[2]);
  return std::atan2((rA + gA - 2.0 * bA) / 9.0, (11.0 * rA + -12.0 * gA + bA) / 11.0);
}

// Tells whether b comes before c when turning upwards from a, across the wrap too: for 6, 0.1 and
// 1 the turns are about 0.38 and 1.28, so the answer is true.
bool areInCyclicOrder(double a, double b, double c) {
  return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

Vec3 lerpPoint(const Vec3& source, double t, const Vec3& target) {
  return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
          source[2] + (target[2] - source[2]) * t};
}

// The point on the line through source and target whose given axis has the given value. The two
// must differ on that axis, or the division has a zero divisor.
Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis) {
  const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
  return lerpPoint(source, t, target);
}

bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }

// Stands for an edge that the plane misses. Real points have no negative component, so testing the
// first one is enough.
constexpr Vec3 kNoVertex{-1.0, -1.0, -1.0};

// The nth of the twelve edges of the RGB cube, cut by the plane of luminance y.
Vec3 nthVertex(double y, int n) {
  const auto [kR, kG, kB] = kYFromLinrgb;
  // Each group of four edges runs along one axis, red, green, then blue, and n picks the two fixed
  // coordinates. For n = 5 and y = 50, red is 100, blue is 0 and green is (50 - 21.26) / 0.7152,
  // about 40.2.
  const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
  const double coordB = n % 2 == 0 ? 0.0 : 100.0;
  if (n < 4) {
    const double r = (y - coordA * kG - coordB * kB) / kR;
    return isBounded(r) ? Vec3{r, coordA, coordB} : kNoVertex;
  }
  if (n < 8) {
    const double g = (y - coordB * kR - coordA * kB) / kG;
    return isBounded(g) ? Vec3{coordB, g, coordA} : kNoVertex;
  }
  const double b = (y - coordA * kR - coordB * kG) / kB;
  return isBounded(b) ? Vec3{coordA, coordB, b} : kNoVertex;
}

// Finds the side of the cut polygon that the target hue falls on, by shrinking an arc of hues
// around the target with each corner.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue) {
  Vec3 left = kNoVertex;
  Vec3 right = left;
  double leftHue = 0.0;
  double rightHue = 0.0;
  bool initialized = false;
  bool uncut = true;
  for (int n = 0; n < 12; ++n) {
    const Vec3 mid = nthVertex(y, n);
    if (mid[0] < 0) continue;
    const double midHue = hueOfLinrgb(mid);
    if (!initialized) {
      left = right = mid;
      leftHue = rightHue = midHue;
      initialized = true;
      continue;
    }
    // After the first corner both ends have the same hue and the arc looks empty, so uncut lets
    // the second corner in without the test. Later corners outside the arc are skipped.
    if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
      uncut = false;
      if (areInCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rightHue = midHue;
      } else {
        left = mid;
        leftHue = midHue;
      }
    }
  }
  return {left, right};
}

// The linear values at which an sRGB component rounds to the next integer: bisecting
// between them stops once the answer cannot change any more.
const std::array<double, 255>& criticalPlanes() {
  static const std::array<double, 255> planes = [] {
    std::array<double, 255> p{};
    for (int i = 0; i < 255; ++i) {
      // Entry i is the boundary between i and i + 1: entry 127 stands at 127.5 / 255 = 0.5, about
      // 21.4 in linear terms.
      const double normalized = (i + 0.5) / 255.0;
      p[i] = normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                       : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
    }
    return p;
  }();
  return planes;
}

// Narrows the segment one axis at a time until its ends lie between neighbouring rounding
// boundaries, then takes the middle. All points on the segment have luminance y, so only the hue
// is searched for.
Vec3 bisectToLimit(double y, double targetHue) {
  auto [left, right] = bisectToSegment(y, targetHue);
  double leftHue = hueOfLinrgb(left);
  for (int axis = 0; axis < 3; ++axis) {
    if (left[axis] == right[axis]) continue;
    int lPlane = -1;
    int rPlane = 255;
    if (left[axis] < right[axis]) {
      // Rounds outwards so the planes enclose the segment: a left end at 10.2 gives plane 9, at
      // 9.5, and a right end at 20.2 gives plane 20, at 20.5.
      lPlane = static_cast<int>(std::floor(trueDelinearized(left[axis]) - 0.5));
      rPlane = static_cast<int>(std::ceil(trueDelinearized(right[axis]) - 0.5));
    } else {
      lPlane = static_cast<int>(std::ceil(trueDelinearized(left[axis]) - 0.5));
      rPlane = static_cast<int>(std::floor(trueDelinearized(right[axis]) - 0.5));
    }
    // With a gap above 1 the middle plane lies strictly between the ends, so the index stays
    // within 0 to 254. Eight halvings suffice for the widest gap of 256, from -1 to 255.
    for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
      const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
      const Vec3 mid = setCoordinate(left, criticalPlanes()[mPlane], right, axis);
      const double midHue = hueOfLinrgb(mid);
      if (areInCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rPlane = mPlane;
      } else {
        // leftHue must move with left, since the next test measures from it.
        left = mid;
        leftHue = midHue;
        lPlane = mPlane;
      }
    }
  }
  return {(left[0] + right[0]) / 2, (left[1] + right[1]) / 2, (left[2] + right[2]) / 2};
}

double inverseChromaticAdaptation(double adapted) {
  const double adaptedAbs = std::abs(adapted);
  // Above 400 the quotient turns negative; the lower bound of 0 keeps the fractional power from
  // giving NaN.
  const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
  return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// Newton's method on J; 0 when the colour lies outside the gamut (no answer by J).
QRgb findResultByJ(double hueRadians, double chroma, double y) {
  // A first guess from luminance alone: y = 18.4 starts at about 47.
  double j = std::sqrt(y) * 11.0;
  const ViewingConditions& vc = standardConditions();
  const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
  const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double hSin = std::sin(hueRadians);
  const double hCos = std::cos(hueRadians);
  for (int round = 0; round < 5; ++round) {
    const double jNormalized = j / 100.0;
    // Avoids dividing by zero when J is 0; alpha is then 0 as well.
    const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
    const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
    const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
    const double p2 = ac / vc.nbb;
    // Solves the chroma formula of cam16 for the length of the a, b pair at the wanted hue; the
    // three lines after a and b then undo the mix of cone responses.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
    const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
    const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
    const Vec3 linrgb = multiply(
        {inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA), inverseChromaticAdaptation(bA)},
        kLinrgbFromScaledDiscount);
    if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) return 0;
    const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
    if (fnj <= 0) return 0;
    // The fifth round accepts the luminance it has reached, even if it is not within 0.002.
    if (round == 4 || std::abs(fnj - y) < 0.002) {
      // The margin of 0.01 admits small rounding errors at the gamut's edge; delinearized clamps
      // them.
      if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) return 0;
      return argbFromLinrgb(linrgb);
    }
    // A Newton step that treats luminance as growing with the square of J, so its slope is 2 * fnj
    // / j. With j = 50, fnj = 25 and y = 20 the next j is 45.
    j = j - (fnj - y) * j / (2 * fnj);
  }
  return 0;
}

}  // namespace

// Tone 50 gives 66 / 116 = 0.569, whose cube is 0.184, so Y is about 18.4.
double yFromTone(double tone) { return 100.0 * labInvf((tone + 16.0) / 116.0); }
double toneFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

double hueOf(QRgb argb) { return cam16(argb).hue; }
double chromaOf(QRgb argb) { return cam16(argb).chroma; }

double toneOf(QRgb argb) {
  const Vec3 linear{linearized(qRed(argb)), linearized(qGreen(argb)), linearized(qBlue(argb))};
  // Only the Y component counts, so tone needs no CAM16 step.
  return toneFromY(multiply(linear, kSrgbToXyz)[1]);
}

QRgb solve(double hue, double chroma, double tone) {
  // Without chroma, or at black and white, hue has no effect, and a grey of the right luminance is
  // the answer.
  if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) {
    const int grey = delinearized(yFromTone(tone));
    return qRgb(grey, grey, grey);
  }
  const double hueRadians = sanitizeDegrees(hue) / 180 * kPi;
  const double y = yFromTone(tone);
  if (const QRgb exact = findResultByJ(hueRadians, chroma, y); exact != 0) return exact;
  return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

}  // namespace pelmora::hct
