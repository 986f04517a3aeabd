// intrect: integer rectangle operations (scaling about the centre, intersection, fitting).
#include "sos/vekpix/intrect.h"

#include <algorithm>
#include <cstdint>

// Does the arithmetic of a rectangle whose right and bottom edges lie just outside it, changing
// the corners in place. Scaling sends one axis at a time through scale_span, and the num/den
// variants first turn their fraction into a factor. FitInto moves the rectangle with MoveTo, then
// shrinks it in up to two steps. No operation here puts swapped corners back in order, so
// IsNotEmpty has to tell whether a result still has area.
int intrect::GetX1() const { return x1; }
int intrect::GetY1() const { return y1; }
int intrect::GetX2() const { return x2; }
int intrect::GetY2() const { return y2; }
int intrect::GetWidth() const { return x2 - x1; }
int intrect::GetHeight() const { return y2 - y1; }

namespace {

// The span lo..hi scaled by f about its middle, each end truncated toward zero.
void scale_span(int32_t& lo, int32_t& hi, double f) {
  // The sum is taken in double, so large coordinates cannot overflow. Scaling 0..5 by 0.5 gives
  // the middle 2.5 and the ends 1.25 and 3.75, stored as 1 and 3.
  double c = (static_cast<double>(lo) + hi) * 0.5;
  double w = static_cast<double>(hi) - lo;
  lo = trunc_to_int32(c - w * 0.5 * f);
  hi = trunc_to_int32(w * 0.5 * f + c);
}

}  // namespace

void intrect::ScaleWidth(double f) { scale_span(x1, x2, f); }

void intrect::ScaleWidthBy(int num, int den) {
  // A zero denominator leaves the rectangle as it was.
  if (den == 0) return;
  ScaleWidth(static_cast<double>(num) / den);
}

void intrect::ScaleHeight(double f) { scale_span(y1, y2, f); }

void intrect::ScaleHeightBy(int num, int den) {
  if (den == 0) return;
  ScaleHeight(static_cast<double>(num) / den);
}

void intrect::Scale(double f) {
  scale_span(x1, x2, f);
  scale_span(y1, y2, f);
}

void intrect::ScaleBy(int num, int den) {
  if (den == 0) return;
  Scale(static_cast<double>(num) / den);
}

// The sum needs 64 bits; halving truncates toward zero, so -3..0 has its centre at -1.
int intrect::GetCentreX() const { return static_cast<int32_t>((static_cast<int64_t>(x1) + x2) / 2); }
int intrect::GetCentreY() const { return static_cast<int32_t>((static_cast<int64_t>(y1) + y2) / 2); }

intpoint* intrect::GetCentre(intpoint* out) const {
  if (!out) return out;
  out->x = GetCentreX();
  out->y = GetCentreY();
  return out;
}

void intrect::Assign(const intrect* other) {
  x1 = other->x1;
  y1 = other->y1;
  x2 = other->x2;
  y2 = other->y2;
}

void intrect::AssignPlain(const int32_t c[4]) {
  x1 = c[0];
  y1 = c[1];
  x2 = c[2];
  y2 = c[3];
}

bool intrect::Equals(const intrect* other) const {
  return x1 == other->x1 && y1 == other->y1 && x2 == other->x2 && y2 == other->y2;
}

bool intrect::EqualsPlain(const int32_t c[4]) const {
  return x1 == c[0] && y1 == c[1] && x2 == c[2] && y2 == c[3];
}

// Rectangles that do not meet end with crossed edges: 0..10 with 20..30 gives x1 = 20 and x2 = 10,
// which IsNotEmpty rejects.
void intrect::Intersect(const intrect* other) {
  x1 = std::max(x1, other->x1);
  y1 = std::max(y1, other->y1);
  x2 = std::min(x2, other->x2);
  y2 = std::min(y2, other->y2);
}

void intrect::MoveTo(int x, int y) {
  // The size must be taken before the corner is overwritten.
  int32_t w = x2 - x1;
  int32_t h = y2 - y1;
  x1 = x;
  y1 = y;
  x2 = x + w;
  y2 = y + h;
}

bool intrect::FitInto(const int32_t bounds[4]) {
  if (!IsNotEmpty()) return false;
  const int64_t bw = static_cast<int64_t>(bounds[2]) - bounds[0];
  const int64_t bh = static_cast<int64_t>(bounds[3]) - bounds[1];
  MoveTo(bounds[0], bounds[1]);
  // Products in 64 bits: width × bounds height overflows int32 for large rectangles.
  int64_t w = static_cast<int64_t>(x2) - x1;
  int64_t h = static_cast<int64_t>(y2) - y1;
  if (bw < w) {
    // Width first: 200 × 400 into 100 × 100 becomes 100 × 200 here, and the height step below then
    // makes it 50 × 100.
    y2 = static_cast<int32_t>(h * bw / w + y1);
    x2 = bounds[2];
    w = static_cast<int64_t>(x2) - x1;
    h = static_cast<int64_t>(y2) - y1;
  }
  // Empty bounds can shrink the height to zero above: the rectangle is then empty already and the
  // proportional step would divide by zero.
  if (h > 0 && bh < h) {
    x2 = static_cast<int32_t>(w * bh / h + x1);
    y2 = bounds[3];
  }
  // Rounding can also empty a thin rectangle: 100 × 1 into 50 × 50 gets the height 1 * 50 / 100 =
  // 0.
  return IsNotEmpty();
}

// Fractions of one or more, and denominators below 1, give the last column inside. For 10..20, 1/4
// gives 12 and 4/4 gives 19.
int intrect::XAtFraction(int num, int den) const {
  if (num >= den || den < 1) return x2 - 1;
  return static_cast<int32_t>(x1 + static_cast<int64_t>(num) * (static_cast<int64_t>(x2) - x1) / den);
}

int intrect::YAtFraction(int num, int den) const {
  if (num >= den || den < 1) return y2 - 1;
  return static_cast<int32_t>(y1 + static_cast<int64_t>(num) * (static_cast<int64_t>(y2) - y1) / den);
}
