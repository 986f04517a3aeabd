// The pattern effects through the render harness: the crop tiled or scaled over the frame, the rotated
// tile and the points at their depths (their pixels on the plain effects are in pixels/).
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

}  // namespace
