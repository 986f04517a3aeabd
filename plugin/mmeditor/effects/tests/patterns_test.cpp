// The pattern effects: the pattern warps on coordinate pictures (the wrap at the edges included), the
// tileable blends, the point repeaters in front and behind and the line repeat on their plain effects;
// the crop tiled or scaled over the frame, the rotated tile and the points at their depths through the
// render harness.
#include <cmath>

#include "plugin/mmeditor/effects/patterns/i_viff_rep.h"
#include "plugin/mmeditor/effects/patterns/i_viff_replin.h"
#include "plugin/mmeditor/effects/patterns/i_viff_reppfronts.h"
#include "plugin/mmeditor/effects/tests/warp_fixture.h"
#include "sos/vekpix/blend.h"

namespace {

using fxtest::bytes_of;
using fxtest::picture_project;
using fxtest::plain_project;
using warptest::coord_picture;
using warptest::coord;
using warptest::coord_project;
using warptest::plain_coord;
using warptest::read_at;
using warptest::where;

int wrap(int v, int n) { return ((v % n) + n) % n; }

// An opaque copy's pixel read at (x, y), drawn over the frame by its alpha: each byte (v × 255) >> 8.
argb over(int x, int y) { return blend_word(coord(x, y), 0, 255); }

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

TEST(TileableBlends, TheCropTilesTheWholeFrameFromItsOwnPlace) {
  // The crop (100, 50) to (300, 150) of a 720 × 576 frame: tiles start at x = −100 and y = −50 and
  // repeat every 200 and 100 pixels; the tile is what viff_rep leaves in the crop.
  const std::initializer_list<std::pair<const char*, double>> crop = {
      {"qx7_SourceCropLeft", 100}, {"qx7_SourceCropTop", 50}, {"qx7_SourceCropRight", 420},
      {"qx7_SourceCropBottom", 426}};
  coord_project tiled(720, 576, "viff_reprec", crop);
  coord_project plain(720, 576, "viff_rep", crop);
  pixelimage* out = tiled.render();
  pixelimage* in_crop = plain.render();
  int wrong = 0;
  for (int y = 0; y < 576; y++)
    for (int x = 0; x < 720; x++)
      wrong += out->Row(y)[x] != in_crop->Row(50 + wrap(y - 50, 100))[100 + wrap(x - 100, 200)];
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(bytes_of(tiled.pp->p.LastEffectFrame()), bytes_of(&tiled.picture));
  // A crop reaching past the frame tiles by its part inside the frame, which stays in its place.
  const std::initializer_list<std::pair<const char*, double>> past = {{"qx7_SourceCropLeft", -20},
                                                                      {"qx7_SourceCropRight", 24},
                                                                      {"qx7_SourceCropBottom", -1e300}};
  coord_project tiled_past(64, 48, "viff_reprec", past);
  coord_project plain_past(64, 48, "viff_rep", past);
  out = tiled_past.render();
  in_crop = plain_past.render();
  wrong = 0;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) wrong += out->Row(y)[x] != in_crop->Row(y)[x % 40];
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(first_repeat(100, 200), -100);
  EXPECT_EQ(first_repeat(50, 100), -50);
  EXPECT_EQ(first_repeat(200, 200), 0);
  EXPECT_EQ(first_repeat(0, 7), 0);
}

TEST(TileableBlends, TheCropScaledOverTheFrame) {
  const std::initializer_list<std::pair<const char*, double>> crop = {
      {"qx7_SourceCropLeft", 16}, {"qx7_SourceCropTop", 8}, {"qx7_SourceCropRight", 8}, {"qx7_SourceCropBottom", 4}};
  coord_project scaled(64, 48, "viff_repscale", crop);
  coord_project plain(64, 48, "viff_rep", crop);
  pixelimage* in_crop = plain.render();
  pixelimage view, expected;
  view.ViewOf(in_crop);
  const intrect r(16, 8, 56, 44);
  ASSERT_EQ(view.Crop(&r), VX_OK);
  ASSERT_EQ(expected.Allocate(64, 48), VX_OK);
  view.ScaleTo(&expected, nullptr, nullptr);
  EXPECT_EQ(bytes_of(scaled.render()), bytes_of(&expected));
  // Without a crop the whole blend replaces the frame, as viff_rep's does.
  coord_project whole(64, 48, "viff_repscale");
  coord_project whole_rep(64, 48, "viff_rep");
  EXPECT_EQ(bytes_of(whole.render()), bytes_of(whole_rep.render()));
}

// A 64 × 48 plain point repeater with its points (x, y, z).
struct plain_points {
  plain_coord cp;
  plain_points(const char* effect, std::initializer_list<realpoint> points) : cp(64, 48, effect) {
    for (const realpoint& p : points) cp.pp->points.push_back(fxtest::point_at(p.x, p.y, p.z));
  }
};

// The same through the render harness, the points the effect's children.
struct points_project {
  coord_project cp;
  std::string error;
  points_project(const char* effect, std::initializer_list<realpoint> points) : cp(64, 48, effect) {
    for (const realpoint& p : points) EXPECT_EQ(cp.pp->p.AddPoint(p.x, p.y, p.z, &error), K_OK) << error;
  }
};

TEST(PointRepeaters, EachPointShowsACopyScaledByItsDepth) {
  // Depth 0: scale 1, the picture's middle (32, 24) on the point (42, 29). (The draw counts source
  // coordinates in (−1, 0) as the first row and column, so the copy starts a pixel early.)
  {
    points_project pr("viff_reppfronts", {{42, 29, 0}});
    pixelimage* out = pr.cp.render();
    int wrong = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++)
        wrong += out->Row(y)[x] != (x >= 9 && y >= 4 ? over(std::max(x - 10, 0), std::max(y - 5, 0)) : coord(x, y));
    EXPECT_EQ(wrong, 0);
  }
  // Depth −W × D / 2 (a point-depth line twice the frame's width): scale 2.
  {
    const double z = -64 * get_depth_view_distance(0) / 2;
    EXPECT_EQ(depth_scale(z, get_depth_view_distance(0), 64), 2);
    points_project pr("viff_reppfronts", {{42, 29, z}});
    pixelimage* out = pr.cp.render();
    for (const int k : {-6, -1, 0, 3, 10})
      EXPECT_EQ(out->Row(29 + 2 * (k / 2))[42 + 2 * k], over(32 + k, 24 + k / 2)) << k;
  }
  // The parent's source centre is the point of the picture that lands on the point.
  {
    points_project pr("viff_reppfronts", {{42, 29, 0}});
    ASSERT_EQ(pr.cp.pp->p.Clip()->SetKeyframe(0, "qx7_SourceCenterX", 6), K_OK);
    pixelimage* out = pr.cp.render();
    EXPECT_EQ(out->Row(29)[42], over(38, 24));
    double x = 0, y = 0;
    auto* repeater = dynamic_cast<viff_reppfronts*>(pr.cp.effect());
    ASSERT_NE(repeater, nullptr);
    fx::repeat_centre(repeater->ParamsAt(0), repeater->GetMemberInt("Width", 0), repeater->GetMemberInt("Height", 0), &x,
                      &y);
    EXPECT_EQ(x, 38);
    EXPECT_EQ(y, 24);
  }
  // A depth click (scale 0), a depth beyond the eye, an undefined depth, and no point: nothing drawn.
  const double eye = 64 * get_depth_view_distance(0) / 2;
  for (const double z : {eye, eye * 3, std::nan(""), HUGE_VAL, eye - 1e-7}) {
    points_project pr("viff_reppfronts", {{20, 20, z}});
    EXPECT_EQ(bytes_of(pr.cp.render()), bytes_of(&pr.cp.picture)) << z;
  }
  points_project none("viff_reppoints", {});
  EXPECT_EQ(bytes_of(none.cp.render()), bytes_of(&none.cp.picture));
}

TEST(PointRepeaters, FrontsDrawOverAndPointsOnlyBehind) {
  // Over an opaque frame the copies behind show nothing; in front the later point wins.
  plain_points behind("viff_reppoints", {{40, 24, 0}, {44, 30, 0}});
  EXPECT_EQ(bytes_of(behind.cp.render()), bytes_of(&behind.cp.picture));
  plain_points front("viff_reppfronts", {{40, 24, 0}, {44, 30, 0}});
  EXPECT_EQ(front.cp.render()->Row(30)[30], over(18, 24));
  // Over a frame transparent on its left half the copies show through there, the first point's on top.
  pixelimage picture;
  coord_picture(&picture, 64, 48);
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 32; x++) picture.Row(y)[x] &= 0x00FFFFFFu;
  picture_project pp(picture, {"viff_reppoints"});
  std::string error;
  ASSERT_EQ(pp.p.AddPoint(0, 24, 0, &error), K_OK);
  ASSERT_EQ(pp.p.AddPoint(4, 30, 0, &error), K_OK);
  pixelimage* out = pp.render();
  EXPECT_EQ(out->Row(24)[10], over(42, 24) | 0xFF000000u);  // under the first copy
  EXPECT_EQ(out->Row(24)[40], picture.Row(24)[40]);                             // opaque: as it was
}

TEST(RotatedTile, HalfSizeRepeatsTheCropAndSizeOneLaysItEdgeToEdge) {
  const std::initializer_list<std::pair<const char*, double>> crop = {
      {"qx7_SourceCropLeft", 16}, {"qx7_SourceCropTop", 8}, {"qx7_SourceCropRight", 16}, {"qx7_SourceCropBottom", 8}};
  // Size 1, no turn: the 32 × 32 tile lies on its own place and repeats every 32 pixels.
  coord_project one(64, 48, "viff_pattrms", crop);
  one.pp->set("qx7_OutputSizeX", 1);
  one.pp->set("qx7_OutputSizeY", 1);
  pixelimage* out = one.render();
  int wrong = 0;
  for (int y = 8; y < 48; y++)
    for (int x = 16; x < 64; x++) wrong += read_at(out, x, y) != where{16 + (x - 16) % 32, 8 + (y - 8) % 32};
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(bytes_of(one.pp->p.LastEffectFrame()), bytes_of(&one.picture));
  // Half size: tiles of 16 × 16, each pixel the tile's at twice the distance from the middle.
  coord_project half(64, 48, "viff_pattrms", crop);
  half.pp->set("qx7_OutputSizeX", 0.5);
  half.pp->set("qx7_OutputSizeY", 0.5);
  out = half.render();
  wrong = 0;
  for (int y = 24; y < 48; y++)
    for (int x = 32; x < 64; x++) {
      wrong += read_at(out, x, y) != where{16 + (17 + 2 * (x - 32)) % 32, 8 + (17 + 2 * (y - 24)) % 32};
      if (y >= 40 && x >= 48) wrong += out->Row(y)[x] != out->Row(y - 16)[x - 16];
    }
  EXPECT_EQ(wrong, 0);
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
