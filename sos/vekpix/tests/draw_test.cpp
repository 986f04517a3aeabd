// Tests of the drawing operations, compared pixel by pixel on small images.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "sos/vekpix/pixelimage.h"
#include "sos/ktext/kresult.h"

namespace {

// All four channels are 255, so ink differs from the blank background in each of them.
constexpr argb ink = 0xFFFFFFFFu;

// A w × h image of transparent black.
void blank(pixelimage& img, int w, int h) {
  // ASSERT_EQ can only stand in a function returning void, so the image is handed back by
  // reference. Allocating anew lets a test use one image for several pictures.
  ASSERT_EQ(img.Allocate(w, h), VX_OK);
  const argb zero = 0;
  img.Fill(&zero);
}

// '#' for ink, '.' for untouched, '?' for anything else.
std::vector<std::string> picture(const pixelimage& img) {
  std::vector<std::string> rows;
  for (int y = 0; y < img.height; ++y) {
    std::string row;
    for (int x = 0; x < img.width; ++x) {
      const argb p = img.Row(y)[x];
      // The '?' makes a blended or half-written pixel fail the comparison instead of passing for
      // ink or background.
      row += p == ink ? '#' : (p == 0 ? '.' : '?');
    }
    rows.push_back(row);
  }
  return rows;
}

using art = std::vector<std::string>;

TEST(Draw, Lines) {
  // Both end points are drawn, and the minor axis moves in 16.16 steps cut to whole units. For 0,0
  // to 3,1 the step is 65536 / 3 = 21845, so at x = 3 the sum is 65535, still row 0. From 3,1 back
  // to 0,0 the same step is subtracted from 65536, which leaves row 1 at the first move; direction
  // therefore changes the picture. The last case spans more than a 32-bit int can hold.
  struct line_case {
    int x1, y1, x2, y2;
    art expected;
  } cases[] = {
      {0, 0, 3, 1, {"####..", "......", "......"}},  // step 21845: y reaches 1 only after the end
      {0, 0, 4, 1, {"####..", "....#.", "......"}},  // step 16384
      {3, 1, 0, 0, {"###...", "...#..", "......"}},  // walked backwards, y subtracted
      {0, 0, 1, 4, {"#.....", "#.....", "#....."}},  // steep: x in 16.16, clipped below row 2
      {-2, 1, 7, 1, {"......", "######", "......"}},
      {2, 2, 2, 2, {"......", "......", "......"}},  // a single point draws nothing
      {INT_MIN, 2, INT_MAX, 2, {"......", "......", "######"}},
  };
  for (const auto& c : cases) {
    pixelimage img;
    blank(img, 6, 3);
    img.DrawLine(c.x1, c.y1, c.x2, c.y2, ink, draw_store);
    EXPECT_EQ(picture(img), c.expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
}

TEST(Draw, Modes) {
  pixelimage img;
  blank(img, 3, 1);
  img.DrawLine(0, 0, 2, 0, 0x00FF0000u, draw_store);
  EXPECT_EQ(img.Row(0)[1], 0x00FF0000u);  // stored, transparent red
  img.Row(0)[1] = 0x00102030u;
  // For 0x10 this is (16 × 255) >> 8 = 15, so even a colour of weight 0 darkens the pixel by one.
  img.DrawLine(1, 0, 2, 0, 0x00FF0000u, draw_blend);  // weight 0: (v × 255) >> 8, alpha 255
  EXPECT_EQ(img.Row(0)[1], 0xFF0F1F2Fu);
  // The blended line above also went over pixel 2, so it gets a known value first.
  img.Row(0)[2] = 0x80102030u;
  // The colour argument plays no part in inverting: 0x10 becomes 0xFF - 0x10 = 0xEF.
  img.PutPixel(2, 0, 0, draw_invert);
  EXPECT_EQ(img.Row(0)[2], 0x80EFDFCFu);  // colour inverted, alpha kept
  img.PutPixel(0, 0, 0x12345678u, draw_store | draw_invert);  // store is tested first
  EXPECT_EQ(img.Row(0)[0], 0x12345678u);
  img.PutPixel(3, 0, 0, draw_store);  // outside: nothing
  img.PutPixel(-1, 0, 0, draw_store);
  img.PutPixel(0, 1, 0, draw_store);
  EXPECT_EQ(img.Row(0)[0], 0x12345678u);
  img.Plot(1, 0, ink, draw_store);
  EXPECT_EQ(img.Row(0)[1], ink);
}

TEST(Draw, RectanglesAndFrames) {
  pixelimage img;
  blank(img, 6, 6);
  // The right and bottom bounds are exclusive: 1 to 4 covers pixels 1 to 3.
  img.DrawRect(1, 1, 4, 4, ink, draw_store);
  EXPECT_EQ(picture(img), (art{"......", ".###..", ".#.#..", ".###..", "......", "......"}));
  blank(img, 6, 4);
  // The left side at x = -2 and the bottom at y = 8 fall outside and are dropped, not moved to the
  // image's border.
  img.DrawRect(-2, 1, 3, 9, ink, draw_store);  // clipped: only the right side and the top show
  EXPECT_EQ(picture(img), (art{"......", "###...", "..#...", "..#..."}));

  blank(img, 4, 4);
  // With draw_outside the pixels not in the rectangle are filled; this one covers the whole image
  // and leaves none.
  img.FillRect(0, 0, 4, 4, ink, draw_store | draw_outside);
  EXPECT_EQ(picture(img), (art{"....", "....", "....", "...."}));
  img.FillRect(1, 1, 3, 3, ink, draw_store | draw_outside);
  EXPECT_EQ(picture(img), (art{"####", "#..#", "#..#", "####"}));
  blank(img, 4, 4);
  img.FillRect(-5, 2, 2, 100, ink, draw_store);
  EXPECT_EQ(picture(img), (art{"....", "....", "##..", "##.."}));

  // Frames blend all four channels by the colour's alpha; one row is blended twice.
  blank(img, 4, 3);
  const argb half_white = 0x80FFFFFFu;
  const intrect big(0, 0, 4, 3);
  img.DrawFrame(&half_white, &big);
  // Over 0, each colour channel is (255 × 128) >> 8 = 127 and alpha is (128 × 128) >> 8 = 64. The
  // corners have this value too, so they are blended only once.
  const argb once = 0x407F7F7Fu;
  const argb expected[3][4] = {{once, once, once, once}, {once, 0, 0, once}, {once, once, once, once}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(img.Row(y)[x], expected[y][x]) << x << "," << y;
  blank(img, 4, 3);
  // Cut to the image, this is the single row 2 with x from 0 to 1. Top and bottom edge then fall
  // together and blend twice: alpha (128 × 128 + 64 × 127) >> 8 = 0x5F, colour (255 × 128 + 127 ×
  // 127) >> 8 = 0xBE.
  const intrect row(-3, 2, 2, 10);
  img.DrawFrame(&half_white, &row);
  EXPECT_EQ(img.Row(2)[0], 0x5FBEBEBEu);
  EXPECT_EQ(img.Row(2)[2], 0u);
  EXPECT_EQ(img.Row(1)[0], 0u);
}

TEST(Draw, CirclesAndEllipses) {
  pixelimage img;
  blank(img, 5, 5);
  img.DrawCircle(2, 2, 0, ink, draw_store);
  EXPECT_EQ(picture(img), (art{".....", ".....", "..#..", ".....", "....."}));
  blank(img, 7, 7);
  // The outline is made of inside pixels with an outside neighbour to the left, right, top or
  // bottom. The pixel at offset -1,-1 has squared distance 2, within 4, and its left neighbour has
  // 5, so it is drawn. The one at -1,0 has only inside neighbours and stays blank.
  img.DrawCircle(3, 3, 2, ink, draw_store);
  EXPECT_EQ(picture(img), (art{".......", "...#...", "..#.#..", ".#...#.", "..#.#..", "...#...", "......."}));
  blank(img, 7, 7);
  img.DrawCircle(0, 0, INT_MAX, ink, draw_store);  // covers everything: no pixel has an outside neighbour
  EXPECT_EQ(picture(img)[3], ".......");

  blank(img, 7, 5);
  // The bounds are inclusive here, unlike those of a rectangle: 0 to 6 and 0 to 4 fill all 7 × 5
  // pixels, around the centre 3,2.
  img.DrawEllipse(0, 0, 6, 4, ink, draw_store);
  EXPECT_EQ(picture(img), (art{"...#...", ".##.##.", "#.....#", ".##.##.", "...#..."}));
  blank(img, 7, 5);
  img.FillEllipse(0, 0, 6, 4, ink, draw_store);
  EXPECT_EQ(picture(img), (art{"...#...", ".#####.", "#######", ".#####.", "...#..."}));
  blank(img, 7, 5);
  // The exact complement of the filled ellipse above; the outline itself counts as inside.
  img.FillEllipse(0, 0, 6, 4, ink, draw_store | draw_outside);
  EXPECT_EQ(picture(img), (art{"###.###", "#.....#", ".......", "#.....#", "###.###"}));
  blank(img, 7, 5);
  img.DrawEllipse(0, 0, 6, 0, ink, draw_store);
  img.FillEllipse(3, 0, 3, 4, ink, draw_store);
  EXPECT_EQ(picture(img)[2], ".......");

  blank(img, 7, 5);
  // A pixel is inside when its distances to both foci add up to at most the foci's distance plus
  // the extra, here 2 + 2 = 4. Pixel 2,1 has 1 + 2.24 and belongs; pixel 3,0 has 4.47 and does
  // not.
  img.DrawEllipseFoci(2, 2, 4, 2, 2, ink, draw_store);
  EXPECT_EQ(picture(img), (art{".......", "..###..", ".#...#.", "..###..", "......."}));
  blank(img, 7, 5);
  img.DrawEllipseFoci(1, 1, 5, 1, 0, ink, draw_store);  // extra 0: the segment
  EXPECT_EQ(picture(img), (art{".......", ".#####.", ".......", ".......", "......."}));
}

TEST(Draw, WideLinesAndPolygons) {
  pixelimage img;
  blank(img, 7, 7);
  // Draws the outline of all points within distance 1 of the segment, so the rounded ends reach x
  // = 0 and x = 6 and the middle stays empty. With width 0, as below, the segment itself is left.
  img.DrawWideLine(1, 3, 5, 3, 1, ink, draw_store);
  EXPECT_EQ(picture(img), (art{".......", ".......", ".#####.", "#.....#", ".#####.", ".......", "......."}));
  blank(img, 7, 3);
  img.DrawWideLine(0, 1, 6, 1, 0, ink, draw_store);
  EXPECT_EQ(picture(img), (art{".......", "#######", "......."}));

  intpoint a(1, 1), b(5, 1), c(1, 5);
  intpoint* tri[] = {&a, &b, &c};
  blank(img, 7, 7);
  // The last point is joined to the first without being repeated in the array.
  img.DrawPolygon(tri, 3, ink, draw_store);
  EXPECT_EQ(picture(img), (art{".......", ".#####.", ".#..#..", ".#.#...", ".##....", ".#.....", "......."}));
  blank(img, 7, 7);
  // Two points give just the line between them; the third entry of the array is not read.
  img.DrawPolygon(tri, 2, ink, draw_store);
  EXPECT_EQ(picture(img)[1], ".#####.");
  EXPECT_EQ(picture(img)[3], ".......");
  blank(img, 7, 7);
  img.DrawPolygon(tri, 1, ink, draw_store);
  img.DrawPolygon(nullptr, 3, ink, draw_store);
  EXPECT_EQ(picture(img)[1], ".......");
}

TEST(Draw, InflateRect) {
  pixelimage img;
  struct inflate_case {
    intrect r;
    double radius;
    int x1, y1, x2, y2;
  } cases[] = {
      {intrect(0, 0, 10, 10), 3, -3, -3, 13, 13},
      {intrect(0, 0, 10, 10), 100, -7, -7, 17, 17},  // at most the half diagonal, 7.07
      {intrect(0, 0, 1, 1), 5, 0, 0, 1, 1},          // half diagonal 0.71: grows by 0
      {intrect(0, 0, 5, 0), 5, 0, 0, 5, 0},          // empty
  };
  // The reference is not const because InflateRect changes the rectangle in place. The image is
  // never allocated here, so the growth depends on the rectangle and the radius alone, cut to a
  // whole number.
  for (auto& c : cases) {
    img.InflateRect(&c.r, c.radius);
    EXPECT_EQ(c.r.x1, c.x1);
    EXPECT_EQ(c.r.y1, c.y1);
    EXPECT_EQ(c.r.x2, c.x2);
    EXPECT_EQ(c.r.y2, c.y2);
  }
}

}  // namespace
