// Geometry and colour values: rectangles, carving, fitting, alignment, wheel steps and colour words.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/kresult.h"
#include "plugin/grafix/core/gfxcolors.h"
#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/core/i_color.h"
#include "plugin/grafix/core/i_grafix.h"
#include "plugin/grafix/tests/grafix_fixture.h"

namespace {
::testing::AssertionResult is_rect(const gfxrect& r, int32_t l, int32_t t, int32_t rt, int32_t b) {
  // Equality covers all four sides at once. On failure the message carries the sides actually
  // found, so a caller needs to append only what tells its own row apart.
  if (r == gfxrect(l, t, rt, b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
                                       << ")";
}
}  // namespace

TEST(GfxRect, ValidityContainsAndTheInPlaceOperations) {
  EXPECT_FALSE(gfxrect().IsValid());
  // Right and bottom are exclusive: from 5 to 6 there is one column, 6 - 5 = 1, and this is the
  // smallest rectangle that still counts as valid.
  gfxrect one(5, 5, 6, 6);
  EXPECT_TRUE(one.IsValid());
  EXPECT_EQ(one.Width(), 1);
  EXPECT_EQ(one.Height(), 1);

  const gfxrect r(10, 20, 30, 40);
  struct probe {
    int32_t x, y;
    bool inside;
  };
  // The probes sit on the edges: (10, 20) and (29, 39) are the first and last points inside, while
  // x = 30 and y = 40 already lie outside.
  for (const probe& p : {probe{10, 20, true}, probe{29, 39, true}, probe{30, 20, false}, probe{10, 40, false},
                         probe{9, 25, false}, probe{15, 19, false}})
    EXPECT_EQ(r.Contains(p.x, p.y), p.inside) << p.x << "," << p.y;

  // The steps below hand this one rectangle on from call to call, so most expected values depend
  // on the step before; reordering them changes the numbers.
  gfxrect a(r);
  EXPECT_TRUE(a.MoveTo(0, 0));
  EXPECT_TRUE(is_rect(a, 0, 0, 20, 20));
  EXPECT_TRUE(a.Offset(gfxpoint(5, -5)));
  EXPECT_TRUE(is_rect(a, 5, -5, 25, 15));
  // The result takes the larger left and top and the smaller right and bottom: max(5, 30) = 30,
  // max(-5, 0) = 0, min(25, 40) = 25, min(15, 10) = 10. Left beyond right marks it empty; the
  // sides are not reset to zero.
  EXPECT_FALSE(a.Intersect(gfxrect(30, 0, 40, 10)));  // disjoint: empty
  EXPECT_TRUE(is_rect(a, 30, 0, 25, 10));
  a.Set(0, 0, 10, 10);
  EXPECT_TRUE(a.Union(gfxrect(20, 5, 30, 30)));
  EXPECT_TRUE(is_rect(a, 0, 0, 30, 30));
  // The size is stored even though the answer is false: the return value tells whether the
  // rectangle is valid afterwards, not whether it was changed.
  EXPECT_FALSE(a.SetSize(0, 5));
  EXPECT_TRUE(is_rect(a, 0, 0, 0, 5));
  EXPECT_TRUE(a.SetSize(3, 4));
  gfxrect copy(&a);
  EXPECT_TRUE(is_rect(copy, 0, 0, 3, 4));
  EXPECT_TRUE(is_rect(gfxrect(nullptr), 0, 0, 0, 0));
}

// The side words here use 0x10 for top, 0x20 for bottom, 0x01 for left and 0x02 for right. The
// strip is taken off the rectangle, which shrinks in place to the rest.
TEST(GfxRect, CarvingCutsFromTheFirstSideFlag) {
  struct row {
    gfxrect rect;
    int32_t thickness, side;
    gfxrect strip, rest;
  };
  // Thickness is capped at the extent: 10 from a width of 8 takes all 8 and leaves 0 to 0. A
  // bottom strip starts at 50 - 10 = 40. An empty strip has its left one past its right, 100 + 1 =
  // 101, and the rectangle then stays as it was.
  const row rows[] = {
      {{0, 0, 100, 4}, 10, 0x10, {0, 0, 100, 4}, {0, 4, 100, 4}},  // thicker than the rectangle
      {{0, 0, 100, 50}, 10, 0x11, {0, 0, 100, 10}, {0, 10, 100, 50}},  // top wins over left
      {{0, 0, 100, 50}, 10, 0x21, {0, 40, 100, 50}, {0, 0, 100, 40}},  // bottom wins over left
      {{0, 0, 100, 50}, 10, 0x03, {0, 0, 10, 50}, {10, 0, 100, 50}},   // left wins over right
      {{0, 0, 100, 50}, 10, 0x02, {90, 0, 100, 50}, {0, 0, 90, 50}},
      {{0, 0, 8, 50}, 10, 0x02, {0, 0, 8, 50}, {0, 0, 0, 50}},
      {{0, 0, 100, 50}, -1, 0x10, {101, 0, 100, 50}, {0, 0, 100, 50}},  // negative: empty strip
      {{0, 0, 100, 50}, 10, 0x04, {101, 0, 100, 50}, {0, 0, 100, 50}},  // no side flag
  };
  for (const row& r : rows) {
    // Carving changes the rectangle it is given, so the row's own is copied first.
    gfxrect rect(r.rect), strip;
    EXPECT_EQ(carve_rect(&strip, &rect, r.thickness, r.side), &strip);
    EXPECT_TRUE(is_rect(strip, r.strip.left, r.strip.top, r.strip.right, r.strip.bottom)) << "side " << r.side;
    EXPECT_TRUE(is_rect(rect, r.rest.left, r.rest.top, r.rest.right, r.rest.bottom)) << "side " << r.side;
  }
}

TEST(GfxRect, FittingNeverEnlargesAndAlignmentWords) {
  struct fit {
    gfxrect rect, container;
    bool valid;
    gfxrect result;
  };
  // The tighter side decides and the other follows in proportion: 200 x 100 in a 100 x 100
  // container becomes 100 wide and 100 * 100 / 200 = 50 high, placed at the container's left and
  // top. 3 x 1000 in a height of 2 gets the width 3 * 2 / 1000 = 0, hence false.
  const fit fits[] = {
      {{0, 0, 200, 100}, {10, 10, 110, 110}, true, {10, 10, 110, 60}},
      {{0, 0, 50, 50}, {10, 10, 110, 110}, true, {10, 10, 60, 60}},      // smaller: kept
      {{0, 0, 100, 400}, {0, 0, 100, 100}, true, {0, 0, 25, 100}},       // too high: narrowed
      {{0, 0, 0, 10}, {0, 0, 100, 100}, false, {0, 0, 0, 10}},           // empty
      {{0, 0, 3, 1000}, {0, 0, 100, 2}, false, {0, 0, 0, 2}},            // shrinks to nothing
      // 32 bits would overflow in height * container width; 64-bit products give the exact fit
      {{0, 0, 2000000000, 2000000000}, {0, 0, 1000000000, 2000000000}, true, {0, 0, 1000000000, 1000000000}},
  };
  for (const fit& f : fits) {
    gfxrect r(f.rect);
    EXPECT_EQ(r.ScaleToFit(f.container), f.valid);
    EXPECT_TRUE(is_rect(r, f.result.left, f.result.top, f.result.right, f.result.bottom)) << f.rect.right;
  }

  const gfxrect box(0, 0, 100, 50);
  struct align {
    int32_t flags;
    bool fit;
    gfxrect rect, result;
  };
  // With neither flag of an axis set, half the size is taken from the container's middle, each
  // half truncated by itself: 100 / 2 - 21 / 2 = 40. Halving the difference instead would give 79
  // / 2 = 39.
  const align aligns[] = {
      {0x22, false, {0, 0, 20, 10}, {80, 40, 100, 50}},  // bottom right
      {0x11, false, {5, 5, 25, 15}, {0, 0, 20, 10}},     // top left
      {0x00, false, {0, 0, 20, 10}, {40, 20, 60, 30}},   // centred
      {0x00, false, {0, 0, 21, 11}, {40, 20, 61, 31}},   // halves truncate
      {0x12, false, {0, 0, 20, 10}, {80, 0, 100, 10}},
      {0x00, true, {0, 0, 400, 100}, {0, 13, 100, 38}},  // fitted to 100 x 25: 50 / 2 - 25 / 2
  };
  for (const align& a : aligns) {
    gfxrect r(a.rect);
    EXPECT_TRUE(r.AlignWithin(box, a.flags, a.fit));
    EXPECT_TRUE(is_rect(r, a.result.left, a.result.top, a.result.right, a.result.bottom)) << a.flags;
  }
  // An empty rectangle is refused even when fitting is asked for.
  gfxrect empty;
  EXPECT_FALSE(empty.AlignWithin(box, 0, true));
  // Centring in a container at the far ends of the range: the sum of its sides is formed in 64 bits.
  gfxrect far(0, 0, 10, 10);
  // The middle is (2 * INT32_MAX - 100) / 2 = INT32_MAX - 50, and half the width of 10 comes off
  // it, which gives INT32_MAX - 55.
  EXPECT_TRUE(far.AlignWithin(gfxrect(INT32_MAX - 100, 0, INT32_MAX, 10), 0, false));
  EXPECT_EQ(far.left, INT32_MAX - 55);
}

// The step is extent * delta / -120 / 8, so a delta of 120 moves by an eighth of the extent
// against its sign: 800 * 120 / -120 / 8 = -100. For an extent of 100 the -12.5 becomes -12, not
// -13.
TEST(GrafixClass, WheelStepTruncatesTowardZero) {
  gtest_grafix::setup();
  a_ref g(A_REF_HERE);
  ASSERT_EQ(g.Construct("grafix", "g", 0, A_REF_HERE), K_OK);
  auto* gx = dynamic_cast<grafix*>(g.member);
  ASSERT_NE(gx, nullptr);
  struct row {
    int32_t extent, delta, step;
  };
  // The first large row comes to -2500000000, below the 32-bit range, and is held at INT32_MIN.
  // The second has a product of 24000000000, also beyond 32 bits, but its result fits and must
  // come out exact.
  for (const row& r : {row{800, 120, -100}, row{800, -240, 200}, row{7, 120, 0}, row{100, 120, -12},
                       row{100, -120, 12}, row{0, 120, 0},
                       // beyond 32-bit products: 2e9 * 1200 / -120 / 8
                       row{2000000000, 1200, INT32_MIN},
                       row{20000000, 1200, -25000000}})
    EXPECT_EQ(gx->WheelStep(r.extent, r.delta), r.step) << r.extent << " " << r.delta;
}

// The builders put alpha in the top byte and red in bits 16 to 23. The integer of the color object
// is laid out differently: red is its lowest byte and blue sits in bits 16 to 23.
TEST(ColourValues, WordBuildersAndTheColorClass) {
  gtest_grafix::setup();
  EXPECT_EQ(black_alpha(0), 0u);
  EXPECT_EQ(red_alpha(0x80), 0x80FF0000u);
  EXPECT_EQ(green_alpha(1), 0x0100FF00u);
  EXPECT_EQ(blue_alpha(255), 0xFF0000FFu);
  EXPECT_EQ(pale_green_alpha(0x10), 0x1080FF80u);

  a_ref c(A_REF_HERE);
  ASSERT_EQ(c.Construct("color", "c", 0, A_REF_HERE), K_OK);
  auto* col = dynamic_cast<color*>(c.member);
  ASSERT_NE(col, nullptr);
  EXPECT_EQ(col->GetInt(), 0);
  EXPECT_TRUE(col->IsType("gfxint"));
  col->SetARGB(make_argb(0x11, 0x22, 0x33, 0x80));
  // Alpha 0x80 sets the top bit, so the signed integer is negative; the unsigned form can be
  // compared with the literals below.
  const uint32_t v = static_cast<uint32_t>(col->GetInt());
  EXPECT_EQ(v & 0xFF, 0x11u);
  EXPECT_EQ(v >> 16 & 0xFF, 0x33u);
  EXPECT_EQ(v, 0x80332211u);
  uint8_t bgra[4] = {};
  col->GetBGRA(bgra);
  EXPECT_EQ(bgra[0], 0x33);
  EXPECT_EQ(bgra[1], 0x22);
  EXPECT_EQ(bgra[2], 0x11);
  EXPECT_EQ(bgra[3], 0x80);
}

TEST(GrafixClass, PointAndRectCarryTheirDataInMembersAndRunGreets) {
  gtest_grafix::setup();
  a_ref p(A_REF_HERE), r(A_REF_HERE);
  ASSERT_EQ(p.Construct("point", "p", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(r.Construct("rect", "r", 0, A_REF_HERE), K_OK);
  EXPECT_EQ(p.member->SetMemberInt("X", 3), K_OK);
  EXPECT_EQ(p.member->SetMemberInt("Y", -4), K_OK);
  EXPECT_EQ(p.member->GetMemberInt("X", 0), 3);
  EXPECT_EQ(p.member->GetMemberInt("Y", 0), -4);
  for (const char* m : {"Left", "Top", "Right", "Bottom"}) EXPECT_NE(r.member->GetMember(m), nullptr) << m;
  // A rect keeps its four sides as members of its own and has no X, unlike a point.
  EXPECT_EQ(r.member->GetMember("X"), nullptr);
  EXPECT_TRUE(p.member->IsType("gfxobject"));

  a_ref g(A_REF_HERE);
  ASSERT_EQ(g.Construct("grafix", "g", 0, A_REF_HERE), K_OK);
  a_classmember run;
  // The method is chosen by name: a bare a_classmember carrying nothing but "Run" is enough for
  // the call.
  run.SetName("Run");
  ::testing::internal::CaptureStdout();
  // The call must fall between starting the capture and fetching the text. Run hands back the very
  // object passed as the last argument.
  object* out = g.member->CallMethod(nullptr, &run, nullptr, p.member);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "hello world!\n\n");
  EXPECT_EQ(out, p.member);
}
