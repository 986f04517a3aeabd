// The YUV row kernels and their tables against the double formulas, over every input they cover: the
// conversions over all 2^24 colours and all 2^24 (Y, U, V), the pair tables over all 2^16 pairs, and the
// fast rows against the plain rows over all 2^24 colours.
#include "plugin/mmeditor/effects/yuv_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/geometry.h"

namespace {

// The formulas as written: each part truncated toward zero, then clamped to 0..255.
int clamp_trunc(double v) { return v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<int>(v)); }
// The weights add up to 0.859, so Y runs from 16 for black to 235 for white (219.045 + 16,
// truncated).
int y_formula(int r, int g, int b) { return clamp_trunc(0.257 * r + 0.504 * g + 0.098 * b + 16); }
// The three weights add up to zero here and in V, so greys lie at 128 up to rounding error. The
// extremes are 128 ± 111.945, which truncate to 239 and 16.
int u_formula(int r, int g, int b) { return clamp_trunc(0.439 * b - 0.291 * g - 0.148 * r + 128); }
int v_formula(int r, int g, int b) { return clamp_trunc(0.439 * r - 0.368 * g - 0.071 * b + 128); }
// This is no exact inverse of the three formulas above, because the 16 in Y is not taken off
// again: black becomes (16, 128, 128) and comes back as RGB (16, 16, 16).
argb rgb_formula(int y, int u, int v, int a) {
  const double du = u - 128, dv = v - 128;
  return make_argb(clamp_trunc(y + 1.370705 * dv), clamp_trunc(y - 0.698001 * dv - 0.337633 * du),
                   clamp_trunc(y + 1.732446 * du), a);
}

// Every colour, 2^16 at a time (the row starts one pixel late and ends odd, so the tails run too).
template <class F>
void each_block(F&& f) {
  std::vector<argb> row((1 << 16) + 1);
  for (uint32_t high = 0; high < 256; high++) {
    // Alpha changes with the colour, so a kernel that drops it or mixes it up is noticed: high = 1
    // and i = 2 give alpha 77 + 2 = 79 and the word 0x4F010002.
    for (uint32_t i = 0; i < (1u << 16); i++) row[i + 1] = ((high * 77 + i) & 0xFF) << 24 | high << 16 | i;
    // One buffer is refilled for each block and handed out by reference. The kernels work in
    // place, so a callback copies the row before running one and keeps the original for the
    // expected values.
    f(high, row);
  }
}

#if defined(__x86_64__)

// The conversion rows of each wide form this machine runs.
struct conversion_form {
  const char* name;
  void (*forward)(argb*, size_t);
  void (*backward)(argb*, size_t);
};

std::vector<conversion_form> conversion_forms() {
  std::vector<conversion_form> forms;
  // The kernels may be called only after available() has said yes, since a processor without the
  // instructions would fault. On a machine with neither form the list is empty and the test below
  // is skipped.
  if (yuv_rows::avx2::available())
    forms.push_back({"avx2", yuv_rows::avx2::rgb_to_ayuv_row, yuv_rows::avx2::ayuv_to_argb_row});
  if (yuv_rows::avx512::available())
    forms.push_back({"avx512", yuv_rows::avx512::rgb_to_ayuv_row, yuv_rows::avx512::ayuv_to_argb_row});
  return forms;
}

TEST(YuvRows, TheFastConversionsAreTheFormulasForEveryInput) {
  if (conversion_forms().empty()) GTEST_SKIP() << "no AVX2";
  for (const conversion_form& form : conversion_forms()) {
    int wrong_forward = 0, wrong_backward = 0;
    each_block([&](uint32_t, std::vector<argb>& row) {
      std::vector<argb> w = row;
      form.forward(w.data() + 1, w.size() - 1);
      for (size_t i = 1; i < row.size(); i++) {
        const argb p = row[i];
        const int r = static_cast<int>(argb_red(p)), g = static_cast<int>(argb_green(p)),
                  b = static_cast<int>(argb_blue(p));
        // The expected word keeps alpha and packs Y, V, U from high to low; the formulas are
        // evaluated in double precision for each pixel, independently of the kernels.
        const ayuv expected = (p & 0xFF000000u) | static_cast<ayuv>(y_formula(r, g, b)) << 16 |
                              static_cast<ayuv>(v_formula(r, g, b)) << 8 | static_cast<ayuv>(u_formula(r, g, b));
        wrong_forward += w[i] != expected;
      }
      // The same words read as (alpha, Y, V, U): every triple once.
      std::vector<argb> c = row;
      form.backward(c.data() + 1, c.size() - 1);
      for (size_t i = 1; i < row.size(); i++) {
        const ayuv q = row[i];
        wrong_backward += c[i] != rgb_formula(static_cast<int>((q >> 16) & 0xFF), static_cast<int>(q & 0xFF),
                                              static_cast<int>((q >> 8) & 0xFF), static_cast<int>(q >> 24));
      }
    });
    EXPECT_EQ(wrong_forward, 0) << form.name;
    EXPECT_EQ(wrong_backward, 0) << form.name;
  }
}

TEST(YuvRows, TheFastRowsAreThePlainRowsForEveryColour) {
  if (!yuv_rows::avx2::available()) GTEST_SKIP() << "no AVX2";
  std::vector<int32_t> y_table(256), rotation(1 << 16), scale(1 << 16), keep(1 << 16);
  // Multiplying by the odd number 7 modulo 256 gives every Y a different entry (100 becomes 703
  // mod 256 = 191), so a lookup at a wrong index cannot go unnoticed.
  for (int y = 0; y < 256; y++) y_table[static_cast<size_t>(y)] = (y * 7 + 3) & 0xFF;
  yuv_rows::build_rotation_table(rotation.data(), 2.1, 1.7);
  yuv_rows::build_scale_table(scale.data(), 0.3);
  // Every third pair is marked to be kept, so kept and changed pixels mix within a row and the
  // choice has to be made for each pixel separately.
  for (size_t i = 0; i < keep.size(); i++) keep[i] = (i % 3 == 0) ? yuv_rows::kKeepPixel : rotation[i];
  const struct {
    const char* name;
    yuv_rows::yuv_map map;
  } maps[] = {
      {"identity", {}},
      {"luma table and inverted", {y_table.data(), nullptr, 255, 0, 0, 0, 0}},
      {"rotation and adds", {nullptr, rotation.data(), 0, 40, -300 + 45, 255, -17}},
      {"scale", {nullptr, scale.data(), 0, 0, 0, 0, 0}},
      {"kept pixels", {y_table.data(), keep.data(), 0, -3, 0, 0, 200}},
      {"turned and adds", {y_table.data(), nullptr, 255, 5, 30, -200, 0, true}},
      // The maps of the luma, hue and saturation negatives, each a kind of loop of its own.
      {"inverted", {nullptr, nullptr, 255, 0, 0, 0, 0}},
      {"turned", {nullptr, nullptr, 0, 0, 0, 0, 0, true}},
      {"kept pixels alone", {nullptr, keep.data(), 0, 0, 0, 0, 0}},
  };
  // This must equal the number of entries in maps[], because the loops index that array by it and
  // all the later slot numbers are built on it.
  constexpr int kMaps = 9;
  // Slots of wrong[]: the AVX2 maps, the AVX-512 maps (Y's table by byte permutes where the processor has
  // them, and by gathers), then the single rows.
  constexpr int kWideMaps = kMaps, kGatheredMaps = 2 * kMaps, kRows = 3 * kMaps;
  std::vector<int32_t> channel(256);
  // The entries fall from 255 at 0 to 128 at 255, so a table that was not applied shows for nearly
  // every value.
  for (int v = 0; v < 256; v++) channel[static_cast<size_t>(v)] = 255 - v / 2;
  std::vector<int32_t> by_alpha(256);
  // The multiplier puts a, 2a and 3a into the three colour bytes, so swapped bytes are noticed: a
  // = 1 gives 0x010203. The mask keeps the top byte empty; only a = 255 reaches beyond 24 bits.
  for (int a = 0; a < 256; a++) by_alpha[static_cast<size_t>(a)] = (a * 0x010203) & 0xFFFFFF;
  // Slots after kRows: 0 to 2 the AVX2 part_to_alpha_row for places 0, 8 and 16, 3 chroma, 4 pair
  // table, 5 channel table, 6 luma range, 7 alpha table; then AVX-512 with 8 to 10
  // part_to_alpha_row, 11 luma range and 12 chroma. The failure message prints this number.
  int wrong[kRows + 13] = {};
  each_block([&](uint32_t, std::vector<argb>& row) {
    auto compare = [&](int slot, auto&& fast, auto&& plain) {
      std::vector<argb> a = row, b = row;
      fast(a.data() + 1, a.size() - 1);
      plain(b.data() + 1, b.size() - 1);
      // This counts blocks and not pixels, so a slot reaches 256 at most. The whole vectors are
      // compared, including the element before the start passed to the kernels, so a write in
      // front of the row is caught as well.
      wrong[slot] += a != b;
    };
    for (int k = 0; k < kMaps; k++) {
      const yuv_rows::yuv_map& m = maps[k].map;
      compare(k, [&](argb* d, size_t n) { yuv_rows::avx2::map_row(d, n, m); },
              [&](argb* d, size_t n) { yuv_rows::plain::map_row(d, n, m); });
    }
    // Without AVX-512 these slots keep their zeros and pass, so a pass on such a machine says
    // nothing about those kernels.
    if (yuv_rows::avx512::available()) {
      for (int k = 0; k < kMaps; k++) {
        const yuv_rows::yuv_map& m = maps[k].map;
        compare(kWideMaps + k, [&](argb* d, size_t n) { yuv_rows::avx512::map_row(d, n, m); },
                [&](argb* d, size_t n) { yuv_rows::plain::map_row(d, n, m); });
        compare(kGatheredMaps + k, [&](argb* d, size_t n) { yuv_rows::avx512::map_row_gathered(d, n, m); },
                [&](argb* d, size_t n) { yuv_rows::plain::map_row(d, n, m); });
      }
      for (int place : {0, 8, 16})
        compare(kRows + 8 + place / 8, [&](argb* d, size_t n) { yuv_rows::avx512::part_to_alpha_row(d, n, place); },
                [&](argb* d, size_t n) { yuv_rows::plain::part_to_alpha_row(d, n, place); });
      // The range starts out empty, low at 255 and high at 0, so that the first pixel can move
      // both ends.
      int32_t lo = 255, hi = 0, plo = 255, phi = 0;
      yuv_rows::avx512::luma_range_row(row.data() + 1, row.size() - 1, &lo, &hi);
      yuv_rows::plain::luma_range_row(row.data() + 1, row.size() - 1, &plo, &phi);
      wrong[kRows + 11] += lo != plo || hi != phi;
      compare(kRows + 12, yuv_rows::avx512::chroma_to_alpha_row, yuv_rows::plain::chroma_to_alpha_row);
    }
    for (int place : {0, 8, 16})
      compare(kRows + place / 8, [&](argb* d, size_t n) { yuv_rows::avx2::part_to_alpha_row(d, n, place); },
              [&](argb* d, size_t n) { yuv_rows::plain::part_to_alpha_row(d, n, place); });
    compare(kRows + 3, yuv_rows::avx2::chroma_to_alpha_row, yuv_rows::plain::chroma_to_alpha_row);
    compare(kRows + 4, [&](argb* d, size_t n) { yuv_rows::avx2::pair_table_row(d, n, 8, 0, rotation.data()); },
            [&](argb* d, size_t n) { yuv_rows::plain::pair_table_row(d, n, 8, 0, rotation.data()); });
    compare(kRows + 5, [&](argb* d, size_t n) { yuv_rows::avx2::channel_table_row(d, n, 24, channel.data()); },
            [&](argb* d, size_t n) { yuv_rows::plain::channel_table_row(d, n, 24, channel.data()); });
    compare(kRows + 7, [&](argb* d, size_t n) { yuv_rows::avx2::alpha_table_row(d, n, by_alpha.data()); },
            [&](argb* d, size_t n) { yuv_rows::plain::alpha_table_row(d, n, by_alpha.data()); });
    int32_t lo[2] = {255, 255}, hi[2] = {0, 0};
    yuv_rows::avx2::luma_range_row(row.data() + 1, row.size() - 1, &lo[0], &hi[0]);
    yuv_rows::plain::luma_range_row(row.data() + 1, row.size() - 1, &lo[1], &hi[1]);
    wrong[kRows + 6] += lo[0] != lo[1] || hi[0] != hi[1];
  });
  for (int k = 0; k < kMaps; k++) {
    EXPECT_EQ(wrong[k], 0) << "avx2 " << maps[k].name;
    EXPECT_EQ(wrong[kWideMaps + k], 0) << "avx512 " << maps[k].name;
    EXPECT_EQ(wrong[kGatheredMaps + k], 0) << "avx512 gathered " << maps[k].name;
  }
  for (int k = kRows; k < kRows + 13; k++) EXPECT_EQ(wrong[k], 0) << "row " << k - kRows;
}

// Rows whose darkest or brightest pixel is a colour whose Y lies one below its whole numerator (the double
// formula lands just below the whole number): a fast form that reads only the extreme numerators must
// not take their quotient.
TEST(YuvRows, TheLumaRangeOfRowsWhoseExtremeIsBelowItsWholeNumerator) {
  if (!yuv_rows::avx2::available()) GTEST_SKIP() << "no AVX2";
  std::vector<argb> below;
  for (argb c = 0; c < (1u << 24); c++) {
    const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
    const int n = 257 * r + 504 * g + 98 * b + 16000;
    // The numerator is Y times 1000 in whole numbers. Where it divides evenly, Y should be exactly
    // n / 1000, but the sum in doubles can fall a hair short and truncate to one less. Those
    // colours are collected, and the double result remains the reference.
    if (n % 1000 == 0 && y_formula(r, g, b) != n / 1000) below.push_back(c);
  }
  // With no such colour the loop below would run zero times and pass without testing anything.
  ASSERT_FALSE(below.empty());
  using range_row = void (*)(const argb*, size_t, int32_t*, int32_t*);
  std::vector<std::pair<const char*, range_row>> forms = {{"avx2", yuv_rows::avx2::luma_range_row}};
  if (yuv_rows::avx512::available()) forms.push_back({"avx512", yuv_rows::avx512::luma_range_row});
  int wrong = 0;
  for (const argb c : below) {
    // The colour alone, darkest beside white, brightest beside black (33 pixels: blocks and a tail).
    for (const argb other : {c, 0xFFFFFFu, 0u}) {
      std::vector<argb> row(33, other);
      // 33 is one more than a multiple of both 8 and 16, the pixels in a 256-bit and a 512-bit
      // vector. The colour stands once in the first sixteen pixels and once in the second, never
      // in the last pixel.
      row[5] = row[20] = c;
      int32_t plo = 255, phi = 0;
      yuv_rows::plain::luma_range_row(row.data(), row.size(), &plo, &phi);
      for (const auto& [name, form] : forms) {
        int32_t lo = 255, hi = 0;
        form(row.data(), row.size(), &lo, &hi);
        wrong += lo != plo || hi != phi;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

#endif

TEST(YuvRows, ThePlainRowsAreTheFormulasForEveryColour) {
  // chroma_of as the statistics filters define it: 2 √(u² + v²) of the chroma without offsets.
  int wrong_alpha = 0, wrong_luma = 0;
  // The fast rows are checked against the plain rows, and this test ties the plain rows to the
  // formulas. It stands outside the x86-64 condition, so it also runs where no wide form exists.
  each_block([&](uint32_t, std::vector<argb>& row) {
    std::vector<argb> s = row, y = row;
    yuv_rows::plain::chroma_to_alpha_row(s.data() + 1, s.size() - 1);
    yuv_rows::plain::part_to_alpha_row(y.data() + 1, y.size() - 1, 16);
    for (size_t i = 1; i < row.size(); i++) {
      const argb p = row[i];
      const double r = argb_red(p), g = argb_green(p), b = argb_blue(p);
      // For pure blue u = 111.945 and v = −18.105, so the length is 113.4 and the stored alpha is
      // 226.8 truncated to 226.
      const double u = 0.439 * b - 0.291 * g - 0.148 * r, v = 0.439 * r - 0.368 * g - 0.071 * b;
      wrong_alpha += s[i] != ((p & 0x00FFFFFFu) | static_cast<argb>(clamp_trunc(2 * std::sqrt(u * u + v * v))) << 24);
      wrong_luma += y[i] != ((p & 0x00FFFFFFu) | static_cast<argb>(y_formula(static_cast<int>(r), static_cast<int>(g),
                                                                             static_cast<int>(b)))
                                                     << 24);
    }
  });
  EXPECT_EQ(wrong_alpha, 0);
  EXPECT_EQ(wrong_luma, 0);
}

TEST(YuvRows, ThePairTablesAreTheirFormulasForEveryPair) {
  const double pi = std::numbers::pi;
  // The angles are in radians and include a negative one. The factors above 1 push pairs past the
  // ends of a byte, so the clamping is covered: at 10, a part 13 above the centre already gives
  // 258.
  const struct {
    double theta, s;
  } cases[] = {{0, 1}, {pi, 1}, {pi / 2, 1}, {1.234, 0.5}, {-4.5, 3.25}, {180 * pi / 180 + 0 * 2 * pi, 10}};
  std::vector<int32_t> table(1 << 16);
  for (const auto& c : cases) {
    yuv_rows::build_rotation_table(table.data(), c.theta, c.s);
    int wrong = 0;
    for (int b = 0; b < 256; b++)
      for (int a = 0; a < 256; a++) {
        double x = a - 128, y = b - 128;
        rotate_point(&x, &y, c.theta);
        // Sine and cosine of a quarter or half turn are slightly off in doubles, so a part meant
        // to be 3 can arrive just below it. It is made whole before scaling, since truncation
        // would otherwise lose a full step.
        x = yuv_rows::snap_whole(x);
        y = yuv_rows::snap_whole(y);
        wrong += table[static_cast<size_t>(a | b << 8)] != (clamp_trunc(c.s * x + 128) | clamp_trunc(c.s * y + 128) << 8);
      }
    EXPECT_EQ(wrong, 0) << c.theta << " " << c.s;
    // The scaled part is truncated only after 128 has been added, so it is rounded down on both
    // sides of the centre: at factor 0.5, 131 gives 129.5 as 129 and 125 gives 126.5 as 126.
    yuv_rows::build_scale_table(table.data(), c.s);
    wrong = 0;
    for (int b = 0; b < 256; b++)
      for (int a = 0; a < 256; a++)
        wrong += table[static_cast<size_t>(a | b << 8)] !=
                 (clamp_trunc(c.s * (a - 128) + 128) | clamp_trunc(c.s * (b - 128) + 128) << 8);
    EXPECT_EQ(wrong, 0) << c.s;
  }
  // Turns by 0, a whole turn and π give every pair exactly: itself, and its negative (256 clamped to 255).
  for (const double theta : {0.0, 2 * pi, pi}) {
    yuv_rows::build_rotation_table(table.data(), theta, 1);
    int wrong = 0;
    for (int b = 0; b < 256; b++)
      for (int a = 0; a < 256; a++) {
        // Comparing doubles with == is exact here, because theta is a copy of the same constant.
        // For the half turn 28 becomes 228, 128 stays 128, and 0 would become 256 and is held at
        // 255.
        const int x = theta == pi ? std::min(256 - a, 255) : a, y = theta == pi ? std::min(256 - b, 255) : b;
        wrong += table[static_cast<size_t>(a | b << 8)] != (x | y << 8);
      }
    EXPECT_EQ(wrong, 0) << theta;
  }
  // The first two values are the doubles next to 3 and −4. The third shows that a real fraction is
  // left alone and that this is no general rounding.
  EXPECT_EQ(yuv_rows::snap_whole(2.9999999999999996), 3.0);
  EXPECT_EQ(yuv_rows::snap_whole(-4.0000000000000009), -4.0);
  EXPECT_EQ(yuv_rows::snap_whole(2.5), 2.5);
  // Undefined factors give defined entries.
  yuv_rows::build_rotation_table(table.data(), std::nan(""), std::nan(""));
  // Converting NaN to an integer is undefined in C++, so the table builder has to catch it itself.
  // The sampled entry, a = 0x34 and b = 0x12, must have both parts 0.
  EXPECT_EQ(table[0x1234], 0);
}

}  // namespace
