// The geometric distortions and perspective removal through the render harness: the crops they ignore
// and the parent's frame kept in their own (their pixels on the plain effects are in pixels/).
#include "plugin/mmeditor/effects/tests/warp_fixture.h"

namespace {

using fxtest::bytes_of;
using warptest::coord_project;
using warptest::read_at;
using warptest::where;

#define CIRCLE(cx, cy, r) {"VECircCentreX", cx}, {"VECircCentreY", cy}, {"VECircRadius", r}

TEST(PerspectiveRemoval, IgnoresCropsAndKeepsTheParentsFrameInItsOwn) {
  coord_project cp(64, 48, "viff_remperspect", {{"remperspect_rt_x", 32}, {"remperspect_rb_x", 32}});
  QX7VideoEffect* e = cp.effect();
  EXPECT_EQ(e->FindTimedProperty("qx7_SourceCropLeft"), nullptr);
  EXPECT_EQ(e->VariableNames().GetCount(), 0);
  pixelimage* out = cp.render();
  EXPECT_EQ(read_at(out, 63, 0), (where{31, 1}));  // the whole frame replaced (the bottom corners at 100)
  // Distortions keep the source too (their composition saves it).
  EXPECT_EQ(bytes_of(cp.pp->p.LastEffectFrame()), bytes_of(&cp.picture));
  coord_project lens(64, 48, "viff_dist_circ1", {CIRCLE(32, 24, 20), {"VEEnlargeFactor", 3}});
  lens.pp->set("qx7_SourceCropLeft", 32);  // only the right half changes
  out = lens.render();
  EXPECT_EQ(read_at(out, 40, 24), (where{34, 24}));
  EXPECT_EQ(read_at(out, 24, 24), (where{24, 24}));
  EXPECT_EQ(bytes_of(lens.pp->p.LastEffectFrame()), bytes_of(&lens.picture));
}

}  // namespace
