// Tests of the shape masks, the polygon mask, the channel masks and the neighbour statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <string>
#include <vector>

#include "sos/vekpix/pixelimage.h"

namespace {

// Alpha of every pixel as rows of '#' (255), '.' (0) or '?' (anything else).
std::string alpha_picture(const pixelimage& img) {
  std::string s;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const uint32_t a = img.Row(y)[x] >> 24;
      s += a == 255 ? '#' : a == 0 ? '.' : '?';
    }
    s += '\n';
  }
  return s;
}

int alpha_at(const pixelimage& img, int x, int y) { return static_cast<int>(img.Row(y)[x] >> 24); }

TEST(Mask, CircleRampAndColoursKept) {
  pixelimage img;
  ASSERT_EQ(img.Allocate(12, 12), 0);
  const argb c = make_argb(1, 2, 3, 77);
  img.Fill(&c);
  img.MaskCircle(5, 5, 3, 0, false);
  EXPECT_EQ(alpha_at(img, 8, 5), 0);    // exactly at r: outside
  EXPECT_EQ(alpha_at(img, 7, 5), 255);
  EXPECT_EQ(img.Row(5)[7] & 0xFFFFFFu, c & 0xFFFFFFu);
  img.MaskCircle(5, 5, 3, 2, false);
  EXPECT_EQ(alpha_at(img, 8, 5), 255);
  EXPECT_EQ(alpha_at(img, 9, 5), 127);  // r + 1 of a feather of 2
  EXPECT_EQ(alpha_at(img, 10, 5), 0);
  EXPECT_EQ(alpha_at(img, 0, 0), 0);
  img.MaskCircle(5, 5, 3, 2, true);
  EXPECT_EQ(alpha_at(img, 9, 5), 128);
  EXPECT_EQ(alpha_at(img, 0, 0), 255);
  img.MaskCircle(5, 5, 0.4, 2, false);  // too small: outside everywhere
  EXPECT_EQ(alpha_at(img, 5, 5), 0);
}

TEST(Mask, ShapesMatchAFullScan) {
  // The masks test only a box around the shape; the result must equal testing every pixel, so the
  // same shapes far outside a large image and clipped at its edges are compared with a direct rule.
  pixelimage img;
  ASSERT_EQ(img.Allocate(40, 30), 0);
  for (auto [cx, cy, r, f] : {std::tuple{20.0, 15.0, 6.5, 3.0}, std::tuple{-3.0, 2.0, 8.0, 4.0},
                              std::tuple{41.0, 29.5, 5.0, 0.0}, std::tuple{200.0, 15.0, 5.0, 2.0}}) {
    img.MaskCircle(cx, cy, r, f, false);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const double d = std::hypot(x - cx, y - cy);
        const int want = d >= r + f ? 0 : d <= r ? 255 : static_cast<int>((d - r) / f * -255 + 255);
        ASSERT_EQ(alpha_at(img, x, y), want) << cx << "," << cy << " at " << x << "," << y;
      }
  }
  img.MaskCapsule(2, 3, 30, 20, 0.05, 3, false);
  EXPECT_EQ(alpha_picture(img).find_first_not_of(".\n"), std::string::npos);
  img.MaskCapsule(2, 3, 30, 20, 0.05, 3, true);
  EXPECT_EQ(alpha_picture(img).find_first_not_of("#\n"), std::string::npos);
  img.MaskCapsule(2, 3, 30, 3, 2, 0, false);
  EXPECT_EQ(alpha_at(img, 16, 4), 255);
  EXPECT_EQ(alpha_at(img, 16, 5), 0);
  EXPECT_EQ(alpha_at(img, 33, 3), 0);
  img.MaskEllipse(10, 10, 20, 10, 2, 0, false);  // distance sum below 12
  EXPECT_EQ(alpha_at(img, 15, 10), 255);
  EXPECT_EQ(alpha_at(img, 20, 10), 255);  // 10 + 0
  EXPECT_EQ(alpha_at(img, 21, 10), 0);    // 11 + 1: on the boundary without feather is outside
  EXPECT_EQ(alpha_at(img, 15, 13), 255);  // 2 × hypot(5, 3) = 11.66
  EXPECT_EQ(alpha_at(img, 15, 14), 0);
}

TEST(Mask, SoftRect) {
  pixelimage img;
  ASSERT_EQ(img.Allocate(10, 6), 0);
  img.MaskSoftRect(2, 1, 6, 4, 0, false);
  EXPECT_EQ(alpha_picture(img),
            "..........\n"
            "..#####...\n"
            "..#####...\n"
            "..#####...\n"
            "..#####...\n"
            "..........\n");
  img.MaskSoftRect(2, 1, 6, 4, 2, false);
  EXPECT_EQ(alpha_at(img, 4, 2), 255);
  EXPECT_EQ(alpha_at(img, 7, 2), 127);  // one of two feather pixels beyond the edge
  EXPECT_EQ(alpha_at(img, 8, 2), 0);
  img.MaskSoftRect(2, 1, 2.2, 4, 0, true);  // too narrow: outside everywhere, inverted
  EXPECT_EQ(alpha_picture(img).find_first_not_of("#\n"), std::string::npos);
}

TEST(Mask, PolygonTriangleAndDegenerates) {
  pixelimage img, scratch;
  ASSERT_EQ(img.Allocate(5, 5), 0);
  intpoint a(0, 0), b(4, 0), c(0, 4);
  intpoint* tri[] = {&a, &b, &c};
  EXPECT_EQ(img.MaskPolygon(tri, 3, &scratch, false), 0);
  const std::string triangle =
      "#####\n"
      "####.\n"
      "###..\n"
      "##...\n"
      "#....\n";
  EXPECT_EQ(alpha_picture(img), triangle);
  EXPECT_EQ(img.MaskPolygon(tri, 3, &scratch, true), 0);
  EXPECT_EQ(alpha_picture(img),
            ".....\n"
            "....#\n"
            "...##\n"
            "..###\n"
            ".####\n");
  // Two points, a flat polygon (one row or one column) or no scratch leave the image as it was, and
  // say so.
  bool wrote = true;
  EXPECT_EQ(img.MaskPolygon(tri, 3, &scratch, false, &wrote), 0);
  EXPECT_TRUE(wrote);
  intpoint d(3, 0), e(0, 3);
  intpoint* row[] = {&a, &b, &d};
  intpoint* column[] = {&a, &c, &e};
  intpoint* none[] = {&a, &b, nullptr};
  const struct {
    intpoint** points;
    int count;
    pixelimage* scratch;
  } degenerate[] = {{tri, 2, &scratch}, {row, 3, &scratch}, {column, 3, &scratch}, {tri, 3, nullptr}, {none, 3, &scratch}};
  img.SetAlpha(77);
  for (const auto& g : degenerate) {
    wrote = true;
    EXPECT_EQ(img.MaskPolygon(g.points, g.count, g.scratch, false, &wrote), 0);
    EXPECT_FALSE(wrote);
  }
  EXPECT_EQ(alpha_picture(img).find_first_not_of("?\n"), std::string::npos) << alpha_picture(img);
}

TEST(Mask, PolygonCountsInAViewOfTheImagesSize) {
  // The marks go into the lower half of a 5 × 10 image, a view of this image's size: no memory of
  // its own, and the mask is the same as with a scratch of its own.
  pixelimage img, both, marks;
  ASSERT_EQ(img.Allocate(5, 5), 0);
  ASSERT_EQ(both.Allocate(5, 10), 0);
  const argb upper = 0x12345678u;
  both.Fill(&upper);
  marks.ViewOf(&both);
  const intrect lower(0, 5, 5, 10);
  ASSERT_EQ(marks.Crop(&lower), VX_OK);
  intpoint a(0, 0), b(4, 0), c(0, 4);
  intpoint* tri[] = {&a, &b, &c};
  bool wrote = false;
  EXPECT_EQ(img.MaskPolygon(tri, 3, &marks, false, &wrote), 0);
  EXPECT_TRUE(wrote);
  EXPECT_EQ(marks.Row(0), both.Row(5));
  EXPECT_EQ(marks.GetSize(), 0u);
  EXPECT_EQ(both.Row(4)[4], upper);
  EXPECT_EQ(alpha_picture(img),
            "#####\n"
            "####.\n"
            "###..\n"
            "##...\n"
            "#....\n");
}

TEST(Mask, PolygonFarOutsideAndManyCrossings) {
  pixelimage img, scratch;
  ASSERT_EQ(img.Allocate(6, 4), 0);
  // A huge triangle: only the rows of the image are walked, and it covers the whole image.
  intpoint a(-2000000000, -2000000000), b(2000000000, -2000000000), c(0, 2000000000);
  intpoint* big[] = {&a, &b, &c};
  EXPECT_EQ(img.MaskPolygon(big, 3, &scratch, false), 0);
  EXPECT_EQ(alpha_picture(img).find_first_not_of("#\n"), std::string::npos);
  // A zigzag whose 300 vertical edges all land in column 0: the crossing count passes 255 without
  // coming back to 0, so column 0 stays inside and the parity of the rest is right.
  std::vector<intpoint> pts;
  for (int i = 0; i < 300; ++i) pts.emplace_back(-10 - i % 2, i % 2 ? 3 : 0);
  pts.emplace_back(3, 3);
  std::vector<intpoint*> ptrs;
  for (auto& p : pts) ptrs.push_back(&p);
  EXPECT_EQ(img.MaskPolygon(ptrs.data(), static_cast<int>(ptrs.size()), &scratch, false), 0);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(alpha_at(img, 0, y), 255) << y;
}

TEST(Mask, ChannelMasksAndNeighbourStats) {
  pixelimage src, mask;
  ASSERT_EQ(src.Allocate(3, 10), 0);
  EXPECT_EQ(src.MaskFromLuma(&mask, 0), 1);
  ASSERT_EQ(src.Allocate(6, 4), 0);
  EXPECT_EQ(src.MaskFromRed(nullptr, 0), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) src.Row(y)[x] = make_argb(x * 40 + y, 9, 200, 255);
  ASSERT_EQ(src.MaskFromRed(&mask, 0), 0);
  // Fraction 0: each pixel's own value in all four channels.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const int v = x * 40 + y;
      EXPECT_EQ(mask.Row(y)[x], make_argb(v, v, v, v));
    }
  ASSERT_EQ(src.MaskFromGreen(&mask, 0), 0);
  EXPECT_EQ(mask.Row(1)[1], make_argb(9, 9, 9, 9));
  ASSERT_EQ(src.MaskFromBlue(&mask, 0), 0);
  EXPECT_EQ(mask.Row(1)[1] >> 24, 200u);
  // Radius 1 (fraction 1/6 of the longer side 6) at (2, 1): row 1 holds 41, 81, 121 around it and
  // column 2 holds 80, 81, 82.
  ASSERT_EQ(src.MaskFromRed(&mask, 1.0 / 6), 0);
  EXPECT_EQ(mask.Row(1)[2], make_argb(41, 121, (81 + 81) / 2, 81));
  // At the corner the window is clipped: row 0: 0, 40; column 0: 0, 1.
  EXPECT_EQ(mask.Row(0)[0], make_argb(0, 40, (20 + 0) / 2, 0));
  // A radius beyond the image takes whole rows and columns.
  ASSERT_EQ(src.MaskFromRed(&mask, 1e9), 0);
  EXPECT_EQ(argb_green(mask.Row(0)[0]), 200u);
  EXPECT_EQ(argb_red(mask.Row(3)[5]), 3u);
  ASSERT_EQ(src.MaskFromRed(&mask, std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(mask.Row(2)[3], make_argb(122, 122, 122, 122));
}

// The cross statistics against a direct count: the row's and the column's minimum, maximum and truncated
// mean over the arm trunc(fraction × longer side), clipped to the image, for lines shorter and longer
// than the window and windows cut by either end.
TEST(Mask, NeighbourStatsMatchADirectCount) {
  struct shape {
    int w, h;
  };
  uint32_t seed = 7;
  for (const shape s : {shape{37, 23}, shape{5, 60}, shape{100, 4}, shape{1, 9}, shape{64, 64}}) {
    for (const double fraction : {0.0, 0.02, 0.05, 0.1, 0.26, 0.5, 1.0}) {
      pixelimage img;
      ASSERT_EQ(img.Allocate(s.w, s.h), 0);
      std::vector<int> a(size_t(s.w) * s.h);
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
          seed = seed * 1664525u + 1013904223u;
          // Runs of equal values as well as noise.
          a[size_t(y) * s.w + x] = (seed >> 24) < 64 ? 200 : static_cast<int>(seed >> 16 & 0xFF);
          img.Row(y)[x] = static_cast<argb>(a[size_t(y) * s.w + x]) << 24 | 0x00123456u;
        }
      ASSERT_EQ(img.AlphaNeighbourStats(fraction), 0);
      const int r = static_cast<int>(fraction * std::max(s.w, s.h));
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
          int lo = 255, hi = 0, row_sum = 0, row_n = 0, col_sum = 0, col_n = 0;
          for (int i = std::max(0, x - r); i <= std::min(s.w - 1, x + r); ++i) {
            const int v = a[size_t(y) * s.w + i];
            lo = std::min(lo, v), hi = std::max(hi, v), row_sum += v, ++row_n;
          }
          for (int j = std::max(0, y - r); j <= std::min(s.h - 1, y + r); ++j) {
            const int v = a[size_t(j) * s.w + x];
            lo = std::min(lo, v), hi = std::max(hi, v), col_sum += v, ++col_n;
          }
          const int mean = (row_sum / row_n + col_sum / col_n) / 2;
          ASSERT_EQ(img.Row(y)[x], make_argb(lo, hi, mean, a[size_t(y) * s.w + x]))
              << s.w << "x" << s.h << " fraction " << fraction << " at " << x << "," << y;
        }
    }
  }
}

}  // namespace
