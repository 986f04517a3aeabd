// The pattern effects on their plain effects: the pattern warps on coordinate pictures (the wrap at the
// edges included), the tileable blends and the line repeat.
#include <cmath>

#include "plugin/mmeditor/effects/patterns/i_viff_rep.h"
#include "plugin/mmeditor/effects/patterns/i_viff_replin.h"
#include "plugin/mmeditor/effects/patterns/i_viff_reppfronts.h"
#include "plugin/mmeditor/effects/tests/coord_fixture.h"
#include "sos/vekpix/blend.h"

namespace {

using fxtest::bytes_of;
using fxtest::plain_project;
using warptest::coord_picture;
using warptest::coord;
using warptest::plain_coord;
using warptest::read_at;
using warptest::where;

int wrap(int v, int n) { return ((v % n) + n) % n; }

TEST(PatternWarps, SlantAndRepeatAtTheirDefaultsChangeNothing) {
  for (const char* effect : {"viff_pattslant", "viff_pattrepe"})
    for (const double quality : {0.0, 0.4}) {
      plain_coord cp(72, 40, effect);
      EXPECT_EQ(bytes_of(cp.render(quality)), bytes_of(&cp.picture)) << effect << " " << quality;
    }
}

TEST(PatternWarps, TheWaveAtItsDefaultsStaysWithinItsBounds) {
  // Amplitudes 0.1 and 10 waves: sideways at most 0.1 × (576 / 10) / pi = 1.8 pixels, up and down at
  // most 0.1 × (720 / 10) / pi = 2.3; from the sample at the pixel's middle that reads at most 2 pixels
  // away (across the edges). The sideways shift depends on the row alone, the vertical on the column.
  plain_coord cp(720, 576, "viff_pattwave");
  pixelimage* out = cp.render();
  ASSERT_NE(out, nullptr);
  int lo_x = 0, hi_x = 0, lo_y = 0, hi_y = 0, wrong = 0;
  for (int y = 0; y < 576; y++)
    for (int x = 0; x < 720; x++) {
      const where r = read_at(out, x, y);
      const int dx = wrap(r.x - x + 360, 720) - 360, dy = wrap(r.y - y + 288, 576) - 288;
      lo_x = std::min(lo_x, dx);
      hi_x = std::max(hi_x, dx);
      lo_y = std::min(lo_y, dy);
      hi_y = std::max(hi_y, dy);
      // Away from the truncation toward zero at the left and top edges.
      if (x >= 3 && y >= 3)
        wrong += dx != read_at(out, 10, y).x - 10 || dy != read_at(out, x, 10).y - 10;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(lo_x, -2);
  EXPECT_EQ(hi_x, 2);
  EXPECT_EQ(lo_y, -2);
  EXPECT_EQ(hi_y, 2);
}

TEST(PatternWarps, SourcesWrapAroundTheFrame) {
  // Repeat factors 2: the picture at half size, 2 × 2 times (one sample a pixel at its corner, as the
  // repeat warp takes it below quality 0.01).
  {
    plain_coord cp(80, 48, "viff_pattrepe",
                     {{"pattrepe_left", 2}, {"pattrepe_top", 2}, {"pattrepe_right", 2}, {"pattrepe_bottom", 2}});
    pixelimage* out = cp.render();
    int wrong = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 80; x++) wrong += read_at(out, x, y) != where{wrap(2 * x - 40, 80), wrap(2 * y - 24, 48)};
    EXPECT_EQ(wrong, 0);
  }
  // The slant of row 0 by 4 / 64 × (0.5 − 32) = −1.97: column 0 reads x' = −1.47, which truncates to
  // −1 and wraps to column 63; columns 1 and 2 truncate toward zero to column 0.
  {
    plain_coord cp(64, 64, "viff_pattslant", {{"pattslant_vert", 4}});
    pixelimage* out = cp.render();
    EXPECT_EQ(read_at(out, 0, 0), (where{63, 0}));
    EXPECT_EQ(read_at(out, 1, 0), (where{0, 0}));
    EXPECT_EQ(read_at(out, 2, 0), (where{0, 0}));
    EXPECT_EQ(read_at(out, 3, 0), (where{1, 0}));
    EXPECT_EQ(read_at(out, 62, 63), (where{0, 63}));  // and the bottom row the other way
  }
  // A far-away source wraps by a remainder, whatever its size.
  for (const double v : {1e9, -1e9, 1e300, -1e300, HUGE_VAL}) {
    plain_coord cp(64, 48, "viff_pattslant", {{"pattslant_vert", v}, {"pattslant_hori", v}});
    EXPECT_NE(cp.render(0.2), nullptr) << v;
  }
}

TEST(TileableBlends, RowsMixWithTheRowHalfAFrameAway) {
  // 576 rows: row 0 takes all of row 288, row 288 keeps itself (times 255/256), row 575 takes 254/255
  // of row 287.
  pixelimage picture;
  ASSERT_EQ(picture.Allocate(8, 576), VX_OK);
  for (int y = 0; y < 576; y++)
    for (int x = 0; x < 8; x++) picture.Row(y)[x] = coord(x, y) | 0x000000F0u;
  picture.Row(288)[3] = 0xFFFFFFFFu;
  plain_project pp(picture, {"viff_repv"});
  pixelimage* out = pp.render();
  ASSERT_NE(out, nullptr);
  auto blend = [&](int partner, int own, uint32_t m, int x) {
    return blend_word(picture.Row(partner)[x], picture.Row(own)[x], m);
  };
  for (int x = 0; x < 8; x++) {
    EXPECT_EQ(out->Row(0)[x], blend(288, 0, 255, x)) << x;
    EXPECT_EQ(out->Row(288)[x], blend(0, 288, 0, x)) << x;
    EXPECT_EQ(out->Row(575)[x], blend(287, 575, 254, x)) << x;
    EXPECT_EQ(out->Row(144)[x], blend(432, 144, 127, x)) << x;
  }
  EXPECT_EQ(out->Row(288)[3], 0xFEFEFEFEu);  // the middle row loses one part in 256
  // Across columns the same, and both ways one after the other.
  pixelimage wide;
  ASSERT_EQ(wide.Allocate(100, 10), VX_OK);
  fxtest::fill_pattern(&wide, 3);
  plain_project across(wide, {"viff_reph"});
  out = across.render();
  EXPECT_EQ(out->Row(4)[0], blend_word(wide.Row(4)[50], wide.Row(4)[0], 255));
  EXPECT_EQ(out->Row(4)[99], blend_word(wide.Row(4)[49], wide.Row(4)[99], 249));
  plain_project both(wide, {"viff_repv", "viff_reph"});
  plain_project rep(wide, {"viff_rep"});
  EXPECT_EQ(bytes_of(rep.render()), bytes_of(both.render()));
}

TEST(LineRepeat, CountsSizesAndTheOpaqueStop) {
  // No copy: a transparent frame.
  {
    plain_coord cp(64, 48, "viff_replin", {{"replin_count", 0}});
    pixelimage* out = cp.render();
    int visible = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++) visible += out->Row(y)[x] != 0;
    EXPECT_EQ(visible, 0);
  }
  // Start size 1 over an opaque picture: the picture itself behind a transparent start, each colour
  // byte v as (v × 255) >> 8.
  {
    plain_coord cp(64, 48, "viff_replin", {{"replin_count", 32000}, {"replin_iterate_angle", 0}});
    pixelimage* out = cp.render();
    int wrong = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++)
        wrong += out->Row(y)[x] != (blend_word(cp.picture.Row(y)[x], 0, 255) | 0xFF000000u);
    EXPECT_EQ(wrong, 0);
  }
  // Start size 0.5: the first wallpaper leaves gaps between its half-size copies, the later ones fill
  // them.
  auto transparent = [](double count) {
    plain_coord cp(64, 48, "viff_replin", {{"replin_count", count}, {"replin_startsize", 0.5}});
    pixelimage* out = cp.render();
    int n = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++) n += (out->Row(y)[x] >> 24) == 0;
    return n;
  };
  EXPECT_EQ(transparent(1), 64 * 48 - 32 * 24);
  EXPECT_LT(transparent(5), transparent(2));
  EXPECT_LT(transparent(2), transparent(1));
}

TEST(LineRepeat, TheLargestCountEndsOnAnyPicture) {
  // Opaque pictures stop after the first copy that covers them, transparent ones at once; a path
  // that cycles through the same places and never covers the gaps runs to the count, which is
  // limited to the class maximum.
  pixelimage clear;
  fxtest::solid(&clear, 48, 32, 0x00FF8040u);
  plain_project transparent(clear, {"viff_replin"});
  transparent.set("replin_count", 1e12);
  EXPECT_EQ(bytes_of(transparent.render()), std::string(48 * 32 * 4, '\0'));
  plain_coord cycling(48, 32, "viff_replin",
                        {{"replin_count", 1e9}, {"replin_startsize", 0.25}, {"replin_distance", 48},
                         {"replin_angle", 90}});
  pixelimage* out = cycling.render();
  ASSERT_NE(out, nullptr);
  int gaps = 0;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 48; x++) gaps += (out->Row(y)[x] >> 24) == 0;
  EXPECT_GT(gaps, 0);
}

}  // namespace
