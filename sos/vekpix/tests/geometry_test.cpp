// Tests of intrect, intpoint, realpoint and the point/segment functions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>

#include "sos/vekpix/geometry.h"
#include "sos/vekpix/intpoint.h"
#include "sos/vekpix/intrect.h"
#include "sos/vekpix/realpoint.h"

namespace {

// Checks the integer rectangle and point types, the three-coordinate point and the free geometry
// functions against results worked out by hand. This helper compares the four edges one by one, so
// a failure shows which edge is off. Most tests change one object through several calls, so an
// expectation depends on the calls above it and their order matters. The tables hold input and
// expected result side by side, with rounding and degenerate sizes among their rows.
void expect_rect(const intrect& r, int x1, int y1, int x2, int y2) {
  EXPECT_EQ(r.x1, x1);
  EXPECT_EQ(r.y1, y1);
  EXPECT_EQ(r.x2, x2);
  EXPECT_EQ(r.y2, y2);
}

TEST(IntRect, IntersectCentreAndScale) {
  intrect a(0, 0, 10, 10);
  const intrect b(20, 20, 30, 30);
  // Takes the larger of the near edges and the smaller of the far ones. Disjoint inputs therefore
  // leave an inverted rectangle, x1 20 and x2 10, which counts as empty and is not reset to zeros.
  a.Intersect(&b);
  expect_rect(a, 20, 20, 10, 10);
  EXPECT_FALSE(a.IsNotEmpty());

  EXPECT_EQ(intrect(-3, 0, 0, 0).GetCentreX(), -1);  // truncates toward zero
  intpoint c;
  EXPECT_EQ(intrect(2, 4, 6, 10).GetCentre(&c), &c);
  EXPECT_EQ(c.x, 4);
  EXPECT_EQ(c.y, 7);

  intrect s(0, 0, 10, 10);
  // Scaling keeps the centre: centre 5 and width 10 become 5 - 10 = -5 and 5 + 10 = 15.
  s.ScaleWidth(2);
  expect_rect(s, -5, 0, 15, 10);
  s.ScaleHeightBy(1, 2);
  expect_rect(s, -5, 2, 15, 7);  // c 5, w 10: trunc(2.5) = 2, trunc(7.5) = 7
  s.ScaleBy(3, 0);               // den 0: nothing
  expect_rect(s, -5, 2, 15, 7);
  intrect t(-10, -10, 10, 10);
  // The edges would be -2.5 and 2.5. Both truncate toward zero, so the width becomes 4, not 5.
  t.Scale(0.25);
  expect_rect(t, -2, -2, 2, 2);
}

TEST(IntRect, PlainFormsAndRecordConstructor) {
  struct legacy_rect {
    int32_t left, top, right, bottom;
  } rec{1, 2, 3, 4};
  const intrect r(rec);
  const int32_t c[4] = {1, 2, 3, 4};
  EXPECT_TRUE(r.EqualsPlain(c));
  intrect q;
  expect_rect(q, 0, 0, 0, 0);
  q.AssignPlain(c);
  EXPECT_TRUE(q.Equals(&r));
  q.MoveTo(10, 20);
  expect_rect(q, 10, 20, 12, 22);
  EXPECT_EQ(q.GetWidth(), 2);
  EXPECT_EQ(q.GetHeight(), 2);
}

TEST(IntRect, FitInto) {
  // bounds holds x1, y1, x2, y2. In the first row the width shrinks to 100 and the height follows:
  // 200 × 100 / 400 = 50. A false result may still leave a changed rectangle, as the row with -5
  // shows.
  struct fit_case {
    intrect r;
    int32_t bounds[4];
    bool result;
    int x1, y1, x2, y2;
  } cases[] = {
      {intrect(0, 0, 400, 200), {0, 0, 100, 100}, true, 0, 0, 100, 50},
      {intrect(0, 0, 50, 200), {10, 20, 110, 120}, true, 10, 20, 35, 120},   // too high only
      {intrect(0, 0, 50, 30), {7, 8, 100, 100}, true, 7, 8, 57, 38},          // fits: moved only
      {intrect(0, 0, 400, 300), {0, 0, 100, 50}, true, 0, 0, 66, 50},          // wider, then still higher
      {intrect(0, 0, 0, 10), {0, 0, 100, 100}, false, 0, 0, 0, 10},            // empty: untouched
      {intrect(0, 0, 400, 1), {0, 0, 100, -5}, false, 0, 0, 100, 0},           // would divide by zero
      {intrect(0, 0, 400, 200), {0, 0, 0, 0}, false, 0, 0, 0, 0},
  };
  for (auto& c : cases) {
    // Must come before FitInto, which overwrites x2; the trace then shows the original width.
    SCOPED_TRACE(c.r.x2);
    EXPECT_EQ(c.r.FitInto(c.bounds), c.result);
    expect_rect(c.r, c.x1, c.y1, c.x2, c.y2);
  }
  // Products beyond 32 bits.
  intrect big(0, 0, 200000, 100000);
  const int32_t b[4] = {0, 0, 60000, 60000};
  // 100000 × 60000 is 6,000,000,000, too large even for an unsigned 32-bit product.
  EXPECT_TRUE(big.FitInto(b));
  expect_rect(big, 0, 0, 60000, 30000);
}

TEST(IntRect, Fractions) {
  const intrect r(10, 20, 110, 70);
  EXPECT_EQ(r.XAtFraction(1, 4), 35);
  // The full fraction would give 110, but x2 is exclusive, so the result stops at the last column,
  // 109.
  EXPECT_EQ(r.XAtFraction(4, 4), 109);
  EXPECT_EQ(r.XAtFraction(1, 0), 109);
  EXPECT_EQ(r.YAtFraction(1, 2), 45);
  EXPECT_EQ(r.YAtFraction(-1, -1), 69);
}

TEST(IntPoint, ArithmeticAndDistance) {
  intpoint p(3, 4);
  const int32_t d[2] = {1, 1};
  p.AddPlain(d);
  const intpoint o(1, 1);
  p.Subtract(&o);
  const int32_t e[2] = {3, 4};
  EXPECT_TRUE(p.EqualsPlain(e));
  EXPECT_EQ(intpoint().DistanceTo(p), 5);
  p.MultiplyBy(-1.5);
  EXPECT_EQ(p.x, -4);  // trunc(-4.5)
  EXPECT_EQ(p.y, -6);
  intpoint big(INT32_MAX, 1);
  big.Scale(4);  // saturates instead of overflowing
  EXPECT_EQ(big.x, INT32_MAX);
}

TEST(IntPoint, GrowToCover) {
  struct grow_case {
    int x, y, w, h, ex, ey;
  } cases[] = {
      {100, 50, 80, 40, 100, 50},   // covers already
      {100, 50, 80, 60, 240, 120},  // x > w: scale 2 × 60 / 50
      {40, 100, 60, 80, 120, 300},  // y > h: scale 2 × 60 / 40
      {10, 20, 40, 30, 240, 480},   // both smaller: × (2 × 30 / 20), then × (2 × 40 / 10)
      {0, 10, 100, 100, 0, 10},     // zero or negative sizes are left alone
      {10, 10, 0, 100, 10, 10},
      {10, -5, 100, 100, 10, -5},
  };
  for (const auto& c : cases) {
    intpoint p(c.x, c.y);
    // In the row with both sides smaller, the factors are 3 and 8. The second divides by the
    // starting x of 10, not the grown 30, so x goes 10, 30, 240.
    p.GrowToCover(c.w, c.h);
    EXPECT_EQ(p.x, c.ex) << c.x << "x" << c.y << " over " << c.w << "x" << c.h;
    EXPECT_EQ(p.y, c.ey) << c.x << "x" << c.y << " over " << c.w << "x" << c.h;
  }
  intpoint q(4, 3);
  q.GrowToCoverPoint(intpoint(8, 6));
  EXPECT_GE(q.x, 8);
  EXPECT_GE(q.y, 6);
}

TEST(RealPoint, EqualsIgnoresZAndScales) {
  const realpoint a(1, 2, 3);
  const realpoint b(1, 2, 4);
  EXPECT_TRUE(a.Equals(&b));
  realpoint c(a);
  c.Negate();
  c.Add(&b);
  // Equals skips z, so z is checked directly: -3 + 4 = 1.
  EXPECT_EQ(c.z, 1);
  realpoint out;
  EXPECT_EQ(a.GetScaledInto(&out, 2), &out);
  EXPECT_EQ(out.x, 2);
  EXPECT_EQ(out.z, 6);
  out.MultiplyBy(0.5);
  EXPECT_TRUE(out.Equals(&a));
}

TEST(Geometry, RotatePoint) {
  struct rot_case {
    double x, y, angle, ex, ey;
  } cases[] = {
      {1, 0, std::numbers::pi / 2, 0, 1},
      {0, 0, 1.234, 0, 0},
      {0, 2, std::numbers::pi / 2, -2, 0},
      {-1, 0, std::numbers::pi, 1, 0},
      {1, 1, -std::numbers::pi / 4, std::sqrt(2.0), 0},
      {-1, -1, std::numbers::pi, 1, 1},
      {3, -4, 0, 3, -4},
  };
  for (const auto& c : cases) {
    // rotate_point works in place, so it gets copies and the table stays intact.
    double x = c.x, y = c.y;
    rotate_point(&x, &y, c.angle);
    EXPECT_NEAR(x, c.ex, 1e-9) << c.x << "," << c.y;
    EXPECT_NEAR(y, c.ey, 1e-9) << c.x << "," << c.y;
  }
}

TEST(Geometry, ProjectionAndDistance) {
  double fx = -1, fy = -1;
  EXPECT_TRUE(project_point_on_segment(5, 5, 0, 0, 10, 0, &fx, &fy));
  EXPECT_EQ(fx, 5);
  EXPECT_EQ(fy, 0);
  // The foot (12, 0) lies past the end, so the result is false, yet fx is still written.
  EXPECT_FALSE(project_point_on_segment(12, 3, 0, 0, 10, 0, &fx, &fy));
  EXPECT_EQ(fx, 12);
  EXPECT_TRUE(project_point_on_segment(3, 3, 3, 3, 3, 3, &fx, &fy));    // length 0, the point itself
  EXPECT_FALSE(project_point_on_segment(3, 4, 3, 3, 3, 3, &fx, &fy));
  EXPECT_TRUE(project_point_on_segment(0, 10, 0, 0, 10, 10, &fx, &fy));  // diagonal: foot (5, 5)
  EXPECT_NEAR(fx, 5, 1e-12);
  EXPECT_NEAR(fy, 5, 1e-12);
  // The foot is (-4, -4), before the start of the segment.
  EXPECT_FALSE(project_point_on_segment(-5, -3, 0, 0, 10, 10, &fx, &fy));

  EXPECT_EQ(point_segment_distance(5, 5, 0, 0, 10, 0), 5);
  EXPECT_EQ(point_segment_distance(12, 0, 0, 0, 10, 0), 2);
  // The distance runs to the end (0, 0): the root of 9 + 16.
  EXPECT_EQ(point_segment_distance(-3, -4, 0, 0, 10, 0), 5);         // nearer end
  EXPECT_EQ(point_segment_distance_sq(0, 7, 0, 0, 0, 5), 4);        // vertical, beyond the end
  EXPECT_NEAR(point_segment_distance(0, 10, 0, 0, 10, 10), std::sqrt(50.0), 1e-12);
}

}  // namespace
