// Tests of the row kernels: every form equals the blend rule for every colour byte, pixel byte and
// weight (2^24 cases per kernel), and the box-filter sums agree between forms on any row length.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "sos/vekpix/pixelrows.h"

namespace {

// Dividing by 256 instead of 255 means that neither end of the weight range is exact: 255 over 0
// at weight 255 gives 254, and a pixel of 255 at weight 0 also drops to 254.
uint32_t rule(uint32_t c, uint32_t p, uint32_t a) { return (c * a + p * (255 - a)) >> 8; }

// One implementation of the row kernels as function pointers, so that each test can run the same
// checks on all of them. The initialisers are positional, and the two conversion rows share a
// signature, so swapping them would still compile.
struct kernels {
  const char* name;
  void (*blend_row)(const argb*, argb*, size_t, uint32_t);
  void (*blend_colour_row)(argb, argb*, size_t, uint32_t);
  void (*blend_over_row)(const argb*, argb*, size_t);
  void (*fill_row)(argb*, size_t, argb);
  void (*column_update)(uint16_t*, const argb*, const argb*, size_t);
  void (*rgb_to_ayuv_row)(argb*, size_t);
  void (*ayuv_to_argb_row)(argb*, size_t);
};

// The plain form comes first, and BoxSumsAgree uses that order for its reference. The SSE2 form is
// added only where the compiler targets it.
std::vector<kernels> all_kernels() {
  std::vector<kernels> k = {{"plain", pixelrows::plain::blend_row, pixelrows::plain::blend_colour_row,
                             pixelrows::plain::blend_over_row, pixelrows::plain::fill_row,
                             pixelrows::plain::column_update, pixelrows::plain::rgb_to_ayuv_row,
                             pixelrows::plain::ayuv_to_argb_row}};
#if defined(__SSE2__)
  k.push_back({"sse2", pixelrows::sse2::blend_row, pixelrows::sse2::blend_colour_row, pixelrows::sse2::blend_over_row,
               pixelrows::sse2::fill_row, pixelrows::sse2::column_update, pixelrows::sse2::rgb_to_ayuv_row,
               pixelrows::sse2::ayuv_to_argb_row});
#endif
  return k;
}

TEST(PixelRows, BlendKernelsEqualRuleExhaustively) {
  std::vector<argb> src(65536), dst(65536);
  for (const auto& k : all_kernels()) {
    SCOPED_TRACE(k.name);
    // Mismatches are counted and asserted once per kernel, which avoids millions of separate
    // assertions. The loop stops after the first weight with an error.
    int bad = 0;
    for (uint32_t a = 0; a < 256 && bad == 0; ++a) {
      // blend_row: every (c, p) pair at weight a, c and p in all four channels.
      for (uint32_t i = 0; i < 65536; ++i) {
        // The high byte of i is the colour and the low byte the pixel, so 65536 entries hold every
        // pair. Multiplying by 0x01010101 repeats the byte in all four channels.
        src[i] = (i >> 8) * 0x01010101u;
        dst[i] = (i & 0xFF) * 0x01010101u;
      }
      k.blend_row(src.data(), dst.data(), dst.size(), a);
      for (uint32_t i = 0; i < 65536; ++i) bad += dst[i] != rule(i >> 8, i & 0xFF, a) * 0x01010101u;
      // blend_over_row: the weight is the source's alpha; alpha 0 leaves the pixel.
      for (uint32_t i = 0; i < 65536; ++i) {
        src[i] = a << 24 | (i >> 8) * 0x010101u;
        dst[i] = (i & 0xFF) * 0x01010101u;
      }
      k.blend_over_row(src.data(), dst.data(), dst.size());
      for (uint32_t i = 0; i < 65536; ++i) {
        // Alpha 0 is a true skip: a pixel of 255 stays 255, where the rule would give 254. With
        // any other weight the resulting alpha is 255.
        const argb want = a == 0 ? (i & 0xFF) * 0x01010101u : 0xFF000000u | rule(i >> 8, i & 0xFF, a) * 0x010101u;
        bad += dst[i] != want;
      }
      // blend_colour_row: one colour per call.
      for (uint32_t c = 0; c < 256; ++c) {
        // The kernel works in place, so the pixels are refilled for each colour. Unlike
        // blend_over_row, weight 0 is no skip here: the rule still applies and alpha becomes 255.
        for (uint32_t p = 0; p < 256; ++p) dst[p] = p * 0x01010101u;
        k.blend_colour_row(c * 0x01010101u, dst.data(), 256, a);
        for (uint32_t p = 0; p < 256; ++p) bad += dst[p] != (0xFF000000u | rule(c, p, a) * 0x010101u);
      }
    }
    EXPECT_EQ(bad, 0);
  }
}

// The conversion as defined, in doubles.
int clamp_trunc(double v) {
  // Cuts toward zero before clamping, so 235.045 gives 235 and -0.5 gives 0. Rounding to nearest
  // would not match the kernels.
  const int t = static_cast<int>(std::trunc(v));
  return t < 0 ? 0 : (t > 255 ? 255 : t);
}

TEST(PixelRows, RgbToYuvEqualsFormulaForAllColours) {
  std::vector<argb> row(65536);
  for (const auto& k : all_kernels()) {
    SCOPED_TRACE(k.name);
    int bad = 0;
    for (uint32_t r = 0; r < 256; ++r) {
      for (uint32_t i = 0; i < 65536; ++i) row[i] = (i & 0xFF) << 24 | r << 16 | i;  // alpha varies too
      k.rgb_to_ayuv_row(row.data(), row.size() - (r & 3));  // tails of 0 to 3 pixels
      // Checks just the pixels that were converted. The remaining 0 to 3 still hold their input,
      // and the row is refilled for the next red value.
      for (uint32_t i = 0; i < 65536 - (r & 3); ++i) {
        const int g = static_cast<int>(i >> 8), b = static_cast<int>(i & 0xFF), rr = static_cast<int>(r);
        const uint32_t y = clamp_trunc(0.257 * rr + 0.504 * g + 0.098 * b + 16);
        const uint32_t u = clamp_trunc(0.439 * b - 0.291 * g - 0.148 * rr + 128);
        const uint32_t v = clamp_trunc(0.439 * rr - 0.368 * g - 0.071 * b + 128);
        // Y takes the place of red, V that of green and U that of blue, while alpha passes through
        // unchanged.
        bad += row[i] != ((i & 0xFF) << 24 | y << 16 | v << 8 | u);
      }
    }
    EXPECT_EQ(bad, 0);
  }
}

// Covers all Y, U and V triples, including those no RGB colour produces, so both clamps are
// reached: Y = 255 with V = 255 gives a red of about 429, and Y = 0 with V = 0 one of about -175.
TEST(PixelRows, YuvToRgbEqualsFormulaForAllWords) {
  std::vector<argb> row(65536);
  for (const auto& k : all_kernels()) {
    SCOPED_TRACE(k.name);
    int bad = 0;
    for (uint32_t y = 0; y < 256; ++y) {
      for (uint32_t i = 0; i < 65536; ++i) row[i] = (i & 0xFF) << 24 | y << 16 | i;  // V = i >> 8, U = i & 0xFF
      k.ayuv_to_argb_row(row.data(), row.size() - (y & 3));
      for (uint32_t i = 0; i < 65536 - (y & 3); ++i) {
        const int yy = static_cast<int>(y), u = static_cast<int>(i & 0xFF), v = static_cast<int>(i >> 8);
        const uint32_t r = clamp_trunc(yy + 1.370705 * (v - 128));
        const uint32_t g = clamp_trunc(yy - 0.698001 * (v - 128) - 0.337633 * (u - 128));
        const uint32_t b = clamp_trunc(yy + 1.732446 * (u - 128));
        bad += row[i] != ((i & 0xFF) << 24 | r << 16 | g << 8 | b);
      }
    }
    EXPECT_EQ(bad, 0);
  }
}

TEST(PixelRows, OddLengthsAndMixedChannels) {
  std::mt19937 rng(3);
  for (const auto& k : all_kernels()) {
    SCOPED_TRACE(k.name);
    for (size_t n = 0; n < 19; ++n) {
      // One pixel more than the kernels are told about: it serves as the guard, and data() is a
      // real buffer even when n is 0.
      std::vector<argb> s(n + 1), d(n + 1), want(n + 1);
      for (size_t i = 0; i <= n; ++i) {
        s[i] = rng();
        d[i] = rng();
        // Gives every third pixel alpha 0, so that blend_over_row meets skipped and blended pixels
        // side by side.
        if (i % 3 == 0) s[i] &= 0x00FFFFFFu;
      }
      // Not limited to 0..255, so the forms have to agree on larger weights as well.
      const uint32_t a = rng();
      want = d;
      pixelrows::plain::blend_row(s.data(), want.data(), n, a);
      auto got = d;
      k.blend_row(s.data(), got.data(), n, a);
      EXPECT_EQ(got, want) << n;  // including the untouched guard pixel at n
      want = d;
      pixelrows::plain::blend_over_row(s.data(), want.data(), n);
      got = d;
      k.blend_over_row(s.data(), got.data(), n);
      EXPECT_EQ(got, want) << n;
      got = d;
      k.fill_row(got.data(), n, 0x12345678u);
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(got[i], 0x12345678u);
      EXPECT_EQ(got[n], d[n]);
    }
  }
}

TEST(PixelRows, BoxSumsAgree) {
  std::mt19937 rng(5);
  // A column sum reaches at most 31 × 255 = 7905 and fits in 16 bits. A full window sum of up to
  // 961 × 255 = 245055 does not.
  for (const int win : {3, 11, 31}) {
    const size_t n = 37;
    // Output x sums columns x to x + win - 1, so 37 outputs with a window of 3 need 39 columns.
    // The extra row below allows one slide downwards.
    const size_t cols = n + win - 1;
    std::vector<std::vector<argb>> rows(win + 1, std::vector<argb>(cols));
    for (auto& r : rows)
      for (auto& p : r) p = rng();
    std::vector<argb> centres(n);
    for (auto& c : centres) c = rng();
    const exact_divider div(static_cast<uint32_t>(win * win));
    // Combines the quotient, the alpha sum and the centre pixel in one word, so that the
    // comparison covers all three arguments.
    auto finish = [](argb q, uint32_t alpha_sum, argb centre) { return q ^ centre ^ alpha_sum * 2654435761u; };
    std::vector<std::vector<argb>> outs;
    for (const auto& k : all_kernels()) {
      std::vector<uint16_t> col(cols * 4, 0);
      // A null third argument means that no row leaves the window, which is how the first win rows
      // are added up.
      for (int y = 0; y < win; ++y) k.column_update(col.data(), rows[y].data(), nullptr, cols);
      k.column_update(col.data(), rows[win].data(), rows[0].data(), cols);  // slide down one row
      // Reference: the sums of rows 1..win counted directly.
      for (size_t x = 0; x < cols; ++x) {
        for (int ch = 0; ch < 4; ++ch) {
          uint32_t s = 0;
          for (int y = 1; y <= win; ++y) s += (rows[y][x] >> (8 * ch)) & 0xFF;
          // Four sums per pixel, with the lowest byte of the pixel first.
          ASSERT_EQ(col[4 * x + ch], s);
        }
      }
      std::vector<argb> out(n);
      pixelrows::plain::box_row(col.data(), n, win, div, centres.data(), out.data(), finish);
      outs.push_back(out);
#if defined(__SSE2__)
      pixelrows::sse2::box_row(col.data(), n, win, div, centres.data(), out.data(), finish);
      outs.push_back(out);
#endif
    }
    for (const auto& o : outs) EXPECT_EQ(o, outs[0]);
    // And the first output against a direct window sum.
    uint32_t sums[4] = {};
    for (int y = 1; y <= win; ++y)
      for (int x = 0; x < win; ++x)
        for (int ch = 0; ch < 4; ++ch) sums[ch] += (rows[y][x] >> (8 * ch)) & 0xFF;
    // The division truncates in each channel, but finish receives the alpha sum undivided.
    const argb q = (sums[0] / (win * win)) | (sums[1] / (win * win)) << 8 | (sums[2] / (win * win)) << 16 |
                   (sums[3] / (win * win)) << 24;
    EXPECT_EQ(outs[0][0], finish(q, sums[3], centres[0]));
  }
}

}  // namespace
