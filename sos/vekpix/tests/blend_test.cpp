// Tests of the blend rules, whole-image blends and the neighbourhood filters.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "sos/vekpix/blend.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/ktext/kresult.h"

namespace {

argb apply_opaque(argb c, argb p, int a) {
  blend_pixel_opaque(&c, reinterpret_cast<uint8_t*>(&p), a);
  return p;
}

argb apply_blend(argb c, argb p, int a) {
  blend_pixel(&c, reinterpret_cast<uint8_t*>(&p), a);
  return p;
}

TEST(BlendRules, Goldens) {
  EXPECT_EQ(apply_opaque(0xFFFFFFFFu, 0xFF000000u, 255), 0xFFFEFEFEu);  // white over black: 254
  EXPECT_EQ(apply_opaque(0xFFFFFFFFu, 0x00102030u, 0), 0xFF0F1F2Fu);    // weight 0: (v × 255) >> 8
  EXPECT_EQ(apply_opaque(0x00FF0000u, 0x80000000u, 0x1FF), 0xFFFE0000u);  // low byte of the weight
  EXPECT_EQ(apply_blend(0xFFFFFFFFu, 0x00000000u, 255), 0xFEFEFEFEu);     // alpha blended too
  EXPECT_EQ(apply_blend(0x80402010u, 0x10204080u, 128), static_cast<argb>(((0x80 * 128 + 0x10 * 127) >> 8) << 24 |
                                                                        ((0x40 * 128 + 0x20 * 127) >> 8) << 16 |
                                                                        ((0x20 * 128 + 0x40 * 127) >> 8) << 8 |
                                                                        ((0x10 * 128 + 0x80 * 127) >> 8)));
  argb p = 0x7F102030u;
  invert_pixel(reinterpret_cast<uint8_t*>(&p));
  EXPECT_EQ(p, 0x7FEFDFCFu);
}

TEST(BlendRules, UnderRules) {
  argb c = 0xC8204060u;  // alpha 200
  argb opaque = 0xFF010203u;
  fill_pixel_under(&c, reinterpret_cast<uint8_t*>(&opaque));
  EXPECT_EQ(opaque, 0xFF010203u);
  argb clear = 0x00000000u;
  fill_pixel_under(&c, reinterpret_cast<uint8_t*>(&clear));  // k = 200
  EXPECT_EQ(clear, static_cast<argb>(200u << 24 | ((0x20u * 200) >> 8) << 16 | ((0x40u * 200) >> 8) << 8 |
                                     ((0x60u * 200) >> 8)));
  argb none = 0x00FFFFFFu;
  argb half = 0x80000000u;
  fill_pixel_under(&none, reinterpret_cast<uint8_t*>(&half));  // c transparent: nothing
  EXPECT_EQ(half, 0x80000000u);
  argb faint = 0x01FFFFFFu;  // k = 1 × 1 / 255 = 0: nothing
  fill_pixel_under(&faint, reinterpret_cast<uint8_t*>(&half));
  EXPECT_EQ(half, 0x80000000u);

  argb under = 0x40102030u;  // t = 0x40
  argb src = 0xFFFFFFFFu;
  blend_pixel_under(&src, reinterpret_cast<uint8_t*>(&under));
  const uint32_t t = 0x40;
  EXPECT_EQ(under >> 24, (255 * (255 - t) + t * t) >> 8);
  EXPECT_EQ((under >> 16) & 0xFF, (255 * (255 - t) + 0x10 * t) >> 8);
}

// The two-channels-per-word arithmetic equals the per-channel rule for every colour byte, pixel
// byte and weight (2^24 cases), in every channel.
TEST(BlendRules, WordFormsEqualChannelRuleExhaustively) {
  int mismatches = 0;
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t c = 0; c < 256; ++c) {
      for (uint32_t p = 0; p < 256; ++p) {
        const uint32_t v = (c * a + p * (255 - a)) >> 8;
        const argb cw = c * 0x01010101u;
        const argb pw = p * 0x01010101u;
        if (blend_word(cw, pw, a) != v * 0x01010101u ||
            blend_word_opaque(cw, pw, a) != (0xFF000000u | v * 0x00010101u)) {
          if (++mismatches < 5) ADD_FAILURE() << c << " " << p << " " << a;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Distinct channels do not disturb each other.
  std::mt19937 rng(7);
  for (int i = 0; i < 100000; ++i) {
    const argb c = rng(), p = rng();
    const uint32_t a = rng() & 0xFF;
    argb want = 0;
    for (int s = 0; s < 32; s += 8) want |= ((((c >> s) & 0xFF) * a + ((p >> s) & 0xFF) * (255 - a)) >> 8) << s;
    ASSERT_EQ(blend_word(c, p, a), want);
  }
}

TEST(BlendRules, ColourSumAndDivider) {
  coloursum s;
  s.Add(0x04030201u);
  s.Add(0x04030201u);
  s.DivideBy(2);
  EXPECT_EQ(s.blue, 1u);
  EXPECT_EQ(s.alpha, 4u);
  s.DivideBy(0);
  EXPECT_EQ(s.red, 255u);
  // The window counts: every sum a window can hold, and every edge difference (three channels,
  // strict halves of n × r cells) over three times the count.
  for (uint32_t n = 3; n <= 31; n += 2) {
    const uint32_t d = n * n;
    const exact_divider div(d);
    for (uint32_t x = 0; x <= d * 255; ++x) ASSERT_EQ(div(x), x / d) << x << "/" << d;
    const exact_divider div3(3 * d);
    for (uint32_t x = 0; x <= 3 * 255 * n * (n / 2); ++x) ASSERT_EQ(div3(x), x / (3 * d)) << x << "/" << 3 * d;
  }
}

TEST(WholeImageBlends, ColourCheckerOverInto) {
  pixelimage img;
  ASSERT_EQ(img.Allocate(4, 2), VX_OK);
  const argb black = 0xFF000000u, white = 0xFFFFFFFFu;
  img.Fill(&black);
  img.BlendColour(&white, 255);
  EXPECT_EQ(img.Row(1)[3], 0xFFFEFEFEu);

  img.Fill(&black);
  const argb c1 = 0xFFFFFFFFu, c2 = 0x80FF0000u;
  img.DrawChecker(&c1, &c2, 2);
  EXPECT_EQ(img.Row(0)[0], 0xFFFEFEFEu);
  EXPECT_EQ(img.Row(0)[2], apply_opaque(c2, black, 0x80));
  EXPECT_EQ(img.Row(1)[3], apply_opaque(c2, black, 0x80));

  // BlendOver: transparent source pixels leave dst alone; a larger source stays inside dst.
  pixelimage src;
  ASSERT_EQ(src.Allocate(6, 6), VX_OK);
  const argb red = 0x80FF0000u;
  src.Fill(&red);
  src.Row(0)[1] = 0x00FFFFFFu;
  std::vector<argb> guard(16, 0x12345678u);
  pixelimage dst;
  ASSERT_EQ(dst.Allocate(2, 2, guard.data()), VX_OK);
  dst.stride = 4;
  const argb grey = 0x40404040u;
  dst.Fill(&grey);
  src.BlendOver(&dst);
  EXPECT_EQ(guard[0], apply_opaque(red, grey, 0x80));
  EXPECT_EQ(guard[1], grey);
  EXPECT_EQ(guard[2], 0x12345678u);
  EXPECT_EQ(guard[5], apply_opaque(red, grey, 0x80));
  for (size_t i = 6; i < guard.size(); ++i) EXPECT_EQ(guard[i], 0x12345678u) << i;

  EXPECT_EQ(src.BlendInto(&dst, 255), VX_FAIL);
  pixelimage same;
  ASSERT_EQ(same.Allocate(6, 6), VX_OK);
  same.Fill(&grey);
  ASSERT_EQ(src.BlendInto(&same, 100), VX_OK);
  EXPECT_EQ(same.Row(5)[5], apply_blend(red, grey, 100));
}

void random_image(pixelimage& img, int w, int h, uint32_t seed) {
  ASSERT_EQ(img.Allocate(w, h), VX_OK);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.Row(y)[x] = rng();
}

void expect_same_pixels(const pixelimage& a, const pixelimage& b) {
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) ASSERT_EQ(a.Row(y)[x], b.Row(y)[x]) << x << "," << y;
}

// The running-sum filters give exactly what the per-pixel window functions give, on a strided view,
// for radii inside and outside 1..15, with and without a reused scratch image. Blocks of solid
// colour over the noise give strong edges in every direction.
TEST(NeighbourhoodFilters, RunningSumsEqualWindowFunctions) {
  pixelimage scratch;
  for (int radius : {-3, 0, 1, 2, 5, 15, 40}) {
    SCOPED_TRACE(radius);
    pixelimage base;
    random_image(base, 37, 23, 11 + radius);
    // Alpha 0 on some pixels so that the choke's early exit is taken.
    for (int x = 0; x < 37; x += 3) base.Row(x % 23)[x] &= 0x00FFFFFFu;
    for (int y = 0; y < 23; ++y) {
      for (int x = 0; x < 37; ++x) {
        if ((x / 6 + y / 5) % 3 == 0) base.Row(y)[x] = 0xFFFFFFFFu;
        if (x > y + 20) base.Row(y)[x] = 0xFF000000u;
      }
    }
    pixelimage view;
    view.ViewOf(&base);
    const intrect r(2, 1, 35, 22);
    ASSERT_EQ(view.Crop(&r), VX_OK);

    pixelimage fast, slow;
    double softness = 0.3;
    struct filter {
      int32_t (*fast)(pixelimage*, int, pixelimage*, double);
      neighbourhood_fn fn;
    } filters[] = {
        {[](pixelimage* i, int rr, pixelimage* s, double) { return i->BlurColour(rr, s); }, window_mean_colour},
        {[](pixelimage* i, int rr, pixelimage* s, double) { return i->BlurAlpha(rr, s); }, window_mean_alpha},
        {[](pixelimage* i, int rr, pixelimage* s, double sf) { return i->ChokeAlpha(rr, sf, s); }, window_choke_alpha},
        {[](pixelimage* i, int rr, pixelimage* s, double) { return i->EdgeDetect(rr, s); }, edge_strength},
        {[](pixelimage* i, int rr, pixelimage* s, double) { return i->EdgeToAlpha(rr, s); }, edge_strength_alpha},
    };
    for (const auto& f : filters) {
      ASSERT_EQ(view.CopyTo(&fast), VX_OK);
      ASSERT_EQ(view.CopyTo(&slow), VX_OK);
      ASSERT_EQ(f.fast(&fast, radius, &scratch, softness), VX_OK);
      ASSERT_EQ(slow.ApplyNeighbourhood(radius, f.fn, &softness, nullptr), VX_OK);
      expect_same_pixels(fast, slow);
    }
  }
}

TEST(NeighbourhoodFilters, ApplyNeighbourhoodBorderAndErrors) {
  pixelimage img;
  ASSERT_EQ(img.Allocate(3, 2), VX_OK);
  EXPECT_EQ(img.ApplyNeighbourhood(1, nullptr, nullptr, nullptr), VX_BADARG);
  // A function that returns the window's top-left pixel shows the repeated border.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) img.Row(y)[x] = static_cast<argb>(10 * y + x);
  pixelimage scratch;
  ASSERT_EQ(img.ApplyNeighbourhood(0, [](const pixelimage* w) { return w->pixels[0]; }, nullptr, &scratch), VX_OK);
  EXPECT_EQ(scratch.width, 5);  // radius 0 behaves as 1
  EXPECT_EQ(scratch.height, 4);
  pixelimage copy;
  ASSERT_EQ(img.CopyTo(&copy), VX_OK);
  ASSERT_EQ(copy.ApplyNeighbourhood(40, [](const pixelimage* w) { return w->pixels[0]; }, nullptr, &scratch), VX_OK);
  EXPECT_EQ(scratch.width, 3 + 2 * 15);  // radius 40 behaves as 15
  const argb expected[2][3] = {{0, 0, 1}, {0, 0, 1}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(img.Row(y)[x], expected[y][x]) << x << "," << y;

  // The user word carries the data pointer.
  int marker = 0;
  ASSERT_EQ(img.ApplyNeighbourhood(
                2,
                [](const pixelimage* w) {
                  return static_cast<argb>(w->user != nullptr) | static_cast<argb>(w->width) << 8;
                },
                &marker, nullptr),
            VX_OK);
  EXPECT_EQ(img.Row(1)[2], 0x501u);

  // An image whose scratch would exceed the size cap fails with 1 and is left unchanged.
  pixelimage wide;
  ASSERT_EQ(wide.Allocate(16384, 1), VX_OK);
  const argb c = 0x01020304u;
  wide.Fill(&c);
  EXPECT_EQ(wide.BlurColour(1, nullptr), VX_FAIL);
  EXPECT_EQ(wide.EdgeDetect(1, nullptr), VX_FAIL);
  EXPECT_EQ(wide.Row(0)[5], c);
}

TEST(NeighbourhoodFilters, UniformImages) {
  pixelimage img;
  ASSERT_EQ(img.Allocate(7, 5), VX_OK);
  const argb c = 0x80336699u;
  img.Fill(&c);
  ASSERT_EQ(img.BlurColour(1, nullptr), VX_OK);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(img.Row(y)[x], c);
  ASSERT_EQ(img.EdgeDetect(2, nullptr), VX_OK);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(img.Row(y)[x], 0u);
}

TEST(NeighbourhoodFilters, EdgeStrength) {
  // A 3 × 3 window: left column white, the rest black. left sum 3 × 255 per channel, right 0
  // (the middle column counts in both): d = 3 × 765, e = 2295 / 27 = 85.
  pixelimage win;
  ASSERT_EQ(win.Allocate(3, 3), VX_OK);
  const argb black = 0xFF000000u;
  win.Fill(&black);
  for (int y = 0; y < 3; ++y) win.Row(y)[0] = 0xFFFFFFFFu;
  EXPECT_EQ(edge_strength(&win), 0x55555555u);
  EXPECT_EQ(edge_strength_alpha(&win), 0x55000000u);  // centre colour black, alpha e
  pixelimage flat;
  ASSERT_EQ(flat.Allocate(3, 2), VX_OK);
  EXPECT_EQ(edge_strength(&flat), black_alpha(0));  // not square

  // On an image: a vertical edge gives the strength along it, 0 far from it.
  pixelimage img;
  ASSERT_EQ(img.Allocate(8, 3), VX_OK);
  img.Fill(&black);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) img.Row(y)[x] = 0xFFFFFFFFu;
  pixelimage copy;
  ASSERT_EQ(img.CopyTo(&copy), VX_OK);
  ASSERT_EQ(img.EdgeDetect(1, nullptr), VX_OK);
  EXPECT_EQ(img.Row(1)[0], 0u);
  EXPECT_EQ(img.Row(1)[4], 0x55555555u);
  EXPECT_EQ(img.Row(1)[7], 0u);
  ASSERT_EQ(copy.EdgeToAlpha(1, nullptr), VX_OK);
  EXPECT_EQ(copy.Row(1)[4], 0x55000000u);
  EXPECT_EQ(copy.Row(1)[3], 0x55FFFFFFu);
}

TEST(NeighbourhoodFilters, ChokeThresholds) {
  // 3 × 3 windows: half = 9 × 255 / 2 = 1147.
  pixelimage img;
  ASSERT_EQ(img.Allocate(5, 1), VX_OK);
  const argb alphas[5] = {0x00FFFFFFu, 0xFF000000u, 0xFF000000u, 0x01000000u, 0x00000000u};
  for (int x = 0; x < 5; ++x) img.Row(0)[x] = alphas[x];
  pixelimage hard;
  ASSERT_EQ(img.CopyTo(&hard), VX_OK);
  ASSERT_EQ(hard.ChokeAlpha(1, 0.0, nullptr), VX_OK);
  EXPECT_EQ(hard.Row(0)[0], 0x00FFFFFFu);  // alpha 0 stays whatever the neighbours
  EXPECT_EQ(hard.Row(0)[1] >> 24, 255u);   // window sum 3 × 510 = 1530 > 1147
  EXPECT_EQ(hard.Row(0)[2] >> 24, 255u);   // 3 × 511 = 1533
  EXPECT_EQ(hard.Row(0)[3] >> 24, 0u);     // 3 × 256 = 768
  EXPECT_EQ(hard.Row(0)[4], 0u);
  ASSERT_EQ(img.ChokeAlpha(1, 1.0, nullptr), VX_OK);  // high = 2294: ramp
  EXPECT_EQ(img.Row(0)[1] >> 24, (1530u - 1147) * 255 / (2294 - 1147));
}

}  // namespace
