// The pixel-mode containers on their plain effects: without children and with one, the weighted mixes at
// their ends, and the blends by the frame's own alpha (the child's result as the work image).
#include <algorithm>
#include <cmath>
#include <vector>

#include "plugin/mmeditor/effects/tests/pixel_mode_mix.h"
#include "plugin/mmeditor/effects/tests/plain_fixture.h"

namespace {

using fxtest::bytes_of;
using fxtest::plain_project;
using fxtest::values;

// A container (with its values) over a pattern, with a child effect under it when one is named; the
// misses of every pixel against rule(source pixel).
template <class Rule>
int misses(const char* container, const char* child, const values& v, Rule rule) {
  plain_project pp(96, 64, {container}, 17);
  for (const auto& [name, value] : v) pp.set(name, value);
  if (child) pp.child(child);
  pixelimage* out = pp.render();
  if (!out) return -1;
  int wrong = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 96; x++) wrong += out->Row(y)[x] != rule(pp.picture.Row(y)[x]);
  return wrong;
}

TEST(PixelModeContainers, WithoutChildrenTheAlphaModesChangeNothing) {
  for (const char* c : {"viff_calpha", "viff_calphi", "viff_calphl", "viff_calphm"})
    EXPECT_EQ(misses(c, nullptr, {}, [](argb p) { return p; }), 0) << c;
}

TEST(PixelModeContainers, WithAChildTheAlphaModesTakeTheirPart) {
  const struct {
    const char* container;
    const char* child;
    argb (*rule)(argb);
  } rows[] = {
      {"viff_calpha", "viff_pxch_na", [](argb p) { return p ^ 0xFF000000u; }},
      {"viff_calpha", "viff_negrgb", [](argb p) { return p; }},  // the child's colours are not taken
      {"viff_calphi", "viff_negrgb", [](argb p) { return p ^ 0x00FFFFFFu; }},
      {"viff_calphi", "viff_pxch_na", [](argb p) { return p; }},
      {"viff_calphl", "viff_pxch_na", [](argb p) { return (p & 0xFFFFFFu) | std::min(p >> 24, 255 - (p >> 24)) << 24; }},
      {"viff_calphm", "viff_pxch_na", [](argb p) { return (p & 0xFFFFFFu) | std::max(p >> 24, 255 - (p >> 24)) << 24; }},
  };
  for (const auto& r : rows) EXPECT_EQ(misses(r.container, r.child, {}, r.rule), 0) << r.container << " " << r.child;
}

TEST(PixelModeContainers, WeightedMixesAtTheirEnds) {
  const values all_one = {{"RedValue", 1}, {"GreenValue", 1}, {"BlueValue", 1}, {"AlphaValue", 1}};
  const values all_zero = {{"RedValue", 0}, {"GreenValue", 0}, {"BlueValue", 0}, {"AlphaValue", 0}};
  // Without a child the content is the frame itself: 255 becomes 254 and 128 becomes 127, at 1 or 0.
  for (const values* v : {&all_one, &all_zero}) {
    EXPECT_EQ(misses("viff_conmix", nullptr, *v, [](argb p) { return fxtest::mix(p, p, 255); }), 0);
    EXPECT_EQ(misses("viff_copaq", nullptr, {{"AlphaValue", (*v)[0].second}}, [](argb p) { return fxtest::mix(p, p, 255); }), 0);
  }
  // With a child: all 1 shows the content only, all 0 the frame only, each as (v × 255) >> 8.
  EXPECT_EQ(misses("viff_conmix", "viff_negrgb", all_one, [](argb p) { return fxtest::mix(p ^ 0xFFFFFFu, 0, 255); }), 0);
  EXPECT_EQ(misses("viff_conmix", "viff_negrgb", all_zero, [](argb p) { return fxtest::mix(0, p, 0); }), 0);
  EXPECT_EQ(misses("viff_copaq", "viff_negrgb", {{"AlphaValue", 1}}, [](argb p) { return fxtest::mix(p ^ 0xFFFFFFu, 0, 255); }), 0);
  EXPECT_EQ(misses("viff_copaq", "viff_negrgb", {{"AlphaValue", 0}}, [](argb p) { return fxtest::mix(0, p, 0); }), 0);
  // The defaults of conmix: colours from the frame, alpha halfway (127) towards the content's.
  EXPECT_EQ(misses("viff_conmix", "viff_pxch_na", {}, [](argb p) { return fxtest::mix(p ^ 0xFF000000u, p, {0, 0, 0, 127}); }), 0);
  EXPECT_EQ(misses("viff_conmix", "viff_negrgb", {{"GreenValue", 0.6}, {"AlphaValue", 0.1}},
                   [](argb p) { return fxtest::mix(p ^ 0xFFFFFFu, p, {0, 153, 0, 25}); }),
            0);
  EXPECT_EQ(misses("viff_copaq", "viff_negrgb", {{"AlphaValue", 0.3}}, [](argb p) { return fxtest::mix(p ^ 0xFFFFFFu, p, 76); }), 0);
  // Out of range and undefined opacities are clamped (NaN as 0).
  EXPECT_EQ(misses("viff_copaq", "viff_negrgb", {{"AlphaValue", 7}}, [](argb p) { return fxtest::mix(p ^ 0xFFFFFFu, 0, 255); }), 0);
  EXPECT_EQ(misses("viff_copaq", "viff_negrgb", {{"AlphaValue", std::nan("")}}, [](argb p) { return fxtest::mix(0, p, 0); }), 0);
}

TEST(PixelModeContainers, BlendsByTheFramesOwnAlpha) {
  // Over the pattern: the weight is the frame pixel's alpha c (or 255 − c), for all four channels.
  EXPECT_EQ(misses("viff_destblend", "viff_negrgb", {}, [](argb p) { return fxtest::mix(p ^ 0xFFFFFFu, p, p >> 24); }), 0);
  EXPECT_EQ(misses("viff_destbleni", "viff_negrgb", {}, [](argb p) { return fxtest::mix(p ^ 0xFFFFFFu, p, 255 - (p >> 24)); }), 0);
  // destblend over a fully transparent frame: everything stays 0.
  pixelimage clear;
  fxtest::solid(&clear, 24, 16, 0);
  plain_project over_clear(clear, {"viff_destblend"});
  over_clear.child("viff_negrgb");
  EXPECT_TRUE(bytes_of(over_clear.render()) == bytes_of(&clear));
  // destbleni over an opaque frame: the content does not show; colours (S × 255) >> 8, alpha 254.
  pixelimage opaque;
  fxtest::solid(&opaque, 24, 16, 0xFFFF8001u);
  plain_project over_opaque(opaque, {"viff_destbleni"});
  over_opaque.child("viff_negrgb");
  pixelimage* out = over_opaque.render();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Row(7)[11], 0xFEFE7F00u);
}

}  // namespace
