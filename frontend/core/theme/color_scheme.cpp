/*
 * Derives a whole light or dark theme from one seed colour. fromSeed takes the seed's hue through
 * Hct::fromArgb, builds palettes of fixed hue and chroma, chooses tones that meet contrast ratios,
 * and lets Hct::solve turn each hue, chroma and tone into an ARGB value. solve first tries a
 * Newton search for the exact colour and, when that lies outside sRGB, bisects along the plane of
 * equal luminance, which keeps hue and tone and gives up chroma. The forward and inverse
 * conversions share one constant set of viewing conditions, so a constant changed in one direction
 * has to change in the other too.
 */
#include "frontend/core/theme/color_scheme.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tw::ui::theme {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr double kPi = 3.14159265358979323846;

// Treats v as a column vector: row i of m yields component i. Both matrices below are laid out for
// this order.
Vec3 mul(const Vec3& v, const Mat3& m) {
  return {v[0] * m[0][0] + v[1] * m[0][1] + v[2] * m[0][2], v[0] * m[1][0] + v[1] * m[1][1] + v[2] * m[1][2],
          v[0] * m[2][0] + v[1] * m[2][1] + v[2] * m[2][2]};
}

double signum(double x) { return x < 0 ? -1.0 : x == 0 ? 0.0 : 1.0; }

// fmod keeps the sign of its first argument, so negative angles need the extra turn: -30 becomes
// 330, and 420 becomes 60.
double sanitizeDegrees(double deg) {
  deg = std::fmod(deg, 360.0);
  return deg < 0 ? deg + 360.0 : deg;
}

// sRGB channel (0..255) to linear light (0..100) and back.
double linearized(int c) {
  double n = c / 255.0;
  // The threshold equals 0.0031308 * 12.92, so this curve changes branch at the same point as its
  // inverse in trueDelinearized.
  return (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4)) * 100.0;
}
// Keeps the fraction of the 0..255 value, which bisectToLimit needs to tell on which side of a
// rounding boundary a channel lies.
double trueDelinearized(double linear) {
  double n = linear / 100.0;
  double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
  return d * 255.0;
}
// The clamp absorbs small overshoots, such as the 100.01 that findResultByJ still accepts.
int delinearized(double linear) {
  return std::clamp(static_cast<int>(std::lround(trueDelinearized(linear))), 0, 255);
}
Argb argbFromRgb(int r, int g, int b) {
  return 0xFF000000u | (static_cast<Argb>(r & 255) << 16) | (static_cast<Argb>(g & 255) << 8) |
         static_cast<Argb>(b & 255);
}
Argb argbFromLinrgb(const Vec3& l) { return argbFromRgb(delinearized(l[0]), delinearized(l[1]), delinearized(l[2])); }

// Below e the cube root is replaced by a straight line, which avoids its infinite slope at zero.
// labInvf has to switch at the same point for the round trip to hold.
double labF(double t) {
  constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
  return t > e ? std::cbrt(t) : (kappa * t + 16) / 116;
}
double labInvf(double ft) {
  constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
  double ft3 = ft * ft * ft;
  return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}
// Y runs from 0 to 100 here, like the linear channels. L* 50 gives (66 / 116)^3 * 100, about 18.4.
double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }
double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }
// Equal channels make a grey. Tones below 0 end as black and tones above 100 as white through the
// clamp in delinearized.
Argb argbFromLstar(double lstar) {
  int c = delinearized(yFromLstar(lstar));
  return argbFromRgb(c, c, c);
}

// The weights sum to 1, so linear white (100, 100, 100) has a Y of exactly 100.
constexpr Vec3 kYFromLinrgb = {0.2126, 0.7152, 0.0722};

// CAM16 viewing conditions of the default environment: D65 white, 200/pi
// lux times the luminance of L* 50, a mid-grey background, average surround.
struct Viewing {
  double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
  Vec3 rgbD;

  // The order of the assignments matters: fl needs the adapting luminance, and aw needs rgbD, fl
  // and nbb, so it has to come after them.
  Viewing() {
    const Vec3 white = {95.047, 100.0, 108.883};
    double adapting = (200.0 / kPi) * yFromLstar(50.0) / 100.0;
    double surround = 2.0;
    double rW = white[0] * 0.401288 + white[1] * 0.650173 + white[2] * -0.051461;
    double gW = white[0] * -0.250268 + white[1] * 1.204414 + white[2] * 0.045854;
    double bW = white[0] * -0.002079 + white[1] * 0.048952 + white[2] * 0.953127;
    double f = 0.8 + surround / 10.0;
    // A surround of 2 makes f equal to 1, which selects the first branch and gives c = 0.59 + 0.1
    // = 0.69.
    c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
    // The degree of adaptation to the white point. An adapting luminance of about 11.7 gives
    // roughly 0.85; 1 would discount the white completely and 0 not at all.
    double d = std::clamp(f * (1.0 - (1.0 / 3.6) * std::exp((-adapting - 42.0) / 92.0)), 0.0, 1.0);
    nc = f;
    rgbD = {d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
    double k = 1.0 / (5.0 * adapting + 1.0);
    double k4 = k * k * k * k, k4F = 1.0 - k4;
    fl = k4 * adapting + 0.1 * k4F * k4F * std::cbrt(5.0 * adapting);
    n = yFromLstar(50.0) / white[1];
    z = 1.48 + std::sqrt(n);
    nbb = 0.725 / std::pow(n, 0.2);
    ncb = nbb;
    Vec3 factors = {std::pow(fl * rgbD[0] * rW / 100.0, 0.42), std::pow(fl * rgbD[1] * gW / 100.0, 0.42),
                    std::pow(fl * rgbD[2] * bW / 100.0, 0.42)};
    Vec3 rgbA;
    for (int i = 0; i < 3; ++i) rgbA[i] = 400.0 * factors[i] / (factors[i] + 27.13);
    // The achromatic response of white. fromArgb divides by it, which puts white at J = 100.
    aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    fLRoot = std::pow(fl, 0.25);
  }
};

// The function-local static is built once, on first use, and its initialization is thread-safe. It
// stays constant afterwards, so the reference can be kept.
const Viewing& viewing() {
  static const Viewing v;
  return v;
}

// Linear sRGB to the cone responses scaled by the discounting of the
// viewing conditions, and back.
constexpr Mat3 kScaledDiscountFromLinrgb = {{
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
}};
// The inverse of the matrix above. Both already contain the rgbD factors and fl / 100 of Viewing
// as plain numbers, so a change to the viewing constants means recomputing both.
constexpr Mat3 kLinrgbFromScaledDiscount = {{
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
}};

// Compresses a response towards a limit of 400. The sign is handled apart because pow of a
// negative base with a fractional exponent is NaN.
double chromaticAdaptation(double component) {
  double af = std::pow(std::abs(component), 0.42);
  return signum(component) * 400.0 * af / (af + 27.13);
}
double inverseChromaticAdaptation(double adapted) {
  double a = std::abs(adapted);
  // Solves the compression for af. Magnitudes above 400 have no inverse and make the quotient
  // negative; max turns that into 0 so that pow does not return NaN.
  double base = std::max(0.0, 27.13 * a / (400.0 - a));
  return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// Computes only the hue, in radians from -pi to pi. The range need not match that of the target
// hue, because hues are compared through inCyclicOrder, which works on wrapped differences.
double hueOf(const Vec3& linrgb) {
  Vec3 sd = mul(linrgb, kScaledDiscountFromLinrgb);
  double rA = chromaticAdaptation(sd[0]), gA = chromaticAdaptation(sd[1]), bA = chromaticAdaptation(sd[2]);
  double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  double b = (rA + gA - 2.0 * bA) / 9.0;
  return std::atan2(b, a);
}

// Adding four full turns before fmod keeps the result non-negative for any angle down to -8 pi,
// far below the differences formed here.
double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8, kPi * 2); }
// True when, turning upwards from a, b is met before c. With a = 6, b = 0.1 and c = 1 the wrapped
// distances are about 0.38 and 1.28, so the passage through zero does no harm. When a equals c the
// result is false for any b.
bool inCyclicOrder(double a, double b, double c) { return sanitizeRadians(b - a) < sanitizeRadians(c - a); }

Vec3 lerp(const Vec3& s, double t, const Vec3& e) {
  return {s[0] + (e[0] - s[0]) * t, s[1] + (e[1] - s[1]) * t, s[2] + (e[2] - s[2]) * t};
}
// Finds the point of the line s-e whose given axis has the wanted coordinate. The ends must differ
// on that axis, or this divides by zero. If both ends have the same Y, so does the result, because
// Y is linear in the channels.
Vec3 setCoordinate(const Vec3& s, double coordinate, const Vec3& e, int axis) {
  return lerp(s, (coordinate - s[axis]) / (e[axis] - s[axis]), e);
}
bool bounded(double x) { return 0.0 <= x && x <= 100.0; }

// The n-th of the twelve edges of the RGB cube crossing the plane of equal Y.
Vec3 nthVertex(double y, int n) {
  double kR = kYFromLinrgb[0], kG = kYFromLinrgb[1], kB = kYFromLinrgb[2];
  // a and b pin two channels to 0 or 100 and the plane equation gives the third: red for n 0 to 3,
  // green for 4 to 7, blue for 8 to 11. For y = 50, n = 4 gives green 50 / 0.7152, about 69.9,
  // while n = 2 gives a negative red and so no crossing, reported as -1 in all channels.
  double a = n % 4 <= 1 ? 0.0 : 100.0;
  double b = n % 2 == 0 ? 0.0 : 100.0;
  if (n < 4) {
    double r = (y - a * kG - b * kB) / kR;
    return bounded(r) ? Vec3{r, a, b} : Vec3{-1, -1, -1};
  }
  if (n < 8) {
    double g = (y - b * kR - a * kB) / kG;
    return bounded(g) ? Vec3{b, g, a} : Vec3{-1, -1, -1};
  }
  double bl = (y - a * kR - b * kG) / kB;
  return bounded(bl) ? Vec3{a, b, bl} : Vec3{-1, -1, -1};
}

// The plane of equal Y cuts the cube in a polygon. This narrows its corners down to the two
// neighbours whose hues enclose the target, with left before right in the direction of growing
// hue.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue) {
  Vec3 left{-1, -1, -1}, right = left;
  double leftHue = 0, rightHue = 0;
  bool initialized = false, uncut = true;
  for (int n = 0; n < 12; ++n) {
    Vec3 mid = nthVertex(y, n);
    if (mid[0] < 0) continue;
    double midHue = hueOf(mid);
    if (!initialized) {
      left = right = mid;
      leftHue = rightHue = midHue;
      initialized = true;
      continue;
    }
    // After the first corner left and right coincide, and inCyclicOrder would reject every other
    // corner. uncut lets the second corner through to split the full circle; from then on only
    // corners inside the current arc matter.
    if (uncut || inCyclicOrder(leftHue, midHue, rightHue)) {
      uncut = false;
      if (inCyclicOrder(leftHue, targetHue, midHue)) {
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

// The linear values where a channel's rounded 8-bit value changes.
double criticalPlane(int i) {
  // Boundary i separates the 8-bit values i and i + 1, so i = 127 stands for 127.5.
  double n = (i + 0.5) / 255.0;
  return (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4)) * 100.0;
}

// Shortens the segment axis by axis until its ends lie at most one rounding boundary apart, then
// returns the middle. Each cut stays on the segment, so Y is preserved throughout.
Vec3 bisectToLimit(double y, double targetHue) {
  auto segment = bisectToSegment(y, targetHue);
  Vec3 left = segment[0], right = segment[1];
  double leftHue = hueOf(left);
  for (int axis = 0; axis < 3; ++axis) {
    // Equal coordinates leave nothing to split on this axis and would make setCoordinate divide by
    // zero.
    if (left[axis] == right[axis]) continue;
    int lPlane, rPlane;
    if (left[axis] < right[axis]) {
      // Rounding outwards makes the two planes enclose the segment: ends at 10.2 and 20.8 give
      // planes 9 and 21, that is 9.5 and 21.5. The other branch mirrors this for a falling
      // channel.
      lPlane = static_cast<int>(std::floor(trueDelinearized(left[axis]) - 0.5));
      rPlane = static_cast<int>(std::ceil(trueDelinearized(right[axis]) - 0.5));
    } else {
      lPlane = static_cast<int>(std::ceil(trueDelinearized(left[axis]) - 0.5));
      rPlane = static_cast<int>(std::floor(trueDelinearized(right[axis]) - 0.5));
    }
    // The planes are at most 256 apart, so eight halvings are enough to bring them next to each
    // other.
    for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
      int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
      Vec3 mid = setCoordinate(left, criticalPlane(mPlane), right, axis);
      double midHue = hueOf(mid);
      if (inCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rPlane = mPlane;
      } else {
        left = mid;
        leftHue = midHue;
        lPlane = mPlane;
      }
    }
  }
  return {(left[0] + right[0]) / 2, (left[1] + right[1]) / 2, (left[2] + right[2]) / 2};
}

// Newton steps on J for the exact hue and chroma; 0 when that colour is
// outside sRGB.
Argb findResultByJ(double hueRadians, double chroma, double y) {
  const Viewing& vc = viewing();
  // The starting guess for J: a Y of 18.4 gives about 47.
  double j = std::sqrt(y) * 11.0;
  double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
  double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
  double hSin = std::sin(hueRadians), hCos = std::cos(hueRadians);
  for (int round = 0; round < 5; ++round) {
    double jn = j / 100.0;
    // The zero test avoids dividing by zero; a t of 0 then makes a grey.
    double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jn);
    double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
    double ac = vc.aw * std::pow(jn, 1.0 / vc.c / vc.z);
    double p2 = ac / vc.nbb;
    // Solves the formula for t in fromArgb for the distance of (a, b) from grey. The three lines
    // after a and b undo the sums that form p2, a and b there.
    double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
    double a = gamma * hCos, b = gamma * hSin;
    double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
    double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
    double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
    Vec3 scaled = {inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA), inverseChromaticAdaptation(bA)};
    Vec3 linrgb = mul(scaled, kLinrgbFromScaledDiscount);
    if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) return 0;
    double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
    // Protects the division by fnj in the Newton step.
    if (fnj <= 0) return 0;
    // The fifth round takes its result even if the tolerance has not been reached.
    if (round == 4 || std::abs(fnj - y) < 0.002) {
      if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) return 0;
      return argbFromLinrgb(linrgb);
    }
    // Treats Y as growing with the square of j, so the slope is 2 * fnj / j. With j = 50, fnj = 20
    // and y = 18 the next j is 50 - 2 * 50 / 40 = 47.5.
    j = j - (fnj - y) * j / (2 * fnj);
  }
  return 0;
}

}  // namespace

double lstarFromArgb(Argb argb) {
  double y = 0.2126 * linearized((argb >> 16) & 255) + 0.7152 * linearized((argb >> 8) & 255) +
             0.0722 * linearized(argb & 255);
  return 116.0 * labF(y / 100.0) - 16.0;
}

// The order of the arguments does not matter, and tones outside 0 to 100 count as black or white.
// The 5 is the 0.05 of the WCAG formula on a scale of 100: tones 0 and 100 give 105 / 5 = 21.
double contrastRatioOfTones(double a, double b) {
  double ya = yFromLstar(std::clamp(a, 0.0, 100.0)), yb = yFromLstar(std::clamp(b, 0.0, 100.0));
  double lighter = std::max(ya, yb), darker = std::min(ya, yb);
  return (lighter + 5.0) / (darker + 5.0);
}

// Ignores alpha. Hue and chroma come from CAM16 but tone is L*, so J serves only to compute the
// chroma. Black has zero responses throughout and yields hue 0 and chroma 0.
Hct Hct::fromArgb(Argb argb) {
  const Viewing& vc = viewing();
  double r = linearized((argb >> 16) & 255), g = linearized((argb >> 8) & 255), b = linearized(argb & 255);
  double x = 0.41233895 * r + 0.35762064 * g + 0.18051042 * b;
  double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  double z = 0.01932141 * r + 0.11916382 * g + 0.95034478 * b;
  Vec3 cone = {0.401288 * x + 0.650173 * y - 0.051461 * z, -0.250268 * x + 1.204414 * y + 0.045854 * z,
               -0.002079 * x + 0.048952 * y + 0.953127 * z};
  Vec3 adapted;
  for (int i = 0; i < 3; ++i) {
    double d = vc.rgbD[i] * cone[i];
    double af = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
    adapted[i] = signum(d) * 400.0 * af / (af + 27.13);
  }
  double a = (11.0 * adapted[0] + -12.0 * adapted[1] + adapted[2]) / 11.0;
  double bb = (adapted[0] + adapted[1] - 2.0 * adapted[2]) / 9.0;
  double u = (20.0 * adapted[0] + 20.0 * adapted[1] + 21.0 * adapted[2]) / 20.0;
  double p2 = (40.0 * adapted[0] + 20.0 * adapted[1] + adapted[2]) / 20.0;
  double hue = sanitizeDegrees(std::atan2(bb, a) * 180.0 / kPi);
  double ac = p2 * vc.nbb;
  double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
  double huePrime = hue < 20.14 ? hue + 360 : hue;
  double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
  double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
  double t = p1 * std::sqrt(a * a + bb * bb) / (u + 0.305);
  double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  return Hct{hue, alpha * std::sqrt(j / 100.0), lstarFromArgb(argb)};
}

Argb Hct::solve(double hue, double chroma, double tone) {
  // Without chroma, or at black and white, hue has no effect, so a grey of the tone is the answer.
  if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) return argbFromLstar(tone);
  double hueRadians = sanitizeDegrees(hue) / 180 * kPi;
  double y = yFromLstar(tone);
  // 0 can stand for failure because argbFromRgb sets alpha to 255 in each colour it builds.
  if (Argb exact = findResultByJ(hueRadians, chroma, y); exact != 0) return exact;
  return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

Argb TonalPalette::tone(double t) const { return Hct::solve(hue_, chroma_, t); }

namespace {

// The tone of a text or line colour that reaches `ratio` against bgTone,
// preferring the light side on dark backgrounds.
double lighterTone(double tone, double ratio) {
  // -1 tells foregroundTone that no tone on this side reaches the ratio.
  if (tone < 0 || tone > 100) return -1;
  // Solves (lightY + 5) / (darkY + 5) = ratio. On black with ratio 4.5, lightY is 17.5, a tone of
  // about 48.9; the 0.4 added below moves it a little past the exact solution.
  double darkY = yFromLstar(tone), lightY = ratio * (darkY + 5.0) - 5.0;
  double real = (std::max(lightY, darkY) + 5.0) / (std::min(lightY, darkY) + 5.0);
  if (real < ratio && std::abs(real - ratio) > 0.04) return -1;
  double v = lstarFromY(lightY) + 0.4;
  return v < 0 || v > 100 ? -1 : v;
}
double darkerTone(double tone, double ratio) {
  if (tone < 0 || tone > 100) return -1;
  // The same equation solved for the darker side. On white with ratio 4.5, darkY is about 18.3. A
  // dark background can make it negative, which ends as -1 below.
  double lightY = yFromLstar(tone), darkY = (lightY + 5.0) / ratio - 5.0;
  double real = (std::max(lightY, darkY) + 5.0) / (std::min(lightY, darkY) + 5.0);
  if (real < ratio && std::abs(real - ratio) > 0.04) return -1;
  double v = lstarFromY(darkY) - 0.4;
  return v < 0 || v > 100 ? -1 : v;
}

bool prefersLightForeground(double tone) { return std::round(tone) < 60.0; }

double foregroundTone(double bgTone, double ratio) {
  double lighter = lighterTone(bgTone, ratio);
  // A side that cannot reach the ratio competes with its extreme, the best contrast it can offer.
  if (lighter < 0) lighter = 100.0;
  double darker = darkerTone(bgTone, ratio);
  if (darker < 0) darker = 0.0;
  double lighterRatio = contrastRatioOfTones(lighter, bgTone), darkerRatio = contrastRatioOfTones(darker, bgTone);
  if (prefersLightForeground(bgTone)) {
    // When both sides miss the ratio by nearly the same amount, the light one is kept on a dark
    // background.
    bool negligible = std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
    return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighter : darker;
  }
  return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

// Raises a tone to its contrast against the background it is drawn on.
double withContrast(double tone, double bgTone, double ratio, bool isBackground) {
  // A tone that already meets the ratio passes unchanged, so callers give their preferred tone.
  // For 10 on 87 the ratio is about 12, and 10 stays.
  if (contrastRatioOfTones(bgTone, tone) < ratio) tone = foregroundTone(bgTone, ratio);
  if (isBackground && 50 <= tone && tone < 60) tone = contrastRatioOfTones(49, bgTone) >= ratio ? 49 : 60;
  return tone;
}

// A filled role and its container: each keeps its contrast with the surface
// and the two stay at least 10 tones apart, never in the 50s.
std::array<double, 2> accentPairTones(bool dark, double bgTone) {
  double nTone = dark ? 30 : 90;  // the container, nearer to the surface
  double fTone = dark ? 80 : 40;
  const double delta = 10;
  // The direction from container to role: lighter in dark themes, darker in light ones.
  // Multiplying by it lets one comparison serve both.
  double dir = dark ? 1 : -1;
  if (contrastRatioOfTones(bgTone, nTone) < 1) nTone = foregroundTone(bgTone, 1);
  // With the surface tones that fromSeed passes, the starting value holds: 40 on 87 gives about
  // 4.6.
  if (contrastRatioOfTones(bgTone, fTone) < 4.5) fTone = foregroundTone(bgTone, 4.5);
  // The role moves first, and the container gives way only if the role hits the end of the scale.
  // In a dark theme a container at 95 would push the role to 105; it is clamped to 100 and the
  // container drops to 90.
  if ((fTone - nTone) * dir < delta) {
    fTone = std::clamp(nTone + delta * dir, 0.0, 100.0);
    if ((fTone - nTone) * dir < delta) nTone = std::clamp(fTone - delta * dir, 0.0, 100.0);
  }
  // Moving the container may use up the gap, so the role moves along: in a dark theme 55 becomes
  // 60 and the role at least 70.
  if (50 <= nTone && nTone < 60) {
    if (dir > 0) {
      nTone = 60;
      fTone = std::max(fTone, nTone + delta * dir);
    } else {
      nTone = 49;
      fTone = std::min(fTone, nTone + delta * dir);
    }
  } else if (50 <= fTone && fTone < 60) {
    // The role moves away from the container here, so the gap only widens.
    fTone = dir > 0 ? 60 : 49;
  }
  return {fTone, nTone};
}

struct Accent {
  Argb role, onRole, container, onContainer;
};

Accent accent(const TonalPalette& p, bool dark, double highestSurfaceTone) {
  auto [roleTone, containerTone] = accentPairTones(dark, highestSurfaceTone);
  // Text is measured against the role it sits on, not the surface. White on tone 40 reaches only
  // about 6.5; foregroundTone finds 7 out of reach on both sides and returns 100 again as the
  // better extreme.
  double onRole = withContrast(dark ? 20 : 100, roleTone, 7, false);
  double onContainer = withContrast(dark ? 90 : 30, containerTone, 4.5, false);
  return {p.tone(roleTone), p.tone(onRole), p.tone(containerTone), p.tone(onContainer)};
}

}  // namespace

ColorScheme ColorScheme::fromSeed(Argb seed, bool dark) {
  Hct source = Hct::fromArgb(seed);
  // Only the seed's hue is used, so seeds of equal hue give the same scheme. The error palette
  // does not depend on the seed at all.
  TonalPalette primaryP(source.hue, 36), secondaryP(source.hue, 16),
      tertiaryP(sanitizeDegrees(source.hue + 60), 24), neutral(source.hue, 6), neutralVariant(source.hue, 8),
      errorP(25, 84);
  ColorScheme s{};
  s.dark = dark;
  // Text on the surfaces is measured against the surface farthest from it.
  double highest = dark ? 24 : 87;
  Accent a = accent(primaryP, dark, highest);
  s.primary = a.role, s.onPrimary = a.onRole, s.primaryContainer = a.container, s.onPrimaryContainer = a.onContainer;
  a = accent(secondaryP, dark, highest);
  s.secondary = a.role, s.onSecondary = a.onRole, s.secondaryContainer = a.container,
  s.onSecondaryContainer = a.onContainer;
  a = accent(tertiaryP, dark, highest);
  s.tertiary = a.role, s.onTertiary = a.onRole, s.tertiaryContainer = a.container,
  s.onTertiaryContainer = a.onContainer;
  a = accent(errorP, dark, highest);
  s.error = a.role, s.onError = a.onRole, s.errorContainer = a.container, s.onErrorContainer = a.onContainer;

  // Surface tones are fixed. From lowest to highest the containers darken from 100 to 90 in a
  // light theme and lighten from 4 to 22 in a dark one. The extremes 24 and 87 also appear in
  // highest above and have to change together with it.
  s.surface = neutral.tone(dark ? 6 : 98);
  s.surfaceDim = neutral.tone(dark ? 6 : 87);
  s.surfaceBright = neutral.tone(dark ? 24 : 98);
  s.surfaceContainerLowest = neutral.tone(dark ? 4 : 100);
  s.surfaceContainerLow = neutral.tone(dark ? 10 : 96);
  s.surfaceContainer = neutral.tone(dark ? 12 : 94);
  s.surfaceContainerHigh = neutral.tone(dark ? 17 : 92);
  s.surfaceContainerHighest = neutral.tone(dark ? 22 : 90);
  s.onSurface = neutral.tone(withContrast(dark ? 90 : 10, highest, 7, false));
  s.onSurfaceVariant = neutralVariant.tone(withContrast(dark ? 80 : 30, highest, 4.5, false));
  s.outline = neutralVariant.tone(withContrast(dark ? 60 : 50, highest, 3, false));
  // Any two tones have a ratio of at least 1, so 30 and 80 pass unchanged.
  s.outlineVariant = neutralVariant.tone(withContrast(dark ? 30 : 80, highest, 1, false));
  s.shadow = neutral.tone(0);
  s.scrim = neutral.tone(0);
  // The inverse roles are measured against this tone, since they are drawn on inverseSurface.
  double inverseTone = dark ? 90 : 20;
  s.inverseSurface = neutral.tone(inverseTone);
  s.inverseOnSurface = neutral.tone(withContrast(dark ? 20 : 95, inverseTone, 7, false));
  s.inversePrimary = primaryP.tone(withContrast(dark ? 40 : 80, inverseTone, 4.5, false));
  s.surfaceTint = primaryP.tone(dark ? 80 : 40);
  return s;
}

}  // namespace tw::ui::theme
