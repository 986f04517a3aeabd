// The pixel and bitmap filters on their plain effects: negate, desaturate and quantize, mirror and flip,
// fields, dithers, the alpha gradient and the same bytes on one thread and on four.
#include <cmath>
#include <memory>

#include "plugin/mmeditor/effects/bmfilter/i_viff_bmf_misc.h"
#include "plugin/mmeditor/effects/pixelfilter/i_viff_pf_dumb.h"
#include "plugin/mmeditor/effects/tests/filter_leaves.h"
#include "plugin/mmeditor/effects/tests/plain_fixture.h"
#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/renderbands.h"

namespace {

using fxtest::bytes_of;
using fxtest::plain_project;

// The pixel that a filter chain makes of one colour (a frame of that colour, its middle pixel).
argb through(std::initializer_list<const char*> effects, argb c) {
  pixelimage in;
  fxtest::solid(&in, 8, 8, c);
  plain_project pp(in, effects);
  pixelimage* out = pp.render();
  // A failed render gives 0xDEADBEEF, which no caller here expects, so it ends as a failed
  // comparison and not as a null dereference.
  return out ? out->Row(3)[3] : 0xDEADBEEFu;
}

TEST(PixelFilters, OnePixelTable) {
  // Desaturate writes the truncated luma 0.257 R + 0.504 G + 0.098 B + 16 into all three colours.
  // Grey 16 gives 0.859 × 16 + 16 = 29.7, stored as 29 (0x1D), so a second pass changes the
  // picture again. The quantizers clear low bits without rounding: 0x56 at four bits becomes 0x50.
  const struct {
    std::initializer_list<const char*> effects;
    argb in, out;
  } rows[] = {
      {{"viff_desaturate"}, 0xFF000000u, 0xFF101010u},                     // black becomes 16
      {{"viff_desaturate"}, 0x80FFFFFFu, 0x80EBEBEBu},                     // white 235, alpha kept
      {{"viff_desaturate", "viff_desaturate"}, 0xFF000000u, 0xFF1D1D1Du},  // grey 16 again: 29
      {{"viff_negrgb"}, 0x80123456u, 0x80EDCBA9u},
      {{"viff_quantize12bit"}, 0x12345678u, 0x12305070u},
      {{"viff_quantize8bit332"}, 0xFFFFFFFFu, 0xFFE0E0C0u},
      {{"viff_quantize8bit332"}, 0x7FFFFFFFu, 0x7FE0E0C0u},
      {{"viff_quantize8bit2222"}, 0x37FFFFFFu, 0x37C0C0C0u},  // alpha keeps its eight bits
      {{"viff_quantrgba"}, 0x37A5C3E1u, 0x37A5C3E1u},         // eight bits everywhere: unchanged
  };
  for (const auto& r : rows) EXPECT_EQ(through(r.effects, r.in), r.out) << std::hex << r.in;
}

TEST(PixelFilters, NegativesAndTheirInverses) {
  plain_project twice(48, 32, {"viff_negrgb", "viff_negrgb"});
  EXPECT_EQ(bytes_of(twice.render()), bytes_of(&twice.picture));
  plain_project luma(48, 32, {"viff_negyuv"});
  pixelimage* out = luma.render();
  ASSERT_NE(out, nullptr);
  int wrong = 0;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 48; x++) {
      const argb p = luma.picture.Row(y)[x];
      const ayuv w = argb_to_ayuv(p);
      // Y sits at bit 16, V at bit 8 and U at bit 0, but ayuv_to_rgb takes Y, U, V, so the lowest
      // byte is passed before the middle one. Alpha comes straight from the source pixel.
      wrong += out->Row(y)[x] != ayuv_to_rgb(255 - static_cast<int>((w >> 16) & 0xFF), static_cast<int>(w & 0xFF),
                                             static_cast<int>((w >> 8) & 0xFF), static_cast<int>(p >> 24));
    }
  EXPECT_EQ(wrong, 0);
  // The conversion pair truncates: twice does not give the picture back.
  plain_project luma_twice(48, 32, {"viff_negyuv", "viff_negyuv"});
  EXPECT_NE(bytes_of(luma_twice.render()), bytes_of(&luma_twice.picture));
  // The group's own instance inverts alpha.
  pixelimage img;
  fxtest::solid(&img, 4, 4, 0x10203040u);
  plain_project dumb(img, {"viff_pf_dumb"});
  ASSERT_NE(dumb.render(), nullptr);
  EXPECT_EQ(dumb.frame.Row(1)[1], 0xEF203040u);
}

TEST(PixelFilters, VariableQuantizers) {
  // A channel keeps its top bits and the others stay at their defaults: 3 bits turn 0xFF into
  // 0xE0, and 1 bit turns alpha 0x7F into 0 but 0xC0 into 0x80. NaN and huge negative counts must
  // act as no bits, huge positive ones as all eight.
  const struct {
    const char* effect;
    const char* variable;
    double bits;
    argb in, out;
  } rows[] = {
      {"viff_quantrgba", "RedBits", 3, 0xFFFFFFFFu, 0xFFE0FFFFu},
      {"viff_quantrgba", "BlueBits", 1, 0xFF0000FFu, 0xFF000080u},
      {"viff_quantrgba", "AlphaBits", 1, 0x7F000000u, 0x00000000u},
      {"viff_quantrgba", "AlphaBits", 1, 0xC0000000u, 0x80000000u},
      {"viff_quantrgba", "GreenBits", 0.5, 0xFF00FF00u, 0xFF000000u},  // less than one bit: none kept
      {"viff_quantrgba", "GreenBits", std::nan(""), 0xFF00FF00u, 0xFF000000u},
      {"viff_quantrgba", "GreenBits", 1e300, 0xFF00FF00u, 0xFF00FF00u},
      {"viff_quantrgba", "GreenBits", -1e300, 0xFF00FF00u, 0xFF000000u},
  };
  for (const auto& r : rows) {
    pixelimage in;
    fxtest::solid(&in, 8, 8, r.in);
    plain_project pp(in, {r.effect});
    pp.set(r.variable, r.bits);
    pixelimage* out = pp.render();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Row(2)[2], r.out) << r.variable << " " << r.bits;
  }
  // At the defaults the YUV quantizer still sends every pixel through the conversion pair.
  plain_project yuv(32, 16, {"viff_quantyuva"});
  pixelimage* out = yuv.render();
  ASSERT_NE(out, nullptr);
  const argb p = yuv.picture.Row(5)[7];
  EXPECT_EQ(out->Row(5)[7], ayuv_to_argb(argb_to_ayuv(p)));
  // The pixel p of the first project is reused below, which holds only while two projects of equal
  // size and default arguments carry the same pattern.
  plain_project y3(32, 16, {"viff_quantyuva"});
  y3.set("WhyBits", 3);
  y3.set("AlphaBits", 2);
  out = y3.render();
  ASSERT_NE(out, nullptr);
  // The mask works on the converted word, before the way back to RGB: 0xC0 keeps two bits of
  // alpha, 0xE0 three bits of Y, and 0xFFFF leaves V and U whole.
  EXPECT_EQ(out->Row(5)[7], ayuv_to_argb(argb_to_ayuv(p) & 0xC0E0FFFFu));
}

TEST(PixelFilters, MirrorAndFlipUndoThemselves) {
  for (const char* e : {"viff_l2r", "viff_t2b"}) {
    plain_project twice(37, 21, {e, e});
    EXPECT_EQ(bytes_of(twice.render()), bytes_of(&twice.picture)) << e;
  }
  plain_project l2r(37, 21, {"viff_l2r"}), t2b(37, 21, {"viff_t2b"});
  // An effect that did nothing would also pass the double application above, so one application is
  // pinned here: column 0 takes column 36 of 37, and row 0 takes row 20 of 21.
  EXPECT_EQ(l2r.render()->Row(4)[0], l2r.picture.Row(4)[36]);
  EXPECT_EQ(t2b.render()->Row(0)[9], t2b.picture.Row(20)[9]);
}

// (a × 128 + b × 127) >> 8 per channel.
argb mix(argb a, argb b) {
  argb v = 0;
  // The weights differ, so the order of the arguments matters: a = 2, b = 0 gives 256 >> 8 = 1,
  // while a = 0, b = 2 gives 254 >> 8 = 0.
  for (int s = 0; s < 32; s += 8) v |= ((((a >> s) & 0xFF) * 128 + ((b >> s) & 0xFF) * 127) >> 8) << s;
  return v;
}

TEST(PixelFilters, FieldsRebuildTheOtherRowsFromTheirNeighbours) {
  // Both parities are needed for the bottom edge: with 8 rows the last one is odd and rebuilt by
  // viff_even, with 9 it is even and rebuilt by viff_odd. Row 7 of 8 then has row 6 on both sides
  // of the mix.
  for (const int h : {8, 9}) {
    plain_project even(12, h, {"viff_even"}), odd(12, h, {"viff_odd"});
    pixelimage* e = even.render();
    pixelimage* o = odd.render();
    ASSERT_TRUE(e && o);
    const pixelimage& p = even.picture;  // both over the same pattern
    int wrong = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < 12; x++) {
        // A missing neighbour is replaced by the other one.
        const argb above = p.Row(y > 0 ? y - 1 : 1)[x];
        const argb below = p.Row(y + 1 < h ? y + 1 : y - 1)[x];
        const argb rebuilt = mix(above, below);
        wrong += e->Row(y)[x] != (y % 2 ? rebuilt : p.Row(y)[x]);
        wrong += o->Row(y)[x] != (y % 2 ? p.Row(y)[x] : rebuilt);
      }
    EXPECT_EQ(wrong, 0) << h;
  }
  // Not renormalised: 255 and 255 give 254.
  EXPECT_EQ(through({"viff_even"}, 0xFFFFFFFFu), 0xFEFEFEFEu);
}

TEST(PixelFilters, DithersCarryTheErrorAlongEachRow) {
  // The error of a pixel is added to its right neighbour before that is cut: 0x88 becomes 0x80
  // with 8 left over, then 0x88 + 8 = 0x90 fits exactly and the pair repeats. Only the 2222 form
  // dithers alpha too; 0x44 passes through the 12-bit form unchanged.
  const struct {
    const char* effect;
    argb in, even, odd;  // pixels 0, 2, 4 ... and 1, 3, 5 ... of every row
  } rows[] = {
      {"viff_dither12bit", 0xFF808080u, 0xFF808080u, 0xFF808080u},
      {"viff_dither12bit", 0x44888888u, 0x44808080u, 0x44909090u},
      {"viff_dither8bit332", 0xFF9090A0u, 0xFF808080u, 0xFFA0A0C0u},
      {"viff_dither8bit2222", 0xA0A0A0A0u, 0x80808080u, 0xC0C0C0C0u},
  };
  for (const auto& r : rows) {
    pixelimage in;
    // The odd width shows that no error crosses into the next row: pixel 12 still leaves one
    // behind, and carrying it on would swap the two values in the following row.
    fxtest::solid(&in, 13, 9, r.in);
    plain_project pp(in, {r.effect});
    pixelimage* out = pp.render();
    ASSERT_NE(out, nullptr);
    int wrong = 0;
    for (int y = 0; y < 9; y++)
      for (int x = 0; x < 13; x++) wrong += out->Row(y)[x] != (x % 2 ? r.odd : r.even);
    EXPECT_EQ(wrong, 0) << r.effect << " " << std::hex << r.in;
  }
}

TEST(PixelFilters, TheAlphaGradientRisesAlongTheLine) {
  plain_project same(32, 16, {"viff_alphagrad"});
  same.set("VEPoint0X", 10);
  same.set("VEPoint0Y", 8);
  same.set("VEPoint1X", 10);
  same.set("VEPoint1Y", 8);
  pixelimage* out = same.render();
  ASSERT_NE(out, nullptr);
  int wrong = 0;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 32; x++) wrong += out->Row(y)[x] != (same.picture.Row(y)[x] & 0x00FFFFFFu);
  EXPECT_EQ(wrong, 0);  // P0 = P1: everything transparent, colours kept
  // Alpha is 255 × (x − 4) / 20 truncated, so x = 5 gives 12.75 as 12 and x = 14 gives 127.5 as
  // 127. The end point itself yields 254, and 255 appears beyond it. The columns are read on row 3
  // although both points lie on row 8.
  plain_project across(32, 16, {"viff_alphagrad"});
  across.set("VEPoint0X", 4);
  across.set("VEPoint0Y", 8);
  across.set("VEPoint1X", 24);
  across.set("VEPoint1Y", 8);
  out = across.render();
  ASSERT_NE(out, nullptr);
  const struct {
    int x;
    uint32_t alpha;
  } cols[] = {{0, 0}, {4, 0}, {5, 12}, {14, 127}, {23, 242}, {24, 254}, {31, 255}};
  for (const auto& c : cols) EXPECT_EQ(out->Row(3)[c.x] >> 24, c.alpha) << c.x;
}


TEST(PixelFilters, TheSameBytesOnOneThreadAndOnFour) {
  for (const double quality : {0.0, 0.2}) {
    for (const fxtest::filter_leaf& l : fxtest::kFilterLeaves) {
      std::string bytes[2];
      for (int i = 0; i < 2; i++) {
        renderbands::SetThreads(i == 0 ? 1 : 4);
        // The same size and seed are used for both runs, so the thread count is their only
        // difference.
        plain_project pp(640, 480, {l.effect}, 7);
        if (l.variable) pp.set(l.variable, l.value);
        bytes[i] = bytes_of(pp.render(0, quality));
      }
      renderbands::SetThreads(0);
      // Two empty results would compare equal, so the first must hold bytes for the next check to
      // mean anything.
      EXPECT_FALSE(bytes[0].empty()) << l.effect;
      EXPECT_EQ(bytes[0], bytes[1]) << l.effect << " at quality " << quality;
    }
  }
}

}  // namespace
