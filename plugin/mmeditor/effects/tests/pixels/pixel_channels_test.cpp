// The per-channel filters on their plain effects: the fixed moves, the YUV members against their
// formulas, the stretches, the scaling about a centre, the saturation negative's lengths and the
// saturation measure.
#include <array>
#include <cmath>
#include <vector>

#include "plugin/mmeditor/effects/pixelfilter/i_viff_pxch.h"
#include "plugin/mmeditor/effects/tests/plain_fixture.h"
#include "plugin/mmeditor/effects/yuv_rows.h"
#include "sos/vekpix/colourspace.h"

namespace {

using fxtest::bytes_of;
using fxtest::plain_project;

argb one_pixel(const char* effect, argb in, std::vector<std::pair<const char*, double>> values = {}) {
  pixelimage img;
  fxtest::solid(&img, 8, 8, in);
  plain_project pp(img, {effect});
  for (const auto& [name, value] : values) pp.set(name, value);
  pixelimage* out = pp.render();
  return out ? out->Row(1)[6] : 0xDEADBEEFu;
}

template <class Rule>
int misses(const char* effect, Rule rule, std::vector<std::pair<const char*, double>> values = {}) {
  plain_project pp(128, 96, {effect}, 11);
  for (const auto& [name, value] : values) pp.set(name, value);
  pixelimage* out = pp.render();
  if (!out) return -1;
  int wrong = 0;
  for (int y = 0; y < 96; y++)
    for (int x = 0; x < 128; x++) wrong += out->Row(y)[x] != rule(pp.picture.Row(y)[x]);
  return wrong;
}

int part(ayuv w, int shift) { return static_cast<int>((w >> shift) & 0xFF); }
int clamp_trunc(double v) { return v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<int>(v)); }

TEST(PixelChannels, FixedMovesOfOnePixel) {
  const struct {
    const char* effect;
    argb in, out;
  } rows[] = {
      {"viff_pxch_na", 0x12345678u, 0xED345678u},   {"viff_pxch_nr", 0x12345678u, 0x12CB5678u},
      {"viff_pxch_ng", 0x12345678u, 0x1234A978u},   {"viff_pxch_nb", 0x12345678u, 0x12345687u},
      {"viff_r2alpha", 0x12345678u, 0x34345678u},   {"viff_g2alpha", 0x12345678u, 0x56345678u},
      {"viff_b2alpha", 0x12345678u, 0x78345678u},   {"viff_alpha2r", 0x12345678u, 0x12125678u},
      {"viff_alpha2g", 0x12345678u, 0x12341278u},   {"viff_alpha2b", 0x12345678u, 0x12345612u},
      {"viff_alpha2rgb", 0x12345678u, 0x12121212u}, {"viff_alpha2rgb", 0xFF123456u, 0xFFFFFFFFu},  // opaque: white
      {"viff_swapanr", 0x12345678u, 0x34125678u},   {"viff_swapang", 0x12345678u, 0x56341278u},
      {"viff_swapanb", 0x12345678u, 0x78345612u},
  };
  for (const auto& r : rows) EXPECT_EQ(one_pixel(r.effect, r.in), r.out) << r.effect;
  // Swapping twice gives the frame back.
  for (const char* e : {"viff_swapanr", "viff_swapang", "viff_swapanb"}) {
    plain_project twice(64, 40, {e, e});
    EXPECT_TRUE(bytes_of(twice.render()) == bytes_of(&twice.picture)) << e;
  }
}

TEST(PixelChannels, TheYuvMembersFollowTheirFormulas) {
  auto a_of = [](argb p) { return static_cast<int>(p >> 24); };
  EXPECT_EQ(misses("viff_pxch_ny",
                   [&](argb p) {
                     const ayuv w = argb_to_ayuv(p);
                     return ayuv_to_rgb(255 - part(w, 16), part(w, 0), part(w, 8), a_of(p));
                   }),
            0);
  // The hue turned by π: each part of the chroma negated about 128 (256 clamped to 255).
  EXPECT_EQ(misses("viff_pxch_nh",
                   [&](argb p) {
                     const ayuv w = argb_to_ayuv(p);
                     return ayuv_to_rgb(part(w, 16), std::min(256 - part(w, 0), 255), std::min(256 - part(w, 8), 255), a_of(p));
                   }),
            0);
  const struct {
    const char* effect;
    int (*alpha)(argb);
  } to_alpha[] = {
      {"viff_y2alpha",
       [](argb p) { return clamp_trunc(0.257 * argb_red(p) + 0.504 * argb_green(p) + 0.098 * argb_blue(p) + 16); }},
      {"viff_u2alpha", [](argb p) { return part(argb_to_ayuv(p), 0); }},
      {"viff_v2alpha", [](argb p) { return part(argb_to_ayuv(p), 8); }},
      // The saturation measure of the statistics filters: 2 √(u² + v²), clamped.
      {"viff_s2alpha",
       [](argb p) {
         const double r = argb_red(p), g = argb_green(p), b = argb_blue(p);
         const double u = 0.439 * b - 0.291 * g - 0.148 * r, v = 0.439 * r - 0.368 * g - 0.071 * b;
         return clamp_trunc(2 * std::sqrt(u * u + v * v));
       }},
  };
  for (const auto& t : to_alpha)
    EXPECT_EQ(misses(t.effect, [&](argb p) { return (p & 0x00FFFFFFu) | static_cast<argb>(t.alpha(p)) << 24; }), 0)
        << t.effect;
  EXPECT_EQ(one_pixel("viff_s2alpha", 0x00808080u) >> 24, 0u);  // grey has no saturation
  EXPECT_EQ(one_pixel("viff_s2alpha", 0x00FF0000u) >> 24, 236u);  // 2 √(37.74² + 111.945²)
}

// A colour whose chroma pair is (128 + du, 128 + dv), found among all colours; 0 when there is none.
argb colour_with_chroma(int du, int dv) {
  for (argb c = 0; c < (1u << 24); c++) {
    const ayuv w = argb_to_ayuv(c);
    if (part(w, 0) == 128 + du && part(w, 8) == 128 + dv) return c | 0x7F000000u;
  }
  return 0;
}

TEST(PixelChannels, TheSaturationNegativeSwapsWeakAndStrongColours) {
  // Length 28 becomes 100 (before the parts are truncated).
  for (const auto& [du, dv, u, v] : {std::array{28, 0, 228, 128}, std::array{0, -28, 128, 28}}) {
    const argb c = colour_with_chroma(du, dv);
    ASSERT_NE(c, 0u) << du << "," << dv;
    const ayuv w = argb_to_ayuv(c);
    EXPECT_EQ(one_pixel("viff_pxch_ns", c), ayuv_to_rgb(part(w, 16), u, v, 0x7F)) << du << "," << dv;
  }
  // No colour has a chroma length of 128 or more (the parts stay within 16..240); the table makes such
  // pairs grey.
  const int32_t* table = pxch_rows::saturation_negative_table();
  for (const auto& [u, v] : {std::pair{0, 128}, std::pair{228, 228}, std::pair{255, 0}})
    EXPECT_EQ(table[u | v << 8], 128 | 128 << 8) << u << "," << v;
  EXPECT_EQ(table[156 | 128 << 8], 228 | 128 << 8);
  EXPECT_EQ(table[(128 + 60) | (128 + 80) << 8], 144 | 150 << 8);  // length 100 becomes 28
  EXPECT_EQ(table[192 | 128 << 8], yuv_rows::kKeepPixel);
  EXPECT_EQ(table[128 | 128 << 8], yuv_rows::kKeepPixel);
  // Length 64 keeps its length, and a pixel without chroma has no direction: both stay as they were,
  // not even through the conversion pair.
  for (const auto& [du, dv] : {std::pair{64, 0}, std::pair{0, 0}}) {
    const argb c = colour_with_chroma(du, dv);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(one_pixel("viff_pxch_ns", c), c) << du << "," << dv;
  }
  // The rest of a pattern follows the formula (without a fault on any pixel).
  EXPECT_EQ(misses("viff_pxch_ns",
                   [](argb p) {
                     const ayuv w = argb_to_ayuv(p);
                     const double du = part(w, 0) - 128, dv = part(w, 8) - 128, l = std::sqrt(du * du + dv * dv);
                     const double wanted = std::clamp(128 - l, 0.0, 127.0);
                     if (l == 0 || wanted == l) return p;
                     return ayuv_to_rgb(part(w, 16), clamp_trunc(du * wanted / l + 128), clamp_trunc(dv * wanted / l + 128),
                                        static_cast<int>(p >> 24));
                   }),
            0);
}

TEST(PixelChannels, StretchesOfFlatFullAndPartialRanges) {
  // Alphas 100..200 along a row; colours varied.
  pixelimage partial;
  ASSERT_EQ(partial.Allocate(101, 9), VX_OK);
  for (int y = 0; y < 9; y++)
    for (int x = 0; x < 101; x++) partial.Row(y)[x] = static_cast<argb>(100 + x) << 24 | static_cast<argb>(x * 2 + y);
  plain_project pp(partial, {"viff_pxch_xa"});
  pixelimage* out = pp.render();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Row(4)[0] >> 24, 0u);
  EXPECT_EQ(out->Row(4)[50] >> 24, 127u);  // (50 × 255) / 100 = 127.5, truncated
  EXPECT_EQ(out->Row(4)[100] >> 24, 255u);
  EXPECT_EQ(out->Row(4)[50] & 0xFFFFFFu, partial.Row(4)[50] & 0xFFFFFFu);
  // Flat (every alpha 255) and full (the pattern spans 0..255 in every channel): unchanged.
  pixelimage flat;
  fxtest::solid(&flat, 16, 16, 0xFF405060u);
  for (const char* e : {"viff_pxch_xa", "viff_pxch_xr", "viff_pxch_xg", "viff_pxch_xb", "viff_pxch_xy"}) {
    plain_project f(flat, {e});
    EXPECT_TRUE(bytes_of(f.render()) == bytes_of(&flat)) << e;
    // (Y lies within 16..235, so the luma stretch always has work on a pattern.)
    plain_project full(128, 96, {e}, 5);
    EXPECT_EQ(bytes_of(full.render()) == bytes_of(&full.picture), std::string(e) != "viff_pxch_xy") << e;
  }
  // The colour channels: red 10..60 becomes 0..255 (v − 10) × 255 / 50; the others stay.
  pixelimage reds;
  ASSERT_EQ(reds.Allocate(51, 8), VX_OK);  // (frames are at least 8 × 8)
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 51; x++) reds.Row(y)[x] = 0x80000000u | static_cast<argb>(10 + x) << 16 | 0x3344u;
  plain_project r(reds, {"viff_pxch_xr"});
  out = r.render();
  ASSERT_NE(out, nullptr);
  int wrong = 0;
  for (int x = 0; x < 51; x++) wrong += out->Row(1)[x] != (0x80000000u | static_cast<argb>(x * 255 / 50) << 16 | 0x3344u);
  EXPECT_EQ(wrong, 0);
}

TEST(PixelChannels, TheLumaStretchMapsTheLumaRange) {
  pixelimage greys;
  ASSERT_EQ(greys.Allocate(32, 8), VX_OK);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 32; x++) greys.Row(y)[x] = make_argb(60 + 3 * x, 50 + 2 * x, 70 + x, 200);
  int m = 255, big = 0;
  for (int x = 0; x < 32; x++) {
    m = std::min(m, luma_of(greys.Row(0)[x]));
    big = std::max(big, luma_of(greys.Row(0)[x]));
  }
  plain_project pp(greys, {"viff_pxch_xy"});
  pixelimage* out = pp.render();
  ASSERT_NE(out, nullptr);
  int wrong = 0;
  for (int x = 0; x < 32; x++) {
    const argb p = greys.Row(2)[x];
    const ayuv w = argb_to_ayuv(p);
    wrong += out->Row(2)[x] != ayuv_to_rgb((part(w, 16) - m) * 255 / (big - m), part(w, 0), part(w, 8), 200);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(PixelChannels, ScalingAboutACentre) {
  // Centre 0.5 (127.5), factor 2: red 200 gives 127 + trunc(145) = 272, clamped to 255; red 0 gives
  // 127 + trunc(−255) = −128, clamped to 0; red 128 gives 127 + 1.
  const struct {
    argb in, out;
  } rows[] = {{0x10C81122u, 0x10FF1122u}, {0x10001122u, 0x10001122u}, {0x10801122u, 0x10801122u}};
  for (const auto& r : rows)
    EXPECT_EQ(one_pixel("viff_pxch_mr", r.in, {{"PixChanMulFactor", 2}}), r.out) << std::hex << r.in;
  // Factor 0: every value trunc(c); −1: mirrored about c; 1: unchanged (also above a centre with a
  // fraction).
  for (const auto& [effect, shift] : {std::pair{"viff_pxch_ma", 24}, std::pair{"viff_pxch_mg", 8}, std::pair{"viff_pxch_mb", 0}}) {
    for (const double k : {0.0, -1.0, 1.0, 0.5}) {
      EXPECT_EQ(misses(effect,
                       [&](argb p) {
                         const int v = static_cast<int>((p >> shift) & 0xFF);
                         const int scaled = k == 1 ? v : clamp_trunc(127 + std::trunc(k * (v - 127.5)));
                         return (p & ~(0xFFu << shift)) | static_cast<argb>(scaled) << shift;
                       },
                       {{"PixChanMulFactor", k}}),
                0)
          << effect << " " << k;
    }
  }
  EXPECT_EQ(misses("viff_pxch_my",
                   [](argb p) {
                     const ayuv w = argb_to_ayuv(p);
                     const int y = clamp_trunc(51 + std::trunc(-3 * (part(w, 16) - 51.0)));
                     return ayuv_to_rgb(y, part(w, 0), part(w, 8), static_cast<int>(p >> 24));
                   },
                   {{"PixChanMulCentre", 0.2}, {"PixChanMulFactor", -3}}),
            0);
}

}  // namespace
