// Colour-space conversions: luma, chroma and the packed ayuv word.
//
// The defining formulas are in doubles. The conversions below compute the same results in integers:
// each formula is an exact rational with denominator 1000 (forward) or 1000000 (backward), so the
// truncated quotient of the integer numerator equals the truncated double result whenever the true
// value is not a whole number (the double's error, about 1e-13, is far smaller than the distance of
// at least 1/1000000 to the next whole number). When the true value is whole, the double may land
// just below it, so those rare cases are evaluated by the double formula itself. A test checks all
// 2^24 inputs of both directions against the formulas.
#include "sos/vekpix/colourspace.h"

#include <cmath>
#include <cstdint>

namespace {

inline int clamp_byte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Truncation toward zero, then the limits 0..255 (saturating, so any double is safe).
inline int clamp_trunc(double v) {
  if (v <= 0) return 0;
  if (v >= 255) return 255;
  return static_cast<int>(v);
}

// The defining double formulas, written in the order of their definition.
inline int luma_formula(int r, int g, int b) { return clamp_trunc(0.257 * r + 0.504 * g + 0.098 * b + 16); }
inline int chroma_u_formula(int r, int g, int b) { return clamp_trunc(0.439 * b - 0.291 * g - 0.148 * r + 128); }
inline int chroma_v_formula(int r, int g, int b) { return clamp_trunc(0.439 * r - 0.368 * g - 0.071 * b + 128); }

// For channel values 0..255 the three numerators are always positive (at least 16000 or 16055), so
// the quotient is the truncation and no clamp is needed below 255 (at most 235 or 239).
inline int luma_fast(int r, int g, int b) {
  const int n = 257 * r + 504 * g + 98 * b + 16000;
  const int q = n / 1000;
  return (q * 1000 == n) ? luma_formula(r, g, b) : q;
}

inline int chroma_u_fast(int r, int g, int b) {
  const int n = 439 * b - 291 * g - 148 * r + 128000;
  const int q = n / 1000;
  return (q * 1000 == n) ? chroma_u_formula(r, g, b) : q;
}

inline int chroma_v_fast(int r, int g, int b) {
  const int n = 439 * r - 368 * g - 71 * b + 128000;
  const int q = n / 1000;
  return (q * 1000 == n) ? chroma_v_formula(r, g, b) : q;
}

inline bool is_byte(int v) { return (v & ~0xFF) == 0; }

// du = u - 128 and dv = v - 128, as doubles so that no int arithmetic can overflow.
inline int red_formula(double y, double /*du*/, double dv) { return clamp_trunc(y + 1.370705 * dv); }
inline int green_formula(double y, double du, double dv) { return clamp_trunc(y - 0.698001 * dv - 0.337633 * du); }
inline int blue_formula(double y, double du, double /*dv*/) { return clamp_trunc(y + 1.732446 * du); }

// Numerator n over 1000000, or -1 when the true value is whole (the caller then uses the formula).
// Negative values truncate to 0 or below and clamp to 0.
inline int backward_quotient(int n) {
  if (n < 0) return 0;
  const int q = n / 1000000;
  if (q * 1000000 == n) return -1;
  return q > 255 ? 255 : q;
}

}  // namespace

int luma_of(argb c) {
  return luma_fast(static_cast<int>(argb_red(c)), static_cast<int>(argb_green(c)), static_cast<int>(argb_blue(c)));
}

int chroma_u_of(argb c) {
  return chroma_u_fast(static_cast<int>(argb_red(c)), static_cast<int>(argb_green(c)),
                       static_cast<int>(argb_blue(c)));
}

int chroma_v_of(argb c) {
  return chroma_v_fast(static_cast<int>(argb_red(c)), static_cast<int>(argb_green(c)),
                       static_cast<int>(argb_blue(c)));
}

int chroma_of(argb c) {
  const double r = argb_red(c);
  const double g = argb_green(c);
  const double b = argb_blue(c);
  const double u = 0.439 * b - 0.291 * g - 0.148 * r;
  const double v = 0.439 * r - 0.368 * g - 0.071 * b;
  return clamp_trunc(2 * std::sqrt(u * u + v * v));
}

ayuv rgb_to_ayuv(int r, int g, int b, int a) {
  int y;
  int u;
  int v;
  if (is_byte(r) && is_byte(g) && is_byte(b)) {
    y = luma_fast(r, g, b);
    u = chroma_u_fast(r, g, b);
    v = chroma_v_fast(r, g, b);
  } else {
    y = luma_formula(r, g, b);
    u = chroma_u_formula(r, g, b);
    v = chroma_v_formula(r, g, b);
  }
  return static_cast<ayuv>(clamp_byte(a)) << 24 | static_cast<ayuv>(y) << 16 | static_cast<ayuv>(v) << 8 |
         static_cast<ayuv>(u);
}

argb ayuv_to_rgb(int y, int u, int v, int a) {
  int r;
  int g;
  int b;
  if (is_byte(y) && is_byte(u) && is_byte(v)) {
    const int du = u - 128;
    const int dv = v - 128;
    // |numerators| stay below 5e8: int is enough.
    r = backward_quotient(y * 1000000 + 1370705 * dv);
    if (r < 0) r = red_formula(y, du, dv);
    g = backward_quotient(y * 1000000 - 698001 * dv - 337633 * du);
    if (g < 0) g = green_formula(y, du, dv);
    b = backward_quotient(y * 1000000 + 1732446 * du);
    if (b < 0) b = blue_formula(y, du, dv);
  } else {
    const double du = static_cast<double>(u) - 128;
    const double dv = static_cast<double>(v) - 128;
    r = red_formula(y, du, dv);
    g = green_formula(y, du, dv);
    b = blue_formula(y, du, dv);
  }
  return static_cast<argb>(clamp_byte(a)) << 24 | static_cast<argb>(r) << 16 | static_cast<argb>(g) << 8 |
         static_cast<argb>(b);
}

ayuv argb_to_ayuv(argb c) {
  return rgb_to_ayuv(static_cast<int>(argb_red(c)), static_cast<int>(argb_green(c)), static_cast<int>(argb_blue(c)),
                     static_cast<int>(argb_alpha(c)));
}

argb ayuv_to_argb(ayuv w) {
  return ayuv_to_rgb(static_cast<int>((w >> 16) & 0xFF), static_cast<int>(w & 0xFF), static_cast<int>((w >> 8) & 0xFF),
                     static_cast<int>(w >> 24));
}
