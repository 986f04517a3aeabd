// The pixel and bitmap filters through the render harness: the crop of rotate-move-scale, the rotation
// along the parent's motion and hostile keys (their pixels on the plain effects are in pixels/).
#include <cmath>
#include <string>

#include "plugin/mmeditor/effects/tests/effect_fixture.h"
#include "plugin/mmeditor/effects/tests/filter_leaves.h"

namespace {

using fxtest::bytes_of;
using fxtest::picture_project;
using fxtest::setup;

TEST(PixelFilters, RotateMoveScaleDrawsTheCropOnAClearedFrame) {
  // At the defaults the frame is drawn onto itself unchanged.
  picture_project plain(32, 16, {"viff_effrms"});
  EXPECT_EQ(bytes_of(plain.render()), bytes_of(&plain.picture));
  // The right half alone, centred: the rest of the frame is transparent black.
  picture_project half(32, 16, {"viff_effrms"});
  half.set("qx7_SourceCropLeft", 16);
  pixelimage* out = half.render();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Row(5)[0], 0u);
  EXPECT_EQ(out->Row(5)[31], 0u);
  EXPECT_EQ(out->Row(5)[8], half.picture.Row(5)[16]);
  EXPECT_EQ(out->Row(5)[23], half.picture.Row(5)[31]);
  // Moved by 8 to the right and turned half round: the half lands upside down at the right.
  picture_project moved(32, 16, {"viff_effrms"});
  moved.set("qx7_SourceCropLeft", 16);
  moved.set("qx7_OutputPositionX", 8);
  moved.set("qx7_FullRotations", 0.5);
  out = moved.render();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Row(5)[15], 0u);
  EXPECT_EQ(out->Row(0)[31], moved.picture.Row(15)[16]);
  // A crop that leaves nothing changes nothing.
  picture_project none(32, 16, {"viff_effrms"});
  none.set("qx7_SourceCropLeft", 40);
  EXPECT_EQ(bytes_of(none.render()), bytes_of(&none.picture));
}

TEST(PixelFilters, RotationFollowsTheParentsMotion) {
  // Under a parent standing still the effect turns by its own angle only.
  picture_project still(40, 40, {"viff_rotfwd"});
  EXPECT_EQ(bytes_of(still.render(500000)), bytes_of(&still.picture));
  // A parent moving down (direction pi/2) turns the frame as an own angle of 90 degrees does.
  picture_project moving(40, 40, {"viff_rotfwd"}), turned(40, 40, {"viff_rotfwd"});
  timevanda* clip = moving.p.Clip();
  ASSERT_EQ(clip->SetKeyframe(0, "qx7_OutputPositionY", 0), K_OK);
  ASSERT_EQ(clip->SetKeyframe(1000000, "qx7_OutputPositionY", 100), K_OK);
  turned.set("qx7_RotationAngle", 90);
  const std::string a = bytes_of(moving.render(500000));
  const std::string b = bytes_of(turned.render(500000));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, bytes_of(&moving.picture));
}


TEST(PixelFilters, UndefinedAndHugeValuesRenderWithoutAFault) {
  const char* variables[] = {"qx7_SourceCropLeft",  "qx7_SourceCropTop",
                             "qx7_SourceCropRight", "qx7_SourceCropBottom",
                             "qx7_RotationAngle",   "qx7_FullRotations",
                             "qx7_OutputPositionX", "qx7_OutputSizeX",
                             "qx7_OutputSizeY",     "VEPoint0X",
                             "VEPoint1Y",           "RedBits",
                             "AlphaBits",           "WhyBits"};
  for (const double v : {std::nan(""), 1e300, -1e300, HUGE_VAL, -HUGE_VAL, 2147483648.0, -2147483649.0}) {
    for (const fxtest::filter_leaf& l : fxtest::kFilterLeaves) {
      picture_project pp(24, 16, {l.effect});
      for (const char* name : variables)
        if (pp.p.LastEffect()->FindTimedProperty(name)) pp.p.LastEffect()->SetKeyframe(0, name, v);
      for (const double quality : {0.0, 1.0}) EXPECT_NE(pp.render(0, quality), nullptr) << l.effect << " " << v;
    }
  }
}

}  // namespace
