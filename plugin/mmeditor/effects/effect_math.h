// Number conversions of the effects: every computed double becomes an integer only through these, so
// that a huge or undefined value (a key set by hand, a division by a zero length) gives a defined pixel
// and never an undefined conversion.
#pragma once
#include <cmath>
#include <cstdint>
#include <numbers>

// v clamped to lo..hi in double, then truncated toward zero; NaN counts as 0 (then clamped).
constexpr int32_t clamp_to_int(double v, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) {
  if (v != v) v = 0;  // NaN
  if (v <= lo) return lo;
  if (v >= hi) return hi;
  return static_cast<int32_t>(v);
}

// v within lo..hi in double; NaN counts as 0 (then limited).
constexpr double clamp_real(double v, double lo, double hi) {
  if (v != v) v = 0;
  return v < lo ? lo : v > hi ? hi : v;
}

// A 0..1 variable as a channel value: trunc(v × 255) within 0..255.
constexpr uint32_t channel_of(double v) { return static_cast<uint32_t>(clamp_to_int(v * 255, 0, 255)); }

// A 64-bit product and quotient for coordinate mappings (a × b / c, truncated), saturated to int32;
// 0 for c = 0.
constexpr int32_t mul_div(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  const __int128 q = static_cast<__int128>(a) * b / c;
  return q > INT32_MAX ? INT32_MAX : q < INT32_MIN ? INT32_MIN : static_cast<int32_t>(q);
}

// The angle of the rotation variables: qx7_RotationAngle degrees plus qx7_FullRotations turns, in radians.
constexpr double rotation_angle(double degrees, double turns) {
  return degrees * std::numbers::pi / 180 + turns * (2 * std::numbers::pi);
}
