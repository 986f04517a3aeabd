// surface: PaintPattern, the numbered icons that buttons, sliders and views draw instead of captions.
#include <algorithm>
#include <cstdint>

#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_surface.h"
#include "sos/ktext/kresult.h"

namespace {

// The pattern area: the rectangle shrunk by one pixel on each side, with its fraction points.
struct area {
  // All coordinates are widened to 64 bits before the shrink, so a rectangle at the edge of the
  // int32 range cannot overflow here. For gfxrect(0, 0, 18, 18) the area starts at 1, x2 and y2
  // are 17, and W and H are 16. A rectangle two pixels wide or less gives W <= 0.
  int64_t x1, y1, x2, y2, W, H;
  explicit area(const gfxrect& r)
      : x1(int64_t{r.left} + 1), y1(int64_t{r.top} + 1), x2(int64_t{r.right} - 1), y2(int64_t{r.bottom} - 1),
        W(x2 - x1), H(y2 - y1) {}
  // Point k of n across the area, rounded down. With x1 = 1 and W = 16, X(4, 16) is 5. The last
  // point, k == n, is x2 - 1 and not x2, so X(16, 16) is 16.
  int32_t X(int64_t k, int64_t n) const { return static_cast<int32_t>(k == n ? x2 - 1 : x1 + k * W / n); }
  int32_t Y(int64_t k, int64_t n) const { return static_cast<int32_t>(k == n ? y2 - 1 : y1 + k * H / n); }
};

gfxrect rect_of(int32_t l, int32_t t, int32_t r, int32_t b) { return gfxrect(l, t, r, b); }

}  // namespace

// Fills a triangle in the target's coordinates, in the surface's colour. The up and down types go
// row by row with Span, the left and right types column by column with Pixel. Any other type draws
// nothing and still returns K_OK.
kresult surface::PaintTriangle(bitmap* t, const gfxrect& shape, const gfxrect& clip, int32_t type) {
  const area a(shape);
  const int64_t W = a.W, H = a.H;
  if (W <= 0 || H <= 0) return K_OK;
  // Only the rows (columns) of the area that reach the clip rectangle are visited.
  const int64_t r_lo = std::max<int64_t>(0, clip.top - a.y1), r_hi = std::min<int64_t>(H, clip.bottom - a.y1);
  const int64_t c_lo = std::max<int64_t>(0, clip.left - a.x1), c_hi = std::min<int64_t>(W, clip.right - a.x1);
  switch (type) {
    case pattern_up:
    case pattern_down:
      for (int64_t drawn = r_lo; drawn < r_hi; drawn++) {
        const int64_t r = type == pattern_up ? drawn : H - 1 - drawn;  // pattern_down counts its rows from the bottom
        // b is half the width of the row and grows with the distance r from the tip. With W = H =
        // 8, rows 0 and 1 give b = 0 and stay blank, row 2 covers columns 3 and 4, and row 7
        // covers columns 1 to 6.
        const int64_t b = (r * W / H) / 2;
        const int64_t c1 = std::max<int64_t>(W / 2 - b, 0), c2 = std::min<int64_t>(W / 2 + b, W);
        if (c1 < c2)
          Span(t, static_cast<int32_t>(a.y1 + drawn), static_cast<int32_t>(a.x1 + c1), static_cast<int32_t>(a.x1 + c2),
               colour, clip);
      }
      break;
    case pattern_left:
    case pattern_right:
      for (int64_t drawn = c_lo; drawn < c_hi; drawn++) {
        const int64_t c = type == pattern_left ? drawn : W - 1 - drawn;  // pattern_right counts its columns from the right
        const int64_t b = (c * H / W) / 2;
        // The clip's rows are cut here as well, because this loop runs pixel by pixel and would
        // otherwise walk the whole height of the column.
        const int64_t r1 = std::max({H / 2 - b, r_lo}), r2 = std::min({H / 2 + b, r_hi});
        for (int64_t r = r1; r < r2; r++)
          Pixel(t, static_cast<int32_t>(a.x1 + drawn), static_cast<int32_t>(a.y1 + r), colour, clip);
      }
      break;
  }
  return K_OK;
}

// Draws in two stages: pictures made of rectangles and lines use the surface's own drawing calls
// and return from the first switch; the others fall out of it and are painted straight into the
// target bitmap. A null rect means the whole surface.
kresult surface::PaintPattern(int32_t type, const gfxrect* rect) {
  if (type == pattern_none) return K_OK;
  scopedlock lock;
  AttachLock(&lock);
  gfxrect own;
  GetRect(&own);
  const gfxrect given = rect ? *rect : own;
  const area a(given);  // in this surface's coordinates
  switch (type) {
    case pattern_linked_squares: {
      const argb c = colour;
      const argb dark = mix_colour(0, 0, c, 192);
      {
        // The saver's inner block ends before the squares are filled, so the dark colour holds for
        // the two lines only. The lines join the centres of the squares, 2/8 and 6/8, and the
        // squares then cover their ends.
        surface_color_saver saver(this, dark);
        MovePen(a.X(2, 8), a.Y(2, 8));
        LinePenTo(a.X(6, 8), a.Y(2, 8));
        LinePenTo(a.X(6, 8), a.Y(6, 8));
      }
      gfxrect r = rect_of(a.X(1, 8), a.Y(1, 8), a.X(3, 8), a.Y(3, 8));
      FillRectWith(mix_colour(0xFF0000FFu, 127, c, 128), &r);
      r = rect_of(a.X(5, 8), a.Y(1, 8), a.X(7, 8), a.Y(3, 8));
      FillRectWith(mix_colour(0xFFFF0000u, 127, c, 128), &r);
      r = rect_of(a.X(5, 8), a.Y(5, 8), a.X(7, 8), a.Y(7, 8));
      FillRectWith(mix_colour(0xFF00FF00u, 127, c, 128), &r);
      return K_OK;
    }
    case pattern_page: {
      const gfxrect page = rect_of(a.X(2, 10), a.Y(0, 10), a.X(8, 10), a.Y(10, 10));
      FillRectWith(0xFFFFFFFFu, &page);
      surface_color_saver saver(this, 0xFF000000u);
      DrawFrame(&page);
      return K_OK;
    }
    case pattern_folder:
    case pattern_folders: {
      const argb c = colour;
      const argb dark = mix_colour(0, 0, c, 192);
      const argb body = mix_colour(0xFFFFFF00u, 191, c, 64);
      const gfxrect p = rect_of(a.X(4, 16), a.Y(2, 16), a.X(16, 16), a.Y(16, 16));
      FillRectWith(body, &p);
      surface_color_saver saver(this, dark);
      DrawFrame(&p);
      // The tab is two frames, one stacked on the other: the upper spans 6/16 to 8/16, the lower
      // 5/16 to 9/16, and the folder's body starts right below.
      gfxrect flap = rect_of(a.X(6, 16), a.Y(0, 16), a.X(8, 16), a.Y(1, 16));
      DrawFrame(&flap);
      flap = rect_of(a.X(5, 16), a.Y(1, 16), a.X(9, 16), a.Y(2, 16));
      DrawFrame(&flap);
      if (type == pattern_folders) {
        const int64_t top_limit = int64_t{a.Y(2, 16)} + 2;
        // The loop below stops on s.left != 0 while stepping by one, so s must not start left of
        // column 0; p.left >= 2 ensures that.
        if (p.left >= 2 && top_limit < int64_t{p.bottom} - 1) {
          gfxrect s(p.left - 2, p.bottom - 2, p.right - 2, p.bottom - 1);
          // Each pass draws a strip one pixel high in the body colour with dark ends, then steps
          // up and left. For an 18 x 18 rectangle at the origin p is (5, 3, 16, 16): strips start
          // at (3, 14), (2, 13) and (1, 12), and the loop ends with s at (0, 11).
          while (s.left != 0 && top_limit < s.top) {
            SetColor(body);
            DrawFrame(&s);
            SetColor(dark);
            gfxrect dot(s.left, s.top, s.left + 1, s.top + 1);
            FillRectWith(dark, &dot);
            dot = gfxrect(s.right - 1, s.top, s.right, s.top + 1);
            FillRectWith(dark, &dot);
            s.OffsetXY(-1, -1);
          }
          // The strip where the loop stopped is drawn wholly dark and closes the stack as its rear
          // edge.
          SetColor(dark);
          DrawFrame(&s);
        }
      }
      return K_OK;
    }
    case pattern_loop_left: {
      // The area is treated as a square of its width: both axes step by W / 6 from the area's own
      // left and top corner.
      auto F = [&](int64_t k) { return static_cast<int32_t>(a.x1 + k * a.W / 6); };
      auto Fy = [&](int64_t k) { return static_cast<int32_t>(a.y1 + k * a.W / 6); };
      // The arrowhead goes through PaintPattern again, which shrinks this rectangle by one more
      // pixel on each side. The four fills after it are the shaft, the top, the right side and the
      // bottom.
      gfxrect r = rect_of(F(0), Fy(2), F(3), Fy(4));
      PaintPattern(pattern_down, &r);
      r = rect_of(F(1), Fy(1), F(2), Fy(2));
      FillRect(&r);
      r = rect_of(F(1), Fy(0), F(5), Fy(1));
      FillRect(&r);
      r = rect_of(F(4), Fy(1), F(5), Fy(5));
      FillRect(&r);
      r = rect_of(F(1), Fy(5), F(5), static_cast<int32_t>(a.y1 + a.W - 1));
      FillRect(&r);
      return K_OK;
    }
    case pattern_loop_right: {
      auto G = [&](int64_t k) { return a.X(k, 6); };
      // Takes the vertical points from the horizontal ones, so the height of the area plays no
      // part. Gy(6) is y1 + W - 1, the same end that pattern_loop_left computes by hand.
      auto Gy = [&](int64_t k) { return static_cast<int32_t>(a.X(k, 6) - a.x1 + a.y1); };
      gfxrect r = rect_of(G(3), Gy(2), G(6), Gy(4));
      PaintPattern(pattern_down, &r);
      r = rect_of(G(4), Gy(1), G(5), Gy(2));
      FillRect(&r);
      r = rect_of(G(1), Gy(0), G(5), Gy(1));
      FillRect(&r);
      r = rect_of(G(1), Gy(1), G(2), Gy(5));
      FillRect(&r);
      r = rect_of(G(1), Gy(5), G(5), Gy(6));
      FillRect(&r);
      return K_OK;
    }
    case pattern_pause: {
      // The height of the bars also comes from W. With W = 16 they cover columns 2 to 5 and 10 to
      // 13 of the area, over 15 rows.
      const int32_t top = static_cast<int32_t>(a.y1), bottom = static_cast<int32_t>(a.y1 + a.W - 1);
      gfxrect r = rect_of(static_cast<int32_t>(a.x1 + a.W / 8), top, static_cast<int32_t>(a.x1 + 3 * a.W / 8), bottom);
      FillRect(&r);
      r = rect_of(static_cast<int32_t>(a.x1 + 5 * a.W / 8), top, static_cast<int32_t>(a.x1 + 7 * a.W / 8), bottom);
      FillRect(&r);
      return K_OK;
    }
    case pattern_font_class:
      // The squares go first so that the letter lies on top of them. Both get the same unshrunk
      // rectangle, as each call shrinks it by itself.
      PaintPattern(pattern_linked_squares, &given);
      PaintPattern(pattern_letter, &given);
      return K_OK;
  }

  // The types painted pixel by pixel, in the target's coordinates.
  gfxrect clip, shape;
  bitmap* t = Target(&given, &clip, &shape);
  if (!t) return K_OK;
  // Pixels off the bitmap are dropped anyway: the loops stay on it.
  clip.Intersect(gfxrect(0, 0, t->Width(), t->Height()));
  // From here on s replaces a: the same kind of area, but taken from the shape that Target
  // returned.
  const area s(shape);
  const int64_t W = s.W, H = s.H;
  if (W <= 0 || H <= 0) return K_OK;
  auto rows = [&](int64_t r1, int64_t r2, int64_t c1, int64_t c2) {  // rows r1 .. r2 − 1, columns c1 .. c2 − 1
    for (int64_t r = std::max({r1, int64_t{0}, int64_t{clip.top} - s.y1}); r < std::min({r2, H, int64_t{clip.bottom} - s.y1}); r++)
      Span(t, static_cast<int32_t>(s.y1 + r), static_cast<int32_t>(s.x1 + std::max<int64_t>(c1, 0)),
           static_cast<int32_t>(s.x1 + std::min(c2, W)), colour, clip);
  };
  switch (type) {
    case pattern_up:
    case pattern_down:
    case pattern_left:
    case pattern_right:
      return PaintTriangle(t, shape, clip, type);
    case pattern_up_bar:
      PaintTriangle(t, shape, clip, pattern_up);
      // The bar is a sixth of the area, rounded down: 3 rows for H = 18, none for H below 6.
      rows(0, H / 6, 0, W);
      return K_OK;
    case pattern_down_bar:
      PaintTriangle(t, shape, clip, pattern_down);
      rows(H - H / 6, H, 0, W);
      return K_OK;
    case pattern_left_bar:
      PaintTriangle(t, shape, clip, pattern_left);
      rows(0, H, 0, W / 6);
      return K_OK;
    case pattern_right_bar:
      PaintTriangle(t, shape, clip, pattern_right);
      rows(0, H, W - W / 6, W);
      return K_OK;
    case pattern_plus:
    case pattern_minus:
      // With W = H = 14 the horizontal bar covers rows 6 and 7 and columns 2 to 11; the plus adds
      // the same bar upright.
      rows(3 * H / 7, 4 * H / 7, W / 7, 6 * W / 7);
      if (type == pattern_plus) rows(H / 7, 6 * H / 7, 3 * W / 7, 4 * W / 7);
      return K_OK;
    case pattern_letter: {
      const int64_t b = std::max<int64_t>(W / 6, 2);
      for (int64_t r = std::max<int64_t>(0, clip.top - s.y1); r < std::min(H, int64_t{clip.bottom} - s.y1); r++) {
        const int64_t g = H - 1 - r;
        // The slanted stroke starts at column 0 in the bottom row and moves right towards the top.
        // With W = H = 12, b is 2, and x runs from 0 at the bottom to 9 at the top, where it meets
        // the upright stroke in columns 10 and 11.
        const int64_t x = (W - b) * g / H;
        const bool cross = 2 * H / 3 < r && r < 10 * H / 12;
        // In the crossbar's rows the slanted stroke is stretched to the upright one; for H = 12
        // that is row 9 alone. In an area narrower than b these columns go negative or past W, and
        // rows clamps them.
        rows(r, r + 1, x, cross ? W - b : x + b);
        rows(r, r + 1, W - b, W);
      }
      return K_OK;
    }
    case pattern_raised:
    case pattern_sunken: {
      const argb white = mix_colour(0xFFFFFFFFu, 127, colour, 128);
      const argb black = mix_colour(0xFF000000u, 127, colour, 128);
      const gfxrect inner(static_cast<int32_t>(s.x1), static_cast<int32_t>(s.y1), static_cast<int32_t>(s.x2),
                          static_cast<int32_t>(s.y2));
      Bevel(t, inner, clip, 2, type == pattern_raised ? white : black, type == pattern_raised ? black : white);
      return K_OK;
    }
    default:  // 0, 12, 13, 20 to 25 and every unknown type: the whole area
      rows(0, H, 0, W);
      return K_OK;
  }
}
