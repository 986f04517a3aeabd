// The pixel-mode containers through the render harness: the crop they do not read (their pixels on the
// plain effects are in pixels/).
#include "plugin/mmeditor/effects/tests/effect_fixture.h"
#include "plugin/mmeditor/effects/tests/pixel_mode_mix.h"
#include "plugin/mmeditor/effects/tests/plain_fixture.h"

namespace {

using fxtest::picture_project;
using fxtest::values;

TEST(PixelModeContainers, TheCropDoesNotNarrowTheMix) {
  // Through the kernel's frame path: the crop variables are the base's, and a child under the container.
  const values crop = {{"qx7_SourceCropLeft", 40}, {"qx7_SourceCropTop", 10}, {"qx7_SourceCropRight", 30}};
  auto kernel_misses = [&](const char* container, const char* child, auto rule) {
    picture_project pp(96, 64, {container}, 17);
    for (const auto& [name, value] : crop) pp.set(name, value);
    EXPECT_EQ(pp.p.AddChild(child, &pp.error), K_OK) << pp.error;
    pixelimage* out = pp.render();
    if (!out) return -1;
    int wrong = 0;
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 96; x++) wrong += out->Row(y)[x] != rule(pp.picture.Row(y)[x]);
    return wrong;
  };
  EXPECT_EQ(kernel_misses("viff_calpha", "viff_pxch_na", [](argb p) { return p ^ 0xFF000000u; }), 0);
  EXPECT_EQ(kernel_misses("viff_calphi", "viff_negrgb", [](argb p) { return p ^ 0x00FFFFFFu; }), 0);
  EXPECT_EQ(kernel_misses("viff_destbleni", "viff_negrgb",
                          [](argb p) { return fxtest::mix(p ^ 0x00FFFFFFu, p, 255 - (p >> 24)); }),
            0);
}

}  // namespace
