// The row kernels of the pixel effects: the fast forms give the plain forms' results for every input.
#include "plugin/mmeditor/effects/effect_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sos/vekpix/blend.h"
#include "sos/vekpix/colourspace.h"

namespace {

using row_fn = void (*)(argb*, size_t);

// Every form of the grey kernel this machine runs.
std::vector<std::pair<const char*, row_fn>> grey_forms() {
  std::vector<std::pair<const char*, row_fn>> forms = {{"chosen", effect_rows::grey_row},
                                                       {"plain", effect_rows::plain::grey_row}};
#if defined(__SSE2__)
  forms.push_back({"sse2", effect_rows::grey_row_sse2});
  // AVX2 is asked for at run time, since a build with SSE2 may run on a processor that lacks it
  // and the call would then fault.
  if (effect_rows::has_avx2()) forms.push_back({"avx2", effect_rows::grey_row_avx2});
#endif
  return forms;
}

TEST(EffectRows, GreyIsTheLumaFormulaForEveryColour) {
  std::vector<argb> expected(1 << 16), row(1 << 16);
  for (const auto& [form, grey] : grey_forms()) {
    int wrong = 0;
    for (uint32_t high = 0; high < 256; high++) {
      for (uint32_t i = 0; i < row.size(); i++) {
        // The index supplies green and blue, the outer loop red, so all 2^24 colours pass. As 37
        // is odd, alpha also takes each of its 256 values once: red 7 goes with 259 & 0xFF = 3.
        const argb p = (((high * 37) & 0xFF) << 24) | high << 16 | i;
        row[i] = p;
        // White gives 0.859 × 255 + 16 = 235.045, cut to 235, so the grey fits its byte and the
        // shifts below cannot spill into a neighbour.
        const uint32_t g =
            static_cast<uint32_t>(std::trunc(0.257 * argb_red(p) + 0.504 * argb_green(p) + 0.098 * argb_blue(p) + 16));
        // Pixel 0 lies before the start handed to the kernel and must keep its value.
        expected[i] = i == 0 ? p : (p & 0xFF000000u) | g << 16 | g << 8 | g;
      }
      grey(row.data() + 1, row.size() - 1);  // an odd start and length: the tails too
      for (size_t i = 0; i < row.size(); i++) wrong += row[i] != expected[i];
    }
    EXPECT_EQ(wrong, 0) << form;
  }
}

TEST(EffectRows, AWeightPerPixelBlendsAsTheBlendRule) {
  // Every weight over every pair of channel values (each channel of the two words its own pair), from
  // an odd start and with an odd length so that the tail runs too.
  std::vector<argb> s(65536 + 1), d(s.size()), expected(s.size());
  std::vector<uint32_t> w(s.size());
  int wrong = 0;
  for (uint32_t weight = 0; weight < 256; weight++) {
    for (uint32_t i = 0; i < s.size(); i++) {
      const uint32_t a = i & 0xFF, b = (i >> 8) & 0xFF;
      // With a = 0x10 and b = 0x20 the words are 0x10EF10EF and 0xDF20DF20, so neighbouring
      // channels blend different pairs.
      s[i] = a * 0x01010101u ^ 0x00FF00FFu;
      d[i] = b * 0x01010101u ^ 0xFF00FF00u;
      // Neighbours differ in weight, which shows up a kernel that spreads one weight over a group;
      // over the 256 passes each position meets every weight.
      w[i] = (weight + i) & 0xFF;
      expected[i] = i == 0 ? d[i] : blend_word(s[i], d[i], w[i]);
    }
    effect_rows::blend_weights_row(s.data() + 1, d.data() + 1, s.size() - 1, w.data() + 1);
    for (size_t i = 0; i < s.size(); i++) wrong += d[i] != expected[i];
  }
  EXPECT_EQ(wrong, 0);
}

TEST(EffectRows, TheFourRowDitherIsTheRowByRowDither) {
  uint32_t seed = 99;
  for (const uint32_t keep : {0xFFF0F0F0u, 0xFFE0E0C0u, 0xC0C0C0C0u, 0x80FF0F01u}) {
    for (const size_t n : {size_t{1}, size_t{3}, size_t{4}, size_t{17}, size_t{64}}) {
      // Counts 1 to 9 cover zero, one and two full groups of four, with rows left over.
      for (int count = 1; count <= 9; count++) {
        std::vector<std::vector<argb>> fast(static_cast<size_t>(count), std::vector<argb>(n));
        for (auto& r : fast)
          for (argb& p : r) p = seed = seed * 1664525u + 1013904223u;
        // Copied before the dither, which works in place.
        auto plain = fast;
        std::vector<argb*> rows;
        for (auto& r : fast) rows.push_back(r.data());
        effect_rows::dither_rows(rows.data(), count, n, keep);
        for (auto& r : plain) effect_rows::plain::dither_row(r.data(), n, keep);
        EXPECT_EQ(fast, plain) << std::hex << keep << std::dec << " n " << n << " rows " << count;
      }
    }
  }
}

TEST(EffectRows, TheYuvRowsAreThePerPixelConversions) {
  std::vector<argb> row(4099);
  uint32_t seed = 5;
  for (argb& p : row) p = seed = seed * 1664525u + 1013904223u;
  std::vector<argb> negated = row, masked = row;
  effect_rows::negate_luma_row(negated.data(), negated.size());
  effect_rows::mask_yuv_row(masked.data(), masked.size(), 0xC0F0E0FFu);
  int wrong = 0;
  for (size_t i = 0; i < row.size(); i++) {
    const ayuv w = argb_to_ayuv(row[i]);
    // Only luma, bits 16 to 23, is mirrored: 16 becomes 239.
    wrong += negated[i] != ayuv_to_rgb(255 - static_cast<int>((w >> 16) & 0xFF), static_cast<int>(w & 0xFF),
                                       static_cast<int>((w >> 8) & 0xFF), static_cast<int>(w >> 24));
    wrong += masked[i] != ayuv_to_argb(w & 0xC0F0E0FFu);
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
