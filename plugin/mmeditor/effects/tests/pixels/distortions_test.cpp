// The geometric distortions and perspective removal, on pictures whose colours tell their own
// coordinates: where each output pixel was read, the region left alone, the edges, the sub-samples, and
// values that would divide by nothing.
#include <cmath>
#include <limits>
#include <numbers>

#include "plugin/mmeditor/effects/bmfilter/i_viff_distort.h"
#include "plugin/mmeditor/effects/tests/coord_fixture.h"

namespace {

using fxtest::bytes_of;
using warptest::plain_coord;
using warptest::read_at;
using warptest::where;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One distortion on a 96 × 64 coordinate picture at quality 0 (one sample a pixel, at its middle).
struct read_case {
  const char* label;
  const char* effect;
  std::initializer_list<std::pair<const char*, double>> values;
  int x, y;        // the output pixel
  where expected;  // where it was read
};

#define CIRCLE(cx, cy, r) {"VECircCentreX", cx}, {"VECircCentreY", cy}, {"VECircRadius", r}
#define LINE(x0, y0, x1, y1) {"VEPoint0X", x0}, {"VEPoint0Y", y0}, {"VEPoint1X", x1}, {"VEPoint1Y", y1}

TEST(Distortions, EachOutputPixelReadsWhereTheMappingSays) {
  const read_case cases[] = {
      // The magnifying glass: factor 2, radius 100: 50 right of the centre shows 25 right of it; the rim
      // is a hard edge.
      {"magnifier", "viff_dist_circ1", {CIRCLE(100, 60, 100), {"VEEnlargeFactor", 2}}, 150, 60, {125, 60}},
      {"magnifier above", "viff_dist_circ1", {CIRCLE(100, 60, 100), {"VEEnlargeFactor", 2}}, 100, 20, {100, 40}},
      {"magnifier outside", "viff_dist_circ1", {CIRCLE(100, 60, 100), {"VEEnlargeFactor", 2}}, 201, 60, {201, 60}},
      // The bulge magnifies its centre q(45°) = 1.273 and q(80°) = 4.062 times; the pinch shrinks it.
      {"bulge 45", "viff_dist_mouth1", {CIRCLE(48, 32, 32000), {"VETangentRange", 45}}, 58, 32, {56, 32}},
      {"bulge 80", "viff_dist_mouth1", {CIRCLE(48, 32, 32000), {"VETangentRange", 80}}, 58, 32, {50, 32}},
      {"pinch 45", "viff_dist_mouth2", {CIRCLE(48, 32, 32000), {"VETangentRange", 45}}, 58, 32, {61, 32}},
      {"pinch 80", "viff_dist_mouth2", {CIRCLE(48, 32, 32000), {"VETangentRange", 80}}, 58, 32, {90, 34}},
      // One lobe at angle 0 bulges to the right of the centre; straight to the left nothing moves.
      {"lobe right", "viff_dist_circ2", {CIRCLE(48, 32, 2000), {"VETangentRange", 45}}, 58, 32, {56, 32}},
      {"lobe left", "viff_dist_circ2", {CIRCLE(48, 32, 2000), {"VETangentRange", 45}}, 37, 32, {37, 32}},
      // Turned by 180 degrees the lobe points left.
      {"lobe turned", "viff_dist_circ2", {CIRCLE(48, 32, 2000), {"VETangentRange", 45}, {"circ2_angle", 180}},
       37, 32, {39, 32}},
      // Along the segment (20, 32) to (76, 32), reach 20: across the middle, beyond either end.
      {"line across", "viff_dist_mouth3", {LINE(20, 32, 76, 32), {"VECircRadius", 20}, {"VETangentRange", 45}},
       48, 36, {48, 35}},
      {"line above", "viff_dist_mouth3", {LINE(20, 32, 76, 32), {"VECircRadius", 20}, {"VETangentRange", 45}},
       48, 27, {48, 28}},
      {"line before P0", "viff_dist_mouth3", {LINE(20, 32, 76, 32), {"VECircRadius", 20}, {"VETangentRange", 45}},
       12, 32, {13, 32}},
      {"line past P1", "viff_dist_mouth3", {LINE(20, 32, 76, 32), {"VECircRadius", 20}, {"VETangentRange", 45}},
       84, 33, {83, 33}},
      {"line out of reach", "viff_dist_mouth3",
       {LINE(20, 32, 76, 32), {"VECircRadius", 20}, {"VETangentRange", 45}}, 48, 52, {48, 52}},
      {"pinched line", "viff_dist_mouth4", {LINE(20, 32, 76, 32), {"VECircRadius", 20}, {"VETangentRange", 45}},
       48, 36, {48, 37}},
      // A reach larger than the line is the line's length: 30 from a 10-pixel line is out of reach.
      {"reach is the length", "viff_dist_mouth3",
       {LINE(40, 32, 50, 32), {"VECircRadius", 200}, {"VETangentRange", 80}}, 45, 19, {45, 19}},
      {"within the length", "viff_dist_mouth3",
       {LINE(40, 32, 50, 32), {"VECircRadius", 200}, {"VETangentRange", 80}}, 45, 27, {45, 28}},
      // quad1 with P1 on the left edge: the shift is the whole dx at the left edge, none at the right.
      {"quad left edge", "viff_dist_quad1", {LINE(16, 32, 0, 32), {"VEEnlargeFactor", 1}}, 0, 10, {16, 10}},
      {"quad middle", "viff_dist_quad1", {LINE(16, 32, 0, 32), {"VEEnlargeFactor", 1}}, 48, 10, {56, 10}},
      {"quad right edge", "viff_dist_quad1", {LINE(16, 32, 0, 32), {"VEEnlargeFactor", 1}}, 95, 10, {95, 10}},
      // P1 shows P0 through quad1 as well.
      {"quad P1", "viff_dist_quad1", {LINE(20, 10, 60, 40), {"VEEnlargeFactor", 2}}, 60, 40, {20, 10}},
      // Sources beyond the frame read the nearest edge pixel, never the other side.
      {"edge right", "viff_dist_mouth2", {CIRCLE(80, 32, 32000), {"VETangentRange", 80}}, 90, 32, {95, 34}},
      {"edge left", "viff_dist_mouth2", {CIRCLE(10, 32, 32000), {"VETangentRange", 80}}, 0, 32, {0, 34}},
      {"edge quad", "viff_dist_quad1", {LINE(96, 64, 90, 60), {"VEEnlargeFactor", 1}}, 93, 62, {95, 63}},
  };
  for (const read_case& c : cases) {
    const int w = std::string(c.label).rfind("magnifier", 0) == 0 ? 256 : 96;
    plain_coord cp(w, w == 256 ? 120 : 64, c.effect, c.values);
    pixelimage* out = cp.render();
    ASSERT_NE(out, nullptr) << c.label;
    EXPECT_EQ(read_at(out, c.x, c.y), c.expected) << c.label;
  }
}

TEST(Distortions, Place1MovesP0ToP1AndLeavesTheOutsideOfItsEllipse) {
  // Factor 2 (E = 4), P0 = (100, 100), P1 = (140, 100): distance sums of 160 and more are unchanged.
  plain_coord cp(256, 200, "viff_dist_place1", {LINE(100, 100, 140, 100), {"VEEnlargeFactor", 2}});
  pixelimage* out = cp.render();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(read_at(out, 140, 100), (where{100, 100}));
  EXPECT_EQ(read_at(out, 120, 130), (where{91, 130}));  // the shift falls off toward the ellipse
  int changed_outside = 0, changed_inside = 0;
  for (int y = 0; y < out->height; y++)
    for (int x = 0; x < out->width; x++) {
      const double px = x + 0.5, py = y + 0.5;
      const double d = std::hypot(px - 100, py - 100) + std::hypot(px - 140, py - 100);
      const bool moved = read_at(out, x, y) != where{x, y};
      (d >= 160 ? changed_outside : changed_inside) += moved;
    }
  EXPECT_EQ(changed_outside, 0);
  EXPECT_GT(changed_inside, 4000);
}

// Settings that leave the picture as it was, pixel for pixel.
TEST(Distortions, SettingsThatChangeNothing) {
  const struct {
    const char* label;
    const char* effect;
    std::initializer_list<std::pair<const char*, double>> values;
  } cases[] = {
      {"factor 1", "viff_dist_circ1", {CIRCLE(48, 32, 30), {"VEEnlargeFactor", 1}}},
      {"radius 0.9", "viff_dist_circ1", {CIRCLE(48, 32, 0.9), {"VEEnlargeFactor", 3}}},
      {"factor below 1", "viff_dist_circ1", {CIRCLE(48, 32, 30), {"VEEnlargeFactor", 0.5}}},
      {"factor 0", "viff_dist_circ1", {CIRCLE(48, 32, 30), {"VEEnlargeFactor", 0}}},
      {"factor NaN", "viff_dist_circ1", {CIRCLE(48, 32, 30), {"VEEnlargeFactor", kNaN}}},
      {"factor infinite", "viff_dist_circ1", {CIRCLE(48, 32, 30), {"VEEnlargeFactor", HUGE_VAL}}},
      {"default tangent bulge", "viff_dist_mouth1", {CIRCLE(48, 32, 40)}},
      {"default tangent pinch", "viff_dist_mouth2", {CIRCLE(48, 32, 40)}},
      {"bulge radius 0", "viff_dist_mouth1", {CIRCLE(48, 32, 0), {"VETangentRange", 80}}},
      {"line of one point", "viff_dist_mouth3", {LINE(40, 30, 40, 30), {"VECircRadius", 20}, {"VETangentRange", 80}}},
      {"line without reach", "viff_dist_mouth4", {LINE(10, 30, 80, 30), {"VECircRadius", 0}, {"VETangentRange", 80}}},
      {"move factor 1", "viff_dist_place1", {LINE(10, 10, 40, 30), {"VEEnlargeFactor", 1}}},
      {"move to itself", "viff_dist_place1", {LINE(40, 30, 40, 30), {"VEEnlargeFactor", 3}}},
      {"pinned to itself", "viff_dist_quad1", {LINE(40, 30, 40, 30), {"VEEnlargeFactor", 2}}},
      {"pinned beyond the frame", "viff_dist_quad1", {LINE(200, -50, 300, -90), {"VEEnlargeFactor", 2}}},
  };
  for (const auto& c : cases) {
    plain_coord cp(96, 64, c.effect, c.values);
    EXPECT_EQ(bytes_of(cp.render(0)), bytes_of(&cp.picture)) << c.label;
    EXPECT_EQ(bytes_of(cp.render(1)), bytes_of(&cp.picture)) << c.label << " at quality 1";
  }
}

TEST(Distortions, QualityOneTakesFifteenByFifteenSamplesAndDividesTheirSums) {
  // Perspective removal with the corners twice the frame: x' = 2x. Of 15 sample columns (k + 1/2) / 15,
  // 7 read column 2j and 8 read 2j + 1 (likewise rows): sums 49, 56, 56 and 64 of 225.
  pixelimage picture;
  ASSERT_EQ(picture.Allocate(64, 48), VX_OK);
  fxtest::fill_pattern(&picture, 5);
  fxtest::plain_project pp(picture, {"viff_remperspect"});
  for (const auto& [name, v] : {std::pair{"remperspect_rt_x", 128.0}, {"remperspect_lb_y", 96.0},
                                {"remperspect_rb_x", 128.0}, {"remperspect_rb_y", 96.0}})
    pp.set(name, v);
  pixelimage* out = pp.render(0, 1);
  ASSERT_NE(out, nullptr);
  int wrong = 0;
  for (int i = 0; i < 24; i++)
    for (int j = 0; j < 32; j++) {
      argb expected = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        auto ch = [&](int x, int y) { return (picture.Row(y)[x] >> shift) & 255; };
        const uint32_t sum = 49 * ch(2 * j, 2 * i) + 56 * ch(2 * j + 1, 2 * i) + 56 * ch(2 * j, 2 * i + 1) +
                             64 * ch(2 * j + 1, 2 * i + 1);
        expected |= (sum / 225) << shift;
      }
      wrong += out->Row(i)[j] != expected;
    }
  EXPECT_EQ(wrong, 0);
  // At quality 0 each pixel is one sample, at its middle: (2j + 1, 2i + 1).
  out = pp.render(0, 0);
  EXPECT_EQ(out->Row(5)[7], picture.Row(11)[15]);
}

TEST(PerspectiveRemoval, TheCornersMapTheQuadrilateralOverTheFrame) {
  const int w = 200, h = 160;
  {
    // Defaults: the top-left 100 × 100 square over the whole frame.
    plain_coord cp(w, h, "viff_remperspect");
    pixelimage* out = cp.render();
    EXPECT_EQ(read_at(out, 0, 0), (where{0, 0}));
    EXPECT_EQ(read_at(out, 3, 1), (where{1, 0}));
    EXPECT_EQ(read_at(out, 199, 159), (where{99, 99}));
    EXPECT_EQ(read_at(out, 100, 80), (where{50, 50}));
  }
  const struct {
    const char* label;
    double lt[2], rt[2], lb[2], rb[2];
  } cases[] = {
      {"frame corners", {0, 0}, {w, 0}, {0, h}, {w, h}},
      {"sides swapped", {w, 0}, {0, 0}, {w, h}, {0, h}},
      {"one point", {57, 33}, {57, 33}, {57, 33}, {57, 33}},
  };
  for (const auto& c : cases) {
    plain_coord cp(w, h, "viff_remperspect",
                     {{"remperspect_lt_x", c.lt[0]}, {"remperspect_lt_y", c.lt[1]}, {"remperspect_rt_x", c.rt[0]},
                      {"remperspect_rt_y", c.rt[1]}, {"remperspect_lb_x", c.lb[0]}, {"remperspect_lb_y", c.lb[1]},
                      {"remperspect_rb_x", c.rb[0]}, {"remperspect_rb_y", c.rb[1]}});
    pixelimage* out = cp.render();
    int wrong = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const where expected = c.label[0] == 'f' ? where{x, y} : c.label[0] == 's' ? where{w - 1 - x, y} : where{57, 33};
        wrong += read_at(out, x, y) != expected;
      }
    EXPECT_EQ(wrong, 0) << c.label;
  }
}

TEST(Distortions, TheTangentRatioIsOneNearZero) {
  EXPECT_EQ(tangent_ratio(0), 1);
  EXPECT_EQ(tangent_ratio(1e-13), 1);
  EXPECT_EQ(tangent_ratio(-1e-13), 1);
  EXPECT_NEAR(tangent_ratio(std::numbers::pi / 4), 1.2732, 1e-4);
  EXPECT_NEAR(tangent_ratio(80 * std::numbers::pi / 180), 4.0618, 1e-4);
  // The lobe's cosine from the direction's power: cos(k theta + phase).
  for (const int k : {0, 1, 2, 3, 7, -2, 360})
    for (const double theta : {0.0, 0.3, 2.0, -1.1, 3.0})
      for (const double phase : {0.0, std::numbers::pi, 1.234})
        EXPECT_NEAR(lobe_cosine(std::cos(theta), std::sin(theta), k, std::cos(phase), std::sin(phase)),
                    std::cos(k * theta + phase), 1e-9)
            << k << " " << theta << " " << phase;
}

}  // namespace
