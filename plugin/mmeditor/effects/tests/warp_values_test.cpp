// The distortions, perspective removal and the pattern effects with values a user cannot type but a
// file can hold (undefined, infinite, huge), with their variables missing, and on one thread and on
// four: every frame renders, and the bytes do not depend on the threads.
#include <cmath>
#include <limits>

#include "plugin/mmeditor/effects/tests/warp_fixture.h"
#include "sos/vekpix/renderbands.h"

namespace {

using fxtest::bytes_of;
using fxtest::picture_project;

// Each effect with values that make it change the picture.
struct leaf {
  const char* effect;
  // Variables not named here keep their defaults. An empty list, as for viff_reph, says that the
  // defaults alone must already change the picture.
  std::vector<std::pair<const char*, double>> values;
  int points = 0;  // point repeaters: points at depths 0, -W and W / 2
};

// Built on the first call and shared by the three tests below, so an effect added here is covered
// by all of them.
const std::vector<leaf>& leaves() {
  static const std::vector<leaf> all = {
      {"viff_dist_circ1", {{"VECircCentreX", 300}, {"VECircCentreY", 200}, {"VECircRadius", 150}}},
      {"viff_dist_circ2",
       {{"VECircCentreX", 300}, {"VECircCentreY", 200}, {"VECircRadius", 250}, {"VETangentRange", 70},
        {"circ2_bumps", 5}, {"circ2_angle", 33}}},
      {"viff_dist_mouth1",
       {{"VECircCentreX", 320}, {"VECircCentreY", 240}, {"VECircRadius", 300}, {"VETangentRange", 60}}},
      {"viff_dist_mouth2",
       {{"VECircCentreX", 100}, {"VECircCentreY", 40}, {"VECircRadius", 300}, {"VETangentRange", 80}}},
      {"viff_dist_mouth3",
       {{"VEPoint0X", 100}, {"VEPoint0Y", 100}, {"VEPoint1X", 500}, {"VEPoint1Y", 400}, {"VECircRadius", 90},
        {"VETangentRange", 70}}},
      {"viff_dist_mouth4",
       {{"VEPoint0X", 600}, {"VEPoint0Y", 10}, {"VEPoint1X", 30}, {"VEPoint1Y", 470}, {"VECircRadius", 120},
        {"VETangentRange", 50}}},
      {"viff_dist_place1",
       {{"VEPoint0X", 200}, {"VEPoint0Y", 200}, {"VEPoint1X", 330}, {"VEPoint1Y", 260}, {"VEEnlargeFactor", 2.5}}},
      {"viff_dist_quad1",
       {{"VEPoint0X", 200}, {"VEPoint0Y", 100}, {"VEPoint1X", 330}, {"VEPoint1Y", 260}, {"VEEnlargeFactor", 1.7}}},
      {"viff_remperspect",
       {{"remperspect_lt_x", 30}, {"remperspect_rt_x", 600}, {"remperspect_rt_y", 40}, {"remperspect_lb_y", 450},
        {"remperspect_rb_x", 560}, {"remperspect_rb_y", 470}}},
      {"viff_repv", {{"qx7_SourceCropTop", 7}}},
      {"viff_reph", {}},
      {"viff_rep", {}},
      {"viff_reprec",
       {{"qx7_SourceCropLeft", 101}, {"qx7_SourceCropTop", 33}, {"qx7_SourceCropRight", 300},
        {"qx7_SourceCropBottom", 200}}},
      {"viff_repscale", {{"qx7_SourceCropLeft", 50}, {"qx7_SourceCropBottom", 77}}},
      {"viff_reppfronts", {}, 3},
      {"viff_reppoints", {}, 3},
      {"viff_pattslant", {{"pattslant_vert", 300}, {"pattslant_hori", -120}}},
      {"viff_pattwave", {{"pattwave_hamp", 2}, {"pattwave_vamp", 1}, {"pattwave_hpos", 13}}},
      {"viff_pattrepe", {{"pattrepe_left", 2}, {"pattrepe_top", 0.7}, {"pattrepe_right", 3}}},
      {"viff_pattrms", {{"qx7_RotationAngle", 21}, {"qx7_OutputSizeX", 0.6}, {"qx7_OutputSizeY", 0.4}}},
      {"viff_replin", {{"replin_startsize", 0.6}, {"replin_iterate_angle", 11}, {"replin_count", 12}}},
  };
  return all;
}

// At most three points, one for each entry of depths; a count of 0 adds nothing. With w = 640 the
// points are (100, 90) at depth 0, (270, 210) at -640 and (440, 330) at 320.
void add_points(picture_project* pp, int count, double w) {
  std::string error;
  const double depths[] = {0, -w, w / 2};
  for (int i = 0; i < count; i++)
    EXPECT_EQ(pp->p.AddPoint(100 + 170 * i, 90 + 120 * i, depths[i], &error), K_OK) << error;
}

TEST(WarpValues, TheSameBytesOnOneThreadAndOnFour) {
  for (const double quality : {0.0, 0.2}) {
    for (const leaf& l : leaves()) {
      std::string bytes[2];
      for (int i = 0; i < 2; i++) {
        // Set before the project is built and rendered, so the whole pass runs under this thread
        // count.
        renderbands::SetThreads(i == 0 ? 1 : 4);
        picture_project pp(640, 480, {l.effect}, 11);
        for (const auto& [name, v] : l.values) pp.set(name, v);
        add_points(&pp, l.points, 640);
        bytes[i] = bytes_of(pp.render(0, quality));
      }
      // Reset before the ASSERT below, which can leave the test, so that a failure does not carry
      // the four threads into later tests.
      renderbands::SetThreads(0);
      // Two empty results would compare equal, so this check must come before the comparison.
      ASSERT_FALSE(bytes[0].empty()) << l.effect;
      EXPECT_EQ(bytes[0], bytes[1]) << l.effect << " at quality " << quality;
      picture_project unchanged(640, 480, {}, 11);
      // An effect that did nothing would also give equal bytes on one thread and on four. The
      // source picture, made with the same size and last argument, rules that out.
      EXPECT_NE(bytes[0], bytes_of(&unchanged.picture)) << l.effect << " changes the picture";
    }
  }
}

TEST(WarpValues, UndefinedInfiniteAndHugeValuesRender) {
  // The two whole numbers lie just outside the 32-bit signed range, one above its maximum and one
  // below its minimum. 1e-300 is not zero, but its square underflows to zero.
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL, 1e300, -1e300,
                           2147483648.0, -2147483649.0, 1e-300};
  for (const double v : values) {
    for (const leaf& l : leaves()) {
      // Every variable the effect has gets the value, and each point's coordinates too.
      picture_project pp(40, 30, {l.effect}, 3);
      QX7VideoEffect* e = pp.p.LastEffect();
      klist list;
      object** props = nullptr;
      int32_t n = 0;
      // The names come from the effect itself, so a variable added to it later is tested without a
      // change here.
      ASSERT_EQ(e->ListTimedProperties(&list, &props, &n), K_OK);
      for (int32_t i = 0; i < n; i++) e->SetKeyframe(0, props[i]->GetName(), v);
      std::string error;
      // The value goes to x and to the depth while y stays at 10, so the points of one effect also
      // coincide.
      for (int i = 0; i < l.points; i++) ASSERT_EQ(pp.p.AddPoint(v, 10, v, &error), K_OK);
      // Only a frame is required; its pixels are not compared with anything.
      for (const double quality : {0.0, 1.0}) EXPECT_NE(pp.render(0, quality), nullptr) << l.effect << " " << v;
    }
  }
}

TEST(WarpValues, EffectsWithoutTheirVariablesRender) {
  for (const leaf& l : leaves()) {
    picture_project pp(40, 30, {}, 3);
    // Declared outside the quality loop, so the reference to the added effect stays in scope
    // through both renders.
    a_ref keep(A_REF_HERE);
    // The leaf's values and points are not used here, so the point repeaters also run without
    // points.
    ASSERT_NE(warptest::add_bare_effect(&pp.p, l.effect, &keep), nullptr) << l.effect;
    for (const double quality : {0.0, 1.0}) EXPECT_NE(pp.render(0, quality), nullptr) << l.effect;
  }
}

}  // namespace
