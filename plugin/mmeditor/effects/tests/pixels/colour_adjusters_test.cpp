// The colour adjusters on their plain effects: neutral values, the cases of their formulas, the angle
// variables, and tint and gradient weights.
#include <algorithm>
#include <cmath>
#include <vector>

#include "plugin/mmeditor/effects/pixelfilter/i_viff_coladj.h"
#include "plugin/mmeditor/effects/tests/plain_fixture.h"
#include "sos/vekpix/colourspace.h"

namespace {

using fxtest::bytes_of;
using fxtest::plain_project;
using fxtest::values;

// The pixel an effect makes of one colour (a frame of that colour, one of its pixels).
argb one_pixel(const char* name, const values& v, argb in) {
  pixelimage img;
  fxtest::solid(&img, 8, 8, in);
  plain_project pp(img, {name});
  for (const auto& [n, value] : v) pp.set(n, value);
  pixelimage* out = pp.render();
  return out ? out->Row(5)[2] : 0xDEADBEEFu;
}

// Every pixel of a rendered pattern against a rule of its input pixel: the count of misses.
template <class Rule>
int misses(const char* name, const values& v, Rule rule, int w = 160, int h = 120) {
  plain_project pp(w, h, {name}, 3);
  for (const auto& [name, value] : v) pp.set(name, value);
  pixelimage* out = pp.render();
  if (!out) return -1;
  int wrong = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) wrong += out->Row(y)[x] != rule(pp.picture.Row(y)[x]);
  return wrong;
}

int part(ayuv w, int shift) { return static_cast<int>((w >> shift) & 0xFF); }

TEST(ColourAdjusters, NeutralValuesChangeOnlyWhatTheConversionPairChanges) {
  EXPECT_EQ(misses("viff_adjrgb", {}, [](argb p) { return p; }), 0);
  // The YUV adjusters at their defaults (adjhsl: no turn, ratio 1, no shift, factor 1 about the middle).
  for (const char* e : {"viff_adjyuv", "viff_adjhsl", "viff_rotyuv", "viff_saturate"})
    EXPECT_EQ(misses(e, {}, [](argb p) { return ayuv_to_argb(argb_to_ayuv(p)); }), 0) << e;
  // A whole turn is no turn either; the colour-plane turns leave every channel as it was.
  EXPECT_EQ(misses("viff_rotyuv", {{"qx7_FullRotations", 1}}, [](argb p) { return ayuv_to_argb(argb_to_ayuv(p)); }), 0);
  for (const char* e : {"viff_rotred", "viff_rotgreen", "viff_rotblue"}) {
    EXPECT_EQ(misses(e, {}, [](argb p) { return p; }), 0) << e;
    EXPECT_EQ(misses(e, {{"qx7_RotationAngle", -360}}, [](argb p) { return p; }), 0) << e;
  }
}

TEST(ColourAdjusters, OffsetsAreClampedPerChannel) {
  const struct {
    const char* effect;
    values v;
    argb in, out;
  } rows[] = {
      {"viff_adjrgb", {{"RedAdjust", 0.5}}, 0x80C01020u, 0x80FF1020u},   // 0xC0 + 127 clamps at 255
      {"viff_adjrgb", {{"BlueAdjust", -0.1}}, 0x80C01020u, 0x80C01007u},  // trunc(−25.5) = −25
      {"viff_adjrgb", {{"BlueAdjust", -0.2}}, 0x80C01020u, 0x80C01000u},  // 0x20 − 51 clamps at 0
      {"viff_adjrgb", {{"AlphaAdjust", 1}, {"GreenAdjust", -1}}, 0x40C0FF20u, 0xFFC00020u},
      {"viff_adjrgb", {{"RedAdjust", std::nan("")}}, 0x80C01020u, 0x80C01020u},  // NaN is 0
      {"viff_adjrgb", {{"RedAdjust", -1e300}}, 0x80C01020u, 0x80001020u},
  };
  for (const auto& r : rows) EXPECT_EQ(one_pixel(r.effect, r.v, r.in), r.out) << std::hex << r.in;
  // adjyuv: each part moved by trunc(v × 255) between the conversions, alpha likewise.
  const argb p = 0x70A0B0C0u;
  const ayuv w = argb_to_ayuv(p);
  EXPECT_EQ(one_pixel("viff_adjyuv", {{"WhyAdjust", 0.1}, {"YouAdjust", -0.2}, {"VeeAdjust", 1}, {"AlphaAdjust", -0.5}}, p),
            ayuv_to_rgb(std::min(part(w, 16) + 25, 255), std::max(part(w, 0) - 51, 0), 255, 0));
}

TEST(ColourAdjusters, TheLumaFactorMinusOneInvertsAboutTheCentre) {
  // Centre 0.5 (127.5): Y1 becomes 127 − trunc(Y1 − 127.5); no turn, so U and V stay.
  EXPECT_EQ(misses("viff_adjhsl", {{"qx7_luma_factor", -1}},
                   [](argb p) {
                     const ayuv w = argb_to_ayuv(p);
                     const int y = 127 - static_cast<int>(std::trunc(part(w, 16) - 127.5));
                     return ayuv_to_rgb(std::clamp(y, 0, 255), part(w, 0), part(w, 8), static_cast<int>(p >> 24));
                   }),
            0);
  // The shift comes first, then the stretch: +0.2 (51) and factor 2 about 0.25 (63.75).
  EXPECT_EQ(misses("viff_adjhsl", {{"qx7_luma_adjust", 0.2}, {"qx7_luma_factor", 2}, {"qx7_luma_centre", 0.25}},
                   [](argb p) {
                     const ayuv w = argb_to_ayuv(p);
                     const int y1 = std::min(part(w, 16) + 51, 255);
                     const int y = 63 + static_cast<int>(std::trunc((y1 - 63.75) * 2));
                     return ayuv_to_rgb(std::clamp(y, 0, 255), part(w, 0), part(w, 8), static_cast<int>(p >> 24));
                   }),
            0);
}

TEST(ColourAdjusters, HalfATurnInDegreesOrTurnsIsTheSameAngle) {
  EXPECT_EQ(rotation_angle(180, 0), rotation_angle(0, 0.5));
  for (const char* e : {"viff_adjhsl", "viff_rotyuv", "viff_rotred", "viff_rotgreen", "viff_rotblue"}) {
    plain_project degrees(96, 64, {e}), turns(96, 64, {e});
    degrees.set("qx7_RotationAngle", 180);
    turns.set("qx7_FullRotations", 0.5);
    const std::string a = bytes_of(degrees.render());
    EXPECT_TRUE(a == bytes_of(turns.render())) << e;
    EXPECT_TRUE(a != bytes_of(&degrees.picture)) << e;
  }
}

TEST(ColourAdjusters, HalfATurnNegatesTheVector) {
  // rotblue by 180°: (R − 128, G − 128) negated, 256 clamped to 255; blue and alpha stay.
  EXPECT_EQ(one_pixel("viff_rotblue", {{"qx7_RotationAngle", 180}}, 0x63000042u), 0x63FFFF42u);
  EXPECT_EQ(misses("viff_rotblue", {{"qx7_RotationAngle", 180}},
                   [](argb p) {
                     const int r = std::min(256 - static_cast<int>(argb_red(p)), 255);
                     const int g = std::min(256 - static_cast<int>(argb_green(p)), 255);
                     return make_argb(r, g, static_cast<int>(argb_blue(p)), static_cast<int>(p >> 24));
                   }),
            0);
  // rotred turns (G, B), rotgreen (B, R).
  EXPECT_EQ(one_pixel("viff_rotred", {{"qx7_RotationAngle", 180}}, 0x11223344u), 0x1122CDBCu);
  EXPECT_EQ(one_pixel("viff_rotgreen", {{"qx7_RotationAngle", 180}}, 0x11223344u), 0x11DE33BCu);
  // A quarter turn of rotyuv: (u, v) becomes (−v, u).
  EXPECT_EQ(misses("viff_rotyuv", {{"qx7_RotationAngle", 90}},
                   [](argb p) {
                     const ayuv w = argb_to_ayuv(p);
                     return ayuv_to_rgb(part(w, 16), std::min(256 - part(w, 8), 255), part(w, 0), static_cast<int>(p >> 24));
                   }),
            0);
}

TEST(ColourAdjusters, SaturationScalesTheChromaAboutItsMiddle) {
  for (const double s : {0.1, 0.5, 2.0, 10.0}) {
    EXPECT_EQ(misses("viff_saturate", {{"qx7_satu_ratio", s}},
                     [s](argb p) {
                       const ayuv w = argb_to_ayuv(p);
                       auto scaled = [s](int c) {
                         const double v = s * (c - 128) + 128;
                         return v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<int>(v));
                       };
                       return ayuv_to_rgb(part(w, 16), scaled(part(w, 0)), scaled(part(w, 8)), static_cast<int>(p >> 24));
                     }),
              0)
        << s;
  }
}

TEST(ColourAdjusters, TintAndGradientAtFullAndZeroWeight) {
  const struct {
    const char* effect;
    values v;
    argb in, out;
  } rows[] = {
      // Full red at full weight: 255 becomes 254 (a shift by 8), and the frame turns opaque.
      {"viff_tintrgb", {{"RedValue", 1}, {"AlphaValue", 1}}, 0x20123456u, 0xFFFE0000u},
      // Zero weight: each colour (C × 255) >> 8, still opaque.
      {"viff_tintrgb", {{"RedValue", 1}, {"AlphaValue", 0}}, 0x20FF8001u, 0xFFFE7F00u},
      {"viff_tintrgb", {{"GreenValue", 0.5}, {"AlphaValue", 0.5}}, 0x00FFFFFFu, 0xFF7FBE7Fu},
      // The end colour on an opaque frame, the start colour on a transparent one, alpha kept.
      {"viff_a2rgbgrad", {{"RGBA_to_red", 1}, {"RGBA_to_green", 0.5}, {"RGBA_from_blue", 1}}, 0xFF123456u, 0xFFFE7E00u},
      {"viff_a2rgbgrad", {{"RGBA_to_red", 1}, {"RGBA_to_green", 0.5}, {"RGBA_from_blue", 1}}, 0x00123456u, 0x000000FEu},
      // Halfway: (to × 128 + from × 127) >> 8; the colours' own alphas are not used.
      {"viff_a2rgbgrad", {{"RGBA_to_red", 1}, {"RGBA_from_blue", 1}, {"RGBA_to_alpha", 1}}, 0x80000000u, 0x807F007Eu},
  };
  for (const auto& r : rows) EXPECT_EQ(one_pixel(r.effect, r.v, r.in), r.out) << r.effect << " " << std::hex << r.in;
}

// ---- the colour tools ------------------------------------------------------------------------------

}  // namespace
