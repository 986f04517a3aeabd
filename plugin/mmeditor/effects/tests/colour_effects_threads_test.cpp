// The containers, colour adjusters and per-channel filters give the same bytes on one thread and on four
// (their plain effects), and render defined frames for undefined, infinite and out-of-range keys (through
// the render harness).
#include <cmath>
#include <string>
#include <vector>

#include "plugin/mmeditor/effects/tests/effect_fixture.h"
#include "plugin/mmeditor/effects/tests/plain_fixture.h"
#include "sos/vekpix/renderbands.h"

namespace {

using fxtest::bytes_of;
using fxtest::picture_project;
using fxtest::plain_project;

// An effect with the keys it needs for a visible change; variables not named keep their defaults.
// The values are used by the thread test only, while the child is used by both tests.
struct leaf {
  const char* effect;
  std::vector<std::pair<const char*, double>> values;
  const char* child = nullptr;  // a container's child
};

// Built on the first call and shared by both tests, so a new row is covered by each of them. Its
// values must make the effect alter the narrowed pattern, or the thread test reports that it
// changed nothing.
const std::vector<leaf>& leaves() {
  static const std::vector<leaf> all = {
      {"viff_calpha", {}, "viff_pxch_na"},
      {"viff_calphi", {}, "viff_negrgb"},
      {"viff_calphl", {}, "viff_pxch_na"},
      {"viff_calphm", {}, "viff_pxch_na"},
      {"viff_destblend", {}, "viff_negrgb"},
      {"viff_destbleni", {}, "viff_negrgb"},
      {"viff_conmix", {{"GreenValue", 0.7}}, "viff_negrgb"},
      {"viff_copaq", {{"AlphaValue", 0.3}}, "viff_negrgb"},
      {"viff_adjrgb", {{"RedAdjust", 0.3}, {"AlphaAdjust", -0.2}}},
      {"viff_adjyuv", {{"WhyAdjust", 0.1}, {"VeeAdjust", -0.4}}},
      {"viff_adjhsl", {{"qx7_RotationAngle", 33}, {"qx7_satu_ratio", 1.7}, {"qx7_luma_factor", -2}}},
      {"viff_tintrgb", {{"BlueValue", 0.8}}},
      {"viff_rotred", {{"qx7_RotationAngle", 21}}},
      {"viff_rotgreen", {{"qx7_RotationAngle", -50}}},
      {"viff_rotblue", {{"qx7_FullRotations", 0.3}}},
      {"viff_rotyuv", {{"qx7_RotationAngle", 100}}},
      {"viff_saturate", {{"qx7_satu_ratio", 3}}},
      {"viff_a2rgbgrad", {{"RGBA_to_green", 1}}},
      {"viff_pxch_na", {}},
      {"viff_pxch_nr", {}},
      {"viff_pxch_ng", {}},
      {"viff_pxch_nb", {}},
      {"viff_pxch_ny", {}},
      {"viff_pxch_nh", {}},
      {"viff_pxch_ns", {}},
      {"viff_y2alpha", {}},
      {"viff_u2alpha", {}},
      {"viff_v2alpha", {}},
      {"viff_s2alpha", {}},
      {"viff_r2alpha", {}},
      {"viff_g2alpha", {}},
      {"viff_b2alpha", {}},
      {"viff_alpha2r", {}},
      {"viff_alpha2g", {}},
      {"viff_alpha2b", {}},
      {"viff_alpha2rgb", {}},
      {"viff_swapanr", {}},
      {"viff_swapang", {}},
      {"viff_swapanb", {}},
      {"viff_pxch_xa", {}},
      {"viff_pxch_xr", {}},
      {"viff_pxch_xg", {}},
      {"viff_pxch_xb", {}},
      {"viff_pxch_xy", {}},
      {"viff_pxch_ma", {{"PixChanMulFactor", 0.6}}},
      {"viff_pxch_mr", {{"PixChanMulFactor", 2}}},
      {"viff_pxch_mg", {{"PixChanMulCentre", 0.1}, {"PixChanMulFactor", 3}}},
      {"viff_pxch_mb", {{"PixChanMulFactor", -1}}},
      {"viff_pxch_my", {{"PixChanMulFactor", 1.5}}},
  };
  return all;
}

// A pattern whose channels stay within 20..219, so that the stretches have work.
void narrow(pixelimage* img) {
  for (int y = 0; y < img->height; y++)
    for (int x = 0; x < img->width; x++) {
      argb& p = img->Row(y)[x];
      // Works on all four bytes at once. The mask removes the bits that the shift brings in from
      // the neighbouring byte, leaving 0 to 63 in each; times 3 plus 20 gives 20 to 209, so no
      // byte carries into the next. A byte of 255 becomes 63, then 189, then 209.
      p = (p >> 2 & 0x3F3F3F3Fu) * 3 + 0x14141414u;
    }
}

TEST(ColourEffectsThreads, TheSameBytesOnOneThreadAndOnFour) {
  pixelimage picture;
  ASSERT_EQ(picture.Allocate(640, 360), VX_OK);
  fxtest::fill_pattern(&picture, 23);
  narrow(&picture);
  for (const leaf& l : leaves()) {
    std::string bytes[2];
    for (int i = 0; i < 2; i++) {
      // Set before the project is made and rendered. Each pass builds a new project, so the second
      // render cannot reuse anything the first project kept.
      renderbands::SetThreads(i == 0 ? 1 : 4);
      plain_project pp(picture, {l.effect});
      for (const auto& [name, value] : l.values) pp.set(name, value);
      if (l.child) pp.child(l.child);
      bytes[i] = bytes_of(pp.render());
    }
    // The thread count outlasts the loop, so it is set back to 0 before the checks and the next
    // effect, not left at 4.
    renderbands::SetThreads(0);
    // Two failed renders would both give empty strings and compare equal, so emptiness is ruled
    // out separately.
    EXPECT_FALSE(bytes[0].empty()) << l.effect;
    // Compared inside EXPECT_TRUE so that a failure prints the effect's name and not two whole
    // frames of bytes.
    EXPECT_TRUE(bytes[0] == bytes[1]) << l.effect;
    EXPECT_TRUE(bytes[0] != bytes_of(&picture)) << l.effect << " changed nothing";
  }
}

TEST(ColourEffectsThreads, UndefinedAndHugeValuesRenderDefinedFrames) {
  const char* variables[] = {"RedAdjust",         "AlphaAdjust",      "WhyAdjust",        "YouAdjust",
                             "qx7_RotationAngle", "qx7_FullRotations", "qx7_satu_ratio",  "qx7_luma_adjust",
                             "qx7_luma_factor",   "qx7_luma_centre",  "RedValue",         "AlphaValue",
                             "GreenValue",        "RGBA_from_red",    "RGBA_to_alpha",    "PixChanMulCentre",
                             "PixChanMulFactor",  "qx7_SourceCropLeft"};
  // Covers not-a-number, both infinities, finite values far beyond any integer type, 2147483648,
  // which is one more than a 32-bit signed integer holds, and a plain negative number.
  for (const double v : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 2147483648.0, -7.0}) {
    for (const leaf& l : leaves()) {
      picture_project pp(24, 16, {l.effect});
      QX7VideoEffect* e = pp.p.LastEffect();
      // One list serves all effects: each takes a key only for the variables it has, and all of
      // those get the same value at time 0. The leaf's own values are not applied here.
      for (const char* name : variables)
        if (e->FindTimedProperty(name)) e->SetKeyframe(0, name, v);
      if (l.child) {
        EXPECT_EQ(pp.p.AddChild(l.child, &pp.error), K_OK);
      }
      // Twice: the tables kept from the first frame serve the second.
      const std::string first = bytes_of(pp.render());
      EXPECT_FALSE(first.empty()) << l.effect << " " << v;
      // The same project is rendered again with nothing changed, so a pixel that depended on
      // leftover memory or on state altered by the first frame could show up as a difference.
      EXPECT_TRUE(bytes_of(pp.render()) == first) << l.effect << " " << v;
    }
  }
}

}  // namespace
