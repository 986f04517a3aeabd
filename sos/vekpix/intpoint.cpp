// intpoint: an integer point or size with truncating scaling and GrowToCover.
#include "sos/vekpix/intpoint.h"

#include <cmath>
#include <cstdint>

// Holds a pair of 32-bit coordinates that is changed in place. Scaling and distance are computed
// in double and come back through this conversion, which cuts toward zero, turns NaN into 0 and
// pins values beyond the range to its ends, where a plain cast would be undefined. Adding and
// subtracting are plain integer arithmetic without that clamp.
int32_t trunc_to_int32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void intpoint::AssignPlain(const int32_t c[2]) {
  x = c[0];
  y = c[1];
}

bool intpoint::Equals(const intpoint* other) const { return x == other->x && y == other->y; }

bool intpoint::EqualsPlain(const int32_t c[2]) const { return x == c[0] && y == c[1]; }

void intpoint::AddPlain(const int32_t c[2]) {
  x += c[0];
  y += c[1];
}

void intpoint::Add(const intpoint* other) {
  x += other->x;
  y += other->y;
}

void intpoint::SubtractPlain(const int32_t c[2]) {
  x -= c[0];
  y -= c[1];
}

void intpoint::Subtract(const intpoint* other) {
  x -= other->x;
  y -= other->y;
}

void intpoint::MultiplyBy(double f) { Scale(f); }

void intpoint::Scale(double f) {
  x = trunc_to_int32(x * f);
  y = trunc_to_int32(y * f);
}

int intpoint::DistanceTo(const intpoint& other) const {
  // Widened before subtracting, so far-apart points cannot overflow; an offset of (1, 1) gives
  // 1.41 and returns 1.
  double dx = static_cast<double>(other.x) - x;
  double dy = static_cast<double>(other.y) - y;
  return trunc_to_int32(std::sqrt(dx * dx + dy * dy));
}

void intpoint::GrowToCover(int w, int h) {
  // A zero or negative size cannot be grown in proportion (the factors would divide by zero).
  if (x <= 0 || y <= 0 || w <= 0 || h <= 0) return;
  if (x >= w && y >= h) return;
  if (x > w) {
    // Here y is below h, so the height sets the factor: 200 × 50 covering 100 × 100 scales by 4 to
    // 800 × 200.
    Scale(2.0 * h / y);
  } else if (y > h) {
    Scale(2.0 * w / x);
  } else {
    // The second factor uses the width from before the first scaling: 10 × 10 covering 20 × 30
    // scales by 6 to 60 × 60, then by 40/10 to 240 × 240.
    int32_t x0 = x;
    Scale(2.0 * h / y);
    Scale(2.0 * w / x0);
  }
}
