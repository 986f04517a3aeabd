// Surface drawing: golden cases of the primitives, row writing against per-pixel writing, PNG output
// read back by ImageMagick, and a test card of every pattern, bevel and stroke glyph.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/i_surface.h"
#include "plugin/grafix/tests/grafix_fixture.h"

using gtest_grafix::made;
using gtest_grafix::made_bitmap;

namespace {

using pixel_set = std::set<std::pair<int, int>>;

// A pixel counts as written when its value is not zero. Tests must therefore draw in a nonzero
// colour on a bitmap that starts as zeros; painting 0 would go unnoticed.
pixel_set written(made_bitmap& b) {
  pixel_set out;
  for (int32_t y = 0; y < b.get()->Height(); y++)
    for (int32_t x = 0; x < b.get()->Width(); x++)
      if (b.at(x, y)) out.insert({x, y});
  return out;
}

// The ellipse and line rules written out pixel by pixel, as references.
pixel_set reference_ellipse(int64_t L, int64_t T, int64_t R, int64_t B, int w, int h) {
  pixel_set out;
  // The centre and radii are whole numbers, rounded by the division: the rectangle (0, 0, 9, 9)
  // gives centre (4, 4) and both radii 4.
  const int64_t cx = (L + R) / 2, cy = (T + B) / 2, rx = cx - L, ry = cy - T;
  // A rectangle one row high has ry = 0 and draws nothing; leaving here also avoids dividing by
  // it. With rx = 0 no division is at risk, and the strict comparison below rejects each pixel.
  if (ry == 0) return out;
  // The loops are cut to the bitmap first, so a rectangle four billion pixels wide still costs no
  // more than w × h steps.
  for (int64_t y = std::max<int64_t>(T, 0); y < std::min<int64_t>(B, h); y++) {
    // The vertical distance is scaled to the horizontal radius, which turns the ellipse test into
    // a circle test. The truncation of this division is part of the rule. For (0, 0, 9, 9), row 0
    // gives e = 4 × 4 / 4 = 4, squared 16, so no x passes and the row stays empty.
    int64_t e = rx * std::llabs(y - cy) / ry;
    e *= e;
    for (int64_t x = std::max<int64_t>(L, 0); x < std::min<int64_t>(R, w); x++)
      if ((x - cx) * (x - cx) + e < rx * rx && x >= 0 && y >= 0 && x < w && y < h) out.insert({int(x), int(y)});
  }
  return out;
}

pixel_set reference_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int w, int h) {
  pixel_set out;
  // Points outside the bitmap are dropped one at a time, so the walk itself keeps its full length
  // and its rounding does not depend on clipping.
  auto put = [&](int64_t x, int64_t y) {
    if (x >= 0 && y >= 0 && x < w && y < h) out.insert({int(x), int(y)});
  };
  const int64_t dx = std::llabs(x1 - x2), dy = std::llabs(y1 - y2);
  // The longer axis advances one pixel per step and the other follows in 16.16 fixed point. Equal
  // lengths take the second branch, and a line of length zero takes neither and gives an empty
  // set.
  if (dy < dx) {
    const int64_t step = dy * 65536 / dx;
    int64_t acc = y1 * 65536;
    for (int64_t x = x1;; x += x1 < x2 ? 1 : -1) {
      // The shift rounds down, also below zero: for (-10, -3) to (20, 9) the second point has y =
      // -2.6, which becomes -3. A division would give -2.
      put(x, acc >> 16);
      // With y1 == y2 this picks the negative step, which does no harm because step is then 0.
      acc += y1 < y2 ? step : -step;
      // The test comes after the pixel is put, so both ends of the longer axis are included,
      // whichever way the line runs.
      if (x == x2) break;
    }
  } else if (dy) {
    const int64_t step = dx * 65536 / dy;
    int64_t acc = x1 * 65536;
    for (int64_t y = y1;; y += y1 < y2 ? 1 : -1) {
      put(acc >> 16, y);
      acc += x1 < x2 ? step : -step;
      if (y == y2) break;
    }
  }
  return out;
}

// ImageMagick's reading of a PNG: "x,y" -> "#RRGGBBAA".
std::map<std::string, std::string> magick_pixels(const std::string& path) {
  std::map<std::string, std::string> out;
  std::string text;
  if (qx7test::run_tool({"convert", path, "-depth", "8", "txt:-"}, &text) != 0) return out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto colon = line.find(':');
    const auto hash = line.find('#');
    if (colon == std::string::npos || hash == std::string::npos) continue;
    std::string hex = line.substr(hash, 9);
    if (hex.size() == 7) hex += "FF";
    out[line.substr(0, colon)] = hex;
  }
  return out;
}

}  // namespace

TEST(Draw, FramesFollowTheClipRectangle) {
  made_bitmap b(8, 8);
  surface* s = b.get();
  s->SetColor(0xFFFFFFFFu);
  // Right and bottom are exclusive: (1, 1, 3, 3) covers two columns and two rows, so its outline
  // is all four pixels.
  const gfxrect two(1, 1, 3, 3);
  ASSERT_EQ(s->DrawFrame(&two), K_OK);
  EXPECT_EQ(written(b), (pixel_set{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));

  // A 1 × 1 frame writes its pixel twice: blended twice it shows.
  made_bitmap one(4, 4);
  // The background is put straight into the image rows, so it is opaque black whatever the draw
  // mode.
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) one.get()->GetImage()->Row(y)[x] = 0xFF000000u;
  one.get()->SetColor(0x80FF0000u);
  one.get()->SetDrawMode(DRAWMODE_BLEND);
  const gfxrect dot(2, 2, 3, 3);
  (void)one.get()->DrawFrame(&dot);
  EXPECT_EQ(one.at(2, 2), 0xFFBE0000u);  // 127, then (255 × 128 + 127 × 127) >> 8

  // Cut by a child surface, the outline runs along the cut.
  made_bitmap c(20, 20);
  auto* child = dynamic_cast<surface*>(c.get()->NewChild("surface"));
  ASSERT_NE(child, nullptr);
  (void)child->MoveTo(10, 10);
  (void)child->SetSize(5, 5);
  child->SetColor(0xFFFFFFFFu);
  // In bitmap coordinates this is (8, 8, 13, 18). The child covers 10 to 14 both ways, which
  // leaves (10, 10, 13, 15): an outline on columns 10 and 12 and rows 10 and 14.
  const gfxrect cut(-2, -2, 3, 8);
  (void)child->DrawFrame(&cut);
  pixel_set expected;
  for (int y = 10; y < 15; y++) expected.insert({10, y}), expected.insert({12, y});
  // Columns 10 and 12 are already in for all five rows, so only column 11 is missing at the top
  // and bottom. Its rows 11 to 13 are inside and must stay empty.
  expected.insert({11, 10});
  expected.insert({11, 14});
  EXPECT_EQ(written(c), expected);
}

TEST(Draw, FillsAndEllipsesMatchTheRules) {
  made_bitmap b(12, 12);
  b.get()->SetColor(0xFFFFFFFFu);
  const gfxrect nine(0, 0, 9, 9);
  ASSERT_EQ(b.get()->FillEllipse(0xFFFFFFFFu, &nine), K_OK);
  EXPECT_EQ(b.at(0, 4), 0u);  // 16 is not less than 16
  EXPECT_NE(b.at(1, 4), 0u);
  EXPECT_EQ(written(b), reference_ellipse(0, 0, 9, 9, 12, 12));

  struct row {
    gfxrect rect;
  };
  // The cases cover a flat ellipse, one that starts off the bitmap, two too thin to draw anything,
  // a tall one, and one whose radius of 2000000000 squares to 4 × 10^18, which needs 64 bits.
  for (const gfxrect& r : {gfxrect(2, 3, 11, 8), gfxrect(-5, -7, 10, 9), gfxrect(0, 0, 12, 1), gfxrect(0, 0, 1, 12),
                           gfxrect(3, 3, 6, 11), gfxrect(-2000000000, -2000000000, 2000000000, 2000000000)}) {
    made_bitmap e(12, 12);
    (void)e.get()->FillEllipse(0xFFFFFFFFu, &r);
    EXPECT_EQ(written(e), reference_ellipse(r.left, r.top, r.right, r.bottom, 12, 12)) << r.left << "," << r.top;
  }

  made_bitmap f(6, 6);
  const gfxrect part(1, 2, 4, 3);
  (void)f.get()->FillRectWith(0xFF00FF00u, &part);
  EXPECT_EQ(written(f), (pixel_set{{1, 2}, {2, 2}, {3, 2}}));
  // The dirty rectangle uses the same exclusive right and bottom edges as the fill, so it equals
  // the rectangle passed in.
  EXPECT_TRUE(f.get()->Dirty() == gfxrect(1, 2, 4, 3));
  f.get()->SetColor(0xFF0000FFu);
  (void)f.get()->DrawVLine(5, 1, 4);
  // The last argument is an exclusive end: (1, 4) paints row 3 but not row 4.
  EXPECT_EQ(f.at(5, 3), 0xFF0000FFu);
  EXPECT_EQ(f.at(5, 4), 0u);
}

TEST(Draw, LinesStepInFixedPoint) {
  made_bitmap b(6, 3);
  b.get()->SetColor(0xFFFFFFFFu);
  ASSERT_EQ(b.get()->DrawLine(0, 0, 4, 1), K_OK);
  // The step is 65536 / 4 = 16384. At x = 3 the sum is 49152, still row 0; at x = 4 it reaches
  // 65536 and the line moves to row 1.
  EXPECT_EQ(written(b), (pixel_set{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}}));
  EXPECT_EQ(b.get()->DrawLine(3, 3, 3, 3), K_BADARG);

  struct line {
    int x1, y1, x2, y2;
  };
  // Some lines appear in both directions because the pixels can differ. From (0, 0) to (15, 4) the
  // step is 262144 / 15 = 17476, and 15 steps make 262140, so the line ends on row 3; drawn from
  // the other end, it starts on row 4.
  for (const line& l : {line{0, 0, 15, 4}, line{15, 4, 0, 0}, line{2, 15, 5, 0}, line{5, 0, 2, 15}, line{-10, -3, 20, 9},
                        line{3, -40, 9, 50}, line{0, 7, 15, 7}, line{7, 0, 7, 15}, line{0, 15, 15, 0}}) {
    made_bitmap d(16, 16);
    d.get()->SetColor(0xFFFFFFFFu);
    (void)d.get()->DrawLine(l.x1, l.y1, l.x2, l.y2);
    EXPECT_EQ(written(d), reference_line(l.x1, l.y1, l.x2, l.y2, 16, 16)) << l.x1 << "," << l.y1 << " " << l.x2 << "," << l.y2;
  }

  // A line between far-off points visits only what it can reach, and still passes the right pixels.
  made_bitmap far(8, 8);
  far.get()->SetColor(0xFFFFFFFFu);
  // Walking these lines pixel by pixel would take about four billion steps each; the time limit is
  // generous but should catch that.
  const auto start = std::chrono::steady_clock::now();
  (void)far.get()->DrawLine(-2000000000, -1000000000, 2000000000, 1000000000);
  (void)far.get()->DrawLine(2147483647, -2147483647 - 1, -2147483647 - 1, 2147483647);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The first line has slope one half and passes through the origin, so it must hit (0, 0) and (2,
  // 1). The second follows x + y = -1 and misses the bitmap; it is there for its extreme
  // coordinates, whose differences do not fit 32 bits.
  EXPECT_NE(far.at(0, 0), 0u);
  EXPECT_NE(far.at(2, 1), 0u);

  // The pen.
  made_bitmap pen(8, 8);
  pen.get()->SetColor(0xFFFFFFFFu);
  (void)pen.get()->MovePen(1, 1);
  // A line to the pen's own position is refused like any line of length zero, and the pen stays
  // put: the next line still starts at (1, 1).
  EXPECT_EQ(pen.get()->LinePenTo(1, 1), K_BADARG);
  EXPECT_EQ(pen.get()->LinePenTo(5, 1), K_OK);
  gfxpoint p;
  EXPECT_EQ(pen.get()->GetPenPosition(&p)->x, 5);
  EXPECT_EQ(written(pen), (pixel_set{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}));
}

TEST(Draw, BevelColoursAndCorners) {
  struct row {
    argb colour;
    bool sunken;
    argb first, second;
  };
  // Each edge mixes the colour with white or black, weights 128 and 127, then shifts by 8. Black
  // with white gives 255 × 127 >> 8 = 126 (7E), white with white 254 (FE), white with black 127
  // (7F). Sunken swaps the two edges.
  for (const row& r : {row{0xFF000000u, false, 0xFF7E7E7Eu, 0xFF000000u}, row{0xFF000000u, true, 0xFF000000u, 0xFF7E7E7Eu},
                       row{0xFFFFFFFFu, false, 0xFFFEFEFEu, 0xFF7F7F7Fu}}) {
    made_bitmap b(10, 10);
    b.get()->SetColor(r.colour);
    const gfxrect all(0, 0, 10, 10);
    ASSERT_EQ(b.get()->DrawBevel(nullptr, &all, 2, r.sunken), K_OK);
    EXPECT_EQ(b.at(0, 0), r.first);
    EXPECT_EQ(b.at(9, 0), r.first);   // top right: the first colour
    EXPECT_EQ(b.at(9, 9), r.second);  // bottom right: the second
    EXPECT_EQ(b.at(0, 9), r.first);   // bottom left: the first, written last
    EXPECT_EQ(b.at(5, 1), r.first);   // second ring
    EXPECT_EQ(b.at(8, 5), r.second);
    // Two rings reach only two pixels in from each side; the middle is left unpainted.
    EXPECT_EQ(b.at(5, 5), 0u);
  }
}

TEST(Draw, PatternHalfWidthsAndBars) {
  // Counts the painted pixels in each row of the default area, which on a 12 × 12 bitmap is the
  // inner 10 × 10: rows 1 to 10.
  auto row_widths = [](int type) {
    made_bitmap b(12, 12);
    b.get()->SetColor(0xFFFFFFFFu);
    (void)b.get()->PaintPattern(type, nullptr);
    std::vector<int> widths;
    for (int y = 1; y < 11; y++) {
      int n = 0;
      for (int x = 0; x < 12; x++) n += b.at(x, y) != 0;
      widths.push_back(n);
    }
    return widths;
  };
  EXPECT_EQ(row_widths(2), (std::vector<int>{0, 0, 2, 2, 4, 4, 6, 6, 8, 8}));  // half-widths 0, 0, 1, 1, ...
  EXPECT_EQ(row_widths(3), (std::vector<int>{8, 8, 6, 6, 4, 4, 2, 2, 0, 0}));
  EXPECT_EQ(row_widths(6), (std::vector<int>{10, 0, 2, 2, 4, 4, 6, 6, 8, 8}));  // 10 / 6 = 1 bar row
  EXPECT_EQ(row_widths(25), std::vector<int>(10, 10));
  // Pattern 1 paints nothing.
  EXPECT_EQ(row_widths(1), std::vector<int>(10, 0));
  EXPECT_EQ(row_widths(11), (std::vector<int>{0, 0, 0, 0, 7, 0, 0, 0, 0, 0}));  // rows 4 .. 4, columns 1 .. 7
  made_bitmap b(12, 12);
  (void)b.get()->PaintPattern(25, nullptr);
  // Only the extent matters here, so no colour is set: a null rectangle means the bitmap less one
  // pixel on each side.
  EXPECT_TRUE(b.get()->Dirty() == gfxrect(1, 1, 11, 11));
}

TEST(Draw, PrimitivesWriteRowsExactlyAsPixelsInEveryMode) {
  // Each primitive on a bitmap, and the same through a child surface that forwards every pixel to the
  // bitmap's PutPixel one by one: pixels and dirty rectangles agree in every draw mode.
  for (int32_t mode = 0; mode <= 6; mode++) {
    made_bitmap fast(40, 30), slow(40, 30), src(13, 9);
    // The unsigned factor lets the product wrap, which spreads varied values over all four
    // channels, alpha included.
    for (int y = 0; y < 9; y++)
      for (int x = 0; x < 13; x++) src.get()->GetImage()->Row(y)[x] = static_cast<argb>((x * 37 + y * 91) * 0x0103070Bu);
    // Both bitmaps start from the same uneven background, because a mode that combines new pixels
    // with old ones would otherwise differ for reasons unrelated to the primitives.
    for (made_bitmap* b : {&fast, &slow})
      for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) b->get()->GetImage()->Row(y)[x] = static_cast<argb>((x * 13 + y * 5) * 0x01010101u);
    surface* f = fast.get();
    f->SetDrawMode(mode);
    f->SetColor(0x90A05030u);
    // The first rectangle starts left of the bitmap and the last ends beyond its right and bottom
    // edges, so clipping is compared too.
    const gfxrect r1(-3, 2, 25, 9), e(5, 5, 33, 27), at(30, 20, 45, 31);
    const gfxpoint off(2, 1);
    (void)f->FillRectWith(0x7F10E040u, &r1);
    (void)f->FillEllipse(0xC0FFFFFFu, &e);
    (void)f->DrawBitmap(src.get(), &at, &off);
    (void)f->DrawFrame(&e);
    (void)f->PaintPattern(27, &e);
    (void)f->PaintPattern(29, &r1);

    bitmap* s = slow.get();
    // This surface is passed with each pixel below to supply the draw mode. The calls must follow
    // the order of the primitives above, since later pixels may blend with earlier ones.
    made drawing("surface");
    surface* d = drawing.as<surface>();
    d->SetDrawMode(mode);
    d->SetColor(0x90A05030u);
    for (int y = 2; y < 9; y++)
      for (int x = -3; x < 25; x++) (void)s->PutPixel(x, y, 0x7F10E040u, d);
    for (const auto& p : reference_ellipse(5, 5, 33, 27, 40, 30)) (void)s->PutPixel(p.first, p.second, 0xC0FFFFFFu, d);
    // The offset (2, 1) moves the source, not the target: the target pixel (30, 20) takes source
    // pixel (2, 1). Target pixels whose source would lie outside 13 × 9 are left alone.
    for (int y = 0; y < 11; y++)
      for (int x = 0; x < 15; x++)
        if (x + 2 < 13 && y + 1 < 9) (void)s->PutPixel(30 + x, 20 + y, src.at(x + 2, y + 1), d);
    argb c = 0x90A05030u;
    for (int y = 5; y < 27; y++) (void)s->PutPixel(5, y, c, d), (void)s->PutPixel(32, y, c, d);
    // The rows leave out the corners already put by the columns. Writing a corner twice would show
    // in a blending mode.
    for (int x = 6; x < 32; x++) (void)s->PutPixel(x, 5, c, d), (void)s->PutPixel(x, 26, c, d);
    // Pattern 27 on (5, 5, 33, 27): the area is (6, 6) 26 × 20.
    {
      // The bar is 26 / 6 = 4 wide. In row 0 the slanted stroke starts at 22 × 19 / 20 = 20; in
      // row 19 it starts at 0.
      const int64_t W = 26, H = 20, b = std::max<int64_t>(W / 6, 2);
      for (int64_t r = 0; r < H; r++) {
        const int64_t g = H - 1 - r, x0 = (W - b) * g / H;
        // With H = 20 the bounds are 13 and 16, both exclusive, so rows 14 and 15 are filled from
        // the slanted stroke across to the right bar.
        const bool cross = 2 * H / 3 < r && r < 10 * H / 12;
        for (int64_t x = x0; x < (cross ? W - b : x0 + b); x++) (void)s->PutPixel(int(6 + x), int(6 + r), c, d);
        // In the top rows the slanted stroke overlaps this bar: in row 0 it covers columns 20 to
        // 23 and the bar starts at 22. Columns 22 and 23 are written twice, and a blending mode
        // shows it, so the repeat must stay.
        for (int64_t x = W - b; x < W; x++) (void)s->PutPixel(int(6 + x), int(6 + r), c, d);
      }
    }
    // Pattern 29 on (-3, 2, 25, 9): area (-2, 3) 26 × 5, a bevel two rings wide.
    {
      const argb first = mix_colour(0xFFFFFFFFu, 127, c, 128), second = mix_colour(0xFF000000u, 127, c, 128);
      const int L = -2, T = 3, W = 26, H = 5;
      // Each ring runs top, right, bottom, left. The lower corners are written twice: the right
      // one twice in the second colour, the left one in the second and then the first. Changing
      // the order would change the corner colours and any blended result.
      for (int i = 0; i < 2; i++) {
        for (int x = L + i + 1; x <= L + W - i - 1; x++) (void)s->PutPixel(x, T + i, first, d);
        for (int y = T + i + 1; y <= T + H - i - 1; y++) (void)s->PutPixel(L + W - i - 1, y, second, d);
        for (int x = L + W - i - 1; x >= L + i; x--) (void)s->PutPixel(x, T + H - i - 1, second, d);
        for (int y = T + H - i - 1; y >= T + i; y--) (void)s->PutPixel(L + i, y, first, d);
      }
    }
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 40; x++) ASSERT_EQ(fast.at(x, y), slow.at(x, y)) << "mode " << mode << " at " << x << "," << y;
    EXPECT_TRUE(fast.get()->Dirty() == slow.get()->Dirty()) << "mode " << mode;
  }
}

TEST(Draw, GoldenPicturesReadBackByImageMagick) {
  if (!qx7test::have_tool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  made_bitmap line(6, 3);
  line.get()->SetColor(0xFFFFFFFFu);
  (void)line.get()->DrawLine(0, 0, 4, 1);
  made_bitmap ellipse(9, 9);
  ellipse.get()->SetColor(0xFFFFFFFFu);
  (void)ellipse.get()->FillEllipse(0xFFFFFFFFu, nullptr);
  // Only the left pixel is blended; the right one keeps the background for comparison.
  made_bitmap blend(2, 1);
  blend.get()->GetImage()->Row(0)[0] = 0xFF000000u;
  blend.get()->GetImage()->Row(0)[1] = 0xFF000000u;
  blend.get()->SetDrawMode(DRAWMODE_BLEND);
  (void)blend.get()->PutPixel(0, 0, 0x80FF0000u, blend.get());

  struct golden {
    made_bitmap* b;
    const char* file;
    std::map<std::string, std::string> pixels;
  };
  const golden cases[] = {
      {&line, "line.png", {{"0,0", "#FFFFFFFF"}, {"3,0", "#FFFFFFFF"}, {"4,1", "#FFFFFFFF"}, {"4,0", "#00000000"}, {"5,1", "#00000000"}}},
      {&ellipse, "ellipse.png", {{"0,4", "#00000000"}, {"1,4", "#FFFFFFFF"}, {"4,0", "#00000000"}, {"4,1", "#FFFFFFFF"}, {"4,4", "#FFFFFFFF"}}},
      {&blend, "blend.png", {{"0,0", "#7F0000FF"}, {"1,0", "#000000FF"}}},
  };
  for (const golden& g : cases) {
    const std::string path = gtest_grafix::write_png(g.b->get()->GetImage(), g.file);
    ASSERT_FALSE(path.empty()) << g.file;
    const auto read = magick_pixels(path);
    ASSERT_EQ(read.size(), static_cast<size_t>(g.b->get()->Width() * g.b->get()->Height())) << g.file;
    // A coordinate missing from the listing makes at() throw, which also fails the test.
    for (const auto& [at, hex] : g.pixels) EXPECT_EQ(read.at(at), hex) << g.file << " " << at;
    // Every pixel ImageMagick reads is the one drawn.
    for (const auto& [at, hex] : read) {
      int x = 0, y = 0;
      ASSERT_EQ(std::sscanf(at.c_str(), "%d,%d", &x, &y), 2);
      const argb v = g.b->at(x, y);
      char mine[10];
      // The argb value has alpha in its top byte, so it is printed last to match the listing:
      // 0xFF7F0000 becomes "#7F0000FF". That is nine characters and a terminator, exactly filling
      // the buffer.
      std::snprintf(mine, sizeof mine, "#%02X%02X%02X%02X", v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF, v >> 24);
      EXPECT_EQ(hex, mine) << g.file << " " << at;
    }
  }
}

TEST(Draw, TestCardOfPatternsBevelsAndGlyphs) {
  // The letters beyond ASCII are written as single bytes, so one byte is one glyph and the index
  // into the string is also the number of the cell.
  const std::string glyphs =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz\xC4\xD6\xDC\xE4\xF6\xFC!%()*+,-./=?[]_{}@";
  made_bitmap card(32 * 24, 4 * 24 + 40);
  bitmap* b = card.get();
  (void)b->FillRectWith(0xFF203040u, nullptr);
  b->SetColor(0xFFE0E0E0u);
  // Each pattern gets a 20 × 20 box in a 24-pixel column, leaving a gap so that neighbours do not
  // touch.
  for (int t = 0; t <= 31; t++) {
    const gfxrect cell(t * 24 + 2, 2, t * 24 + 22, 22);
    (void)b->PaintPattern(t, &cell);
    // The card was filled with one known colour, so any other value inside the cell proves that
    // the pattern painted something.
    const bool drawn = [&] {
      for (int y = 2; y < 22; y++)
        for (int x = cell.left; x < cell.right; x++)
          if (card.at(x, y) != 0xFF203040u) return true;
      return false;
    }();
    EXPECT_EQ(drawn, t != 1) << "pattern " << t;
  }
  for (int i = 0; i < 8; i++) {
    // The bevels run through widths 1 to 4 twice, first raised, then sunken.
    const gfxrect cell(i * 48 + 2, 26, i * 48 + 46, 46);
    (void)b->DrawBevel(nullptr, &cell, 1 + i % 4, i >= 4);
  }
  ASSERT_EQ(b->SetFontSpec("internal 16"), K_OK);
  font* f = b->GetFont();
  (void)b->MovePen(2, 52);
  EXPECT_EQ(b->DrawText(glyphs.c_str(), TEXT_LEFT | TEXT_TOP, false), K_OK);
  // Every glyph draws inside its own cell.
  made_bitmap cells(f->TextWidth(glyphs.c_str()), f->GetHeight());
  ASSERT_EQ(f->RenderText(cells.get(), glyphs.c_str()), K_OK);
  // The advance is three quarters of the font height: 12 pixels at height 16. Glyph i is looked
  // for in columns 12 i to 12 i + 11.
  const int advance = 16 * 6 / 8;
  for (size_t i = 0; i < glyphs.size(); i++) {
    int n = 0;
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < advance; x++) n += cells.at(int(i) * advance + x, y) != 0;
    EXPECT_GT(n, 0) << "glyph " << int(static_cast<unsigned char>(glyphs[i]));
    EXPECT_EQ(f->DrawStrokeChar(cells.get(), static_cast<unsigned char>(glyphs[i]), gfxrect(0, 0, 10, 16)), K_OK);
  }
  // A space has no strokes to draw, and that is reported as K_UNSUPPORTED, not as success.
  EXPECT_EQ(f->DrawStrokeChar(cells.get(), ' ', gfxrect(0, 0, 10, 16)), K_UNSUPPORTED);
  EXPECT_FALSE(gtest_grafix::write_png(b->GetImage(), "test_card.png").empty());
  EXPECT_FALSE(gtest_grafix::write_png(cells.get()->GetImage(), "stroke_glyphs.png").empty());
}

// The glyphs of one text are rendered where those of the text before were: nothing of a longer, taller
// text drawn before shows in a shorter one, blended or opaque.
TEST(Draw, TextAfterALargerOneDrawsTheSame) {
  for (const bool opaque : {false, true}) {
    // A failed ASSERT inside the lambda leaves only the lambda, so the test itself would go on to
    // the comparison.
    auto draw = [opaque](made_bitmap* b, const char* font_spec, const char* text) {
      (void)b->get()->FillRectWith(0xFF102030u, nullptr);
      ASSERT_EQ(b->get()->SetFontSpec(font_spec), K_OK);
      b->get()->SetColor(0xFFFFFFFFu);
      (void)b->get()->MovePen(4, 4);
      ASSERT_EQ(b->get()->DrawText(text, TEXT_LEFT | TEXT_TOP, opaque), K_OK);
    };
    made_bitmap alone(120, 60), larger(120, 60), after(120, 60);
    draw(&alone, "internal", "ab");
    // The large text must be drawn between the two small ones: it would leave its traces in
    // whatever the glyphs are rendered in, and the last drawing would pick them up.
    draw(&larger, "internal 24", "WWW mmm ###");
    draw(&after, "internal", "ab");
    for (int y = 0; y < 60; y++)
      for (int x = 0; x < 120; x++) ASSERT_EQ(after.at(x, y), alone.at(x, y)) << x << ", " << y << (opaque ? " opaque" : "");
  }
}

TEST(Draw, TextBoxesArePlacedByTheFlags) {
  struct row {
    int32_t flags;
    gfxrect box;  // at the pen (30, 20), "ab" at 14 is 20 × 14
  };
  // The low digit places the box sideways: 1 starts at the pen, 2 ends there, 0 centres. The high
  // digit does the same downwards, with 1 below the pen and 2 or 4 above it. Flags 0 give 30 - 20
  // / 2 = 20 and 20 - 14 / 2 = 13.
  for (const row& r : {row{0x11, {30, 20, 50, 34}}, row{0, {20, 13, 40, 27}}, row{0x22, {10, 6, 30, 20}},
                       row{0x41, {30, 6, 50, 20}}, row{0x12, {10, 20, 30, 34}}}) {
    made_bitmap b(80, 50);
    ASSERT_EQ(b.get()->SetFontSpec("internal"), K_OK);
    b.get()->SetColor(0xFFFFFFFFu);
    (void)b.get()->MovePen(30, 20);
    ASSERT_EQ(b.get()->DrawText("ab", r.flags, true), K_OK);
    EXPECT_TRUE(b.get()->Dirty() == r.box) << "flags " << r.flags;  // opaque text covers its box
    gfxpoint pen;
    // The pen moves on by the text width, 30 + 20 = 50, whatever the flags did to the box.
    EXPECT_EQ(b.get()->GetPenPosition(&pen)->x, 50);
  }
  made_bitmap b(80, 50);
  EXPECT_EQ(b.get()->DrawText("", 0x11, false), K_BADARG);
  EXPECT_EQ(b.get()->DrawText(nullptr, 0x11, false), K_BADARG);
  // Blended text keeps what lies between the strokes; opaque text clears it.
  (void)b.get()->FillRectWith(0xFF0000FFu, nullptr);
  b.get()->SetColor(0xFFFFFFFFu);
  (void)b.get()->MovePen(0, 0);
  (void)b.get()->DrawText("-", 0x11, false);
  // The dash does not reach the corner pixel, so that pixel shows how the space around the strokes
  // is treated.
  EXPECT_EQ(b.at(0, 0), 0xFF0000FFu);
  (void)b.get()->MovePen(0, 0);
  (void)b.get()->DrawText("-", 0x11, true);
  EXPECT_EQ(b.at(0, 0), 0x00FFFFFFu);  // background colour, alpha 0
}
