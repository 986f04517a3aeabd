// pixelimage: drawing of points, lines, wide lines, polygons, rectangles, frames, circles and
// ellipses. Shapes are tested per pixel within their bounding box, clipped to the image.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sos/vekpix/blend.h"
#include "sos/vekpix/draw.h"
#include "sos/vekpix/geometry.h"
#include "sos/vekpix/pixelimage.h"

namespace {

// The draw_store bit is tested first, so it wins when draw_invert is set as well; with neither bit
// the colour is blended by its own top byte. There is no bounds test here, so callers clip or test
// the coordinates before they form p.
inline void paint(argb* p, argb c, int mode) {
  if (mode & draw_store) {
    *p = c;
  } else if (mode & draw_invert) {
    *p = invert_word(*p);
  } else {
    *p = blend_word_opaque(c, *p, c >> 24);
  }
}

struct span {
  int lo;  // inclusive
  int hi;  // exclusive
  bool empty() const { return lo >= hi; }
};

// lo..hi (inclusive, in 64 bits) clipped to 0..limit (exclusive).
span clip_span(int64_t lo, int64_t hi, int limit) {
  // Clamping happens in 64 bits before the narrowing, so ends far outside the int range stay
  // correct. With limit 8, -3..5 becomes 0..6, while -9..-2 becomes 0..0 and 10..12 becomes 8..8,
  // both empty.
  return {static_cast<int>(std::clamp<int64_t>(lo, 0, limit)), static_cast<int>(std::clamp<int64_t>(hi + 1, 0, limit))};
}

// Paints every pixel of the box (x range xs, y range ys) that is inside (inside(x, y)) and has a
// 4-neighbour outside, the neighbours tested in the order given by the offsets.
template <class Inside>
void paint_outline(pixelimage& img, span xs, span ys, const int (&order)[4][2], Inside inside, argb c, int mode) {
  // Only the painted pixel is clipped; inside is also asked about neighbours beyond the image. A
  // shape cut off by the image border therefore gets no outline along that border.
  for (int y = ys.lo; y < ys.hi; ++y) {
    argb* row = img.Row(y);
    for (int x = xs.lo; x < xs.hi; ++x) {
      if (!inside(x, y)) continue;
      for (const auto& o : order) {
        if (!inside(x + o[0], y + o[1])) {
          paint(row + x, c, mode);
          // One outside neighbour is enough. Stopping here paints the pixel once, so a translucent
          // colour is not blended in again for each further outside neighbour.
          break;
        }
      }
    }
  }
}

// The order only decides how soon an outside neighbour is found; the pixels painted are the same,
// because the inside tests have no side effects.
constexpr int above_below_left_right[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
constexpr int below_above_right_left[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};

}  // namespace

void pixelimage::Plot(int x, int y, argb c, int mode) { paint(Row(y) + x, c, mode); }

void pixelimage::PutPixel(int x, int y, argb c, int mode) {
  if (!pixels || x < 0 || y < 0 || x >= width || y >= height) return;
  paint(Row(y) + x, c, mode);
}

void pixelimage::DrawLine(int x1, int y1, int x2, int y2, argb c, int mode) {
  const int64_t dx = std::llabs(static_cast<int64_t>(x1) - x2);
  const int64_t dy = std::llabs(static_cast<int64_t>(y1) - y2);
  // A line whose ends coincide draws nothing. Past this point major_len is at least 1, which the
  // division for step relies on.
  if (dx == 0 && dy == 0) return;
  // The major axis walks every coordinate from its first to its last end; the minor one moves in
  // 16.16 fixed point by step and is floored (arithmetic shift). Steps outside the image are skipped
  // without walking them, which gives the same pixels.
  const bool along_x = dx > dy;
  const int64_t major_len = along_x ? dx : dy;
  const int64_t minor_len = along_x ? dy : dx;
  // Minor movement per major pixel, at most 65536 (one whole pixel) because the minor length never
  // exceeds the major one. From (0, 0) to (4, 2) step is 32768, and y runs 0, 0, 1, 1, 2.
  const int64_t step = (minor_len * 65536) / major_len;
  const int64_t major_start = along_x ? x1 : y1;
  const int64_t major_dir = (along_x ? x2 >= x1 : y2 >= y1) ? 1 : -1;
  const int64_t minor_start = (along_x ? static_cast<int64_t>(y1) : x1) * 65536;
  // Equal minor ends give -1 here, which has no effect because step is then 0.
  const int64_t minor_dir = (along_x ? y1 < y2 : x1 < x2) ? 1 : -1;
  const int64_t major_limit = along_x ? width : height;
  // k runs 0..major_len; the major coordinate major_start + k × major_dir must lie in 0..limit-1.
  int64_t k_lo = 0;
  int64_t k_hi = major_len;
  // With x from -5 to 20 on a width of 10, k runs 5..14, which is x = 0..9; drawn from 20 to -5 it
  // runs 11..20, which is x = 9..0. A major range wholly outside the image leaves k_lo above k_hi,
  // and the loop does not run.
  if (major_dir > 0) {
    k_lo = std::max<int64_t>(k_lo, -major_start);
    k_hi = std::min<int64_t>(k_hi, major_limit - 1 - major_start);
  } else {
    k_lo = std::max<int64_t>(k_lo, major_start - (major_limit - 1));
    k_hi = std::min<int64_t>(k_hi, major_start);
  }
  for (int64_t k = k_lo; k <= k_hi; ++k) {
    const int64_t major = major_start + k * major_dir;
    // Computed from k rather than accumulated, so starting at k_lo gives the same value as walking
    // there from the first end.
    const int64_t minor = (minor_start + k * minor_dir * step) >> 16;
    const int64_t px = along_x ? major : minor;
    const int64_t py = along_x ? minor : major;
    // The major coordinate is already in range through k_lo and k_hi; this test is needed for the
    // minor one.
    if (px >= 0 && py >= 0 && px < width && py < height) {
      paint(Row(static_cast<int>(py)) + px, c, mode);
    }
  }
}

void pixelimage::DrawWideLine(int x1, int y1, int x2, int y2, int w, argb c, int mode) {
  if (w <= 0) {
    DrawLine(x1, y1, x2, y2, c, mode);
    return;
  }
  // w is the reach on each side of the segment, not the full thickness, and only the outline of
  // that round-ended shape is painted. A horizontal line at y = 10 with w = 3 covers rows 7 to 13
  // and paints rows 7 and 13 along its length.
  const double limit = static_cast<double>(w) * w;
  const double ax = x1, ay = y1, bx = x2, by = y2;
  auto inside = [&](int x, int y) { return point_segment_distance_sq(x, y, ax, ay, bx, by) <= limit; };
  const span xs = clip_span(static_cast<int64_t>(std::min(x1, x2)) - w - 1, static_cast<int64_t>(std::max(x1, x2)) + w + 1, width);
  const span ys = clip_span(static_cast<int64_t>(std::min(y1, y2)) - w - 1, static_cast<int64_t>(std::max(y1, y2)) + w + 1, height);
  paint_outline(*this, xs, ys, above_below_left_right, inside, c, mode);
}

void pixelimage::DrawPolygon(intpoint** points, int count, argb c, int mode) {
  if (!points || count <= 1) return;
  // Every pointer is checked before the first edge is drawn, so a null entry leaves the image
  // untouched.
  for (int i = 0; i < count; ++i) {
    if (!points[i]) return;
  }
  // The closing loop below would draw a two-point polygon there and back, applying the colour
  // twice.
  if (count == 2) {
    DrawLine(points[0]->x, points[0]->y, points[1]->x, points[1]->y, c, mode);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const intpoint* a = points[i];
    // The modulo closes the shape: three points give the edges 0-1, 1-2 and 2-0.
    const intpoint* b = points[(i + 1) % count];
    DrawLine(a->x, a->y, b->x, b->y, c, mode);
  }
}

void pixelimage::DrawRect(int x1, int y1, int x2, int y2, argb c, int mode) {
  if (x1 >= x2 || y1 >= y2) return;
  const span cols = clip_span(x1, static_cast<int64_t>(x2) - 1, width);
  const span rows = clip_span(y1, static_cast<int64_t>(y2) - 1, height);
  for (int y = rows.lo; y < rows.hi; ++y) {
    argb* row = Row(y);
    // Compared with the unclipped edges, so a rectangle starting at y1 = -5 shows only its sides
    // in row 0, not a top edge.
    if (y == y1 || y == y2 - 1) {
      for (int x = cols.lo; x < cols.hi; ++x) paint(row + x, c, mode);
    } else {
      if (x1 >= 0 && x1 < width) paint(row + x1, c, mode);
      if (x2 - 1 >= 0 && x2 - 1 < width) paint(row + (x2 - 1), c, mode);
    }
  }
}

void pixelimage::FillRect(int x1, int y1, int x2, int y2, argb c, int mode) {
  // A reversed or empty range becomes an empty span instead of an early return, because with
  // draw_outside an empty rectangle means that the whole image is painted.
  const span cols = x1 < x2 ? clip_span(x1, static_cast<int64_t>(x2) - 1, width) : span{0, 0};
  const span rows = y1 < y2 ? clip_span(y1, static_cast<int64_t>(y2) - 1, height) : span{0, 0};
  if (mode & draw_outside) {
    for (int y = 0; y < height; ++y) {
      argb* row = Row(y);
      if (y < rows.lo || y >= rows.hi || cols.empty()) {
        for (int x = 0; x < width; ++x) paint(row + x, c, mode);
      } else {
        for (int x = 0; x < cols.lo; ++x) paint(row + x, c, mode);
        for (int x = cols.hi; x < width; ++x) paint(row + x, c, mode);
      }
    }
    return;
  }
  if (cols.empty() || rows.empty()) return;
  for (int y = rows.lo; y < rows.hi; ++y) {
    argb* row = Row(y);
    for (int x = cols.lo; x < cols.hi; ++x) paint(row + x, c, mode);
  }
}

void pixelimage::DrawFrame(const argb* c, const intrect* r) {
  if (!c || !r) return;
  // The rectangle is clipped first and then framed, unlike in DrawRect: sides that stick out are
  // drawn along the image border. A frame from -5 to 50 on a width of 40 has its sides in columns
  // 0 and 39.
  const int x1 = std::max(r->x1, 0);
  const int y1 = std::max(r->y1, 0);
  const int x2 = std::min(r->x2, width);
  const int y2 = std::min(r->y2, height);
  if (x1 >= x2 || y1 >= y2) return;
  const argb cv = *c;
  const uint32_t a = cv >> 24;
  auto blend_row = [&](int y) {
    argb* row = Row(y);
    for (int x = x1; x < x2; ++x) row[x] = blend_word(cv, row[x], a);
  };
  blend_row(y1);
  blend_row(y2 - 1);  // a single row is blended twice
  // The first and last rows are left out because blend_row has already done them, corners
  // included.
  for (int y = y1 + 1; y < y2 - 1; ++y) {
    argb* row = Row(y);
    row[x1] = blend_word(cv, row[x1], a);
    row[x2 - 1] = blend_word(cv, row[x2 - 1], a);
  }
}

void pixelimage::DrawCircle(int cx, int cy, int r, argb c, int mode) {
  // Unsigned 64-bit squares: with coordinates and radius anywhere in the int range the sum of
  // two squares needs the 64th bit.
  const int64_t ar = std::llabs(static_cast<int64_t>(r));
  const uint64_t rr = static_cast<uint64_t>(ar) * static_cast<uint64_t>(ar);
  // Points exactly at distance r count as inside. For r = 2, (2, 0) and (1, 1) from the centre are
  // inside and (2, 1) is not, so the outline is the four tips and the four diagonal pixels.
  auto inside = [&](int x, int y) {
    const uint64_t dx = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(x) - cx));
    const uint64_t dy = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(y) - cy));
    return dx * dx + dy * dy <= rr;
  };
  const span xs = clip_span(cx - ar, cx + ar, width);
  const span ys = clip_span(cy - ar, cy + ar, height);
  paint_outline(*this, xs, ys, above_below_left_right, inside, c, mode);
}

namespace {

// Scaling y by k, width over height, turns the ellipse into a circle of radius half the width,
// whose square is rr. For corners (0, 0) and (8, 4), k is 2 and rr is 16: (4, 0) gives 16 and is
// inside, (0, 0) gives 32 and is not. y1 and y2 must differ, since k divides by their difference;
// swapped corners only change signs that the squaring removes.
struct ellipse_test {
  double cx, cy, k, rr;
  ellipse_test(int x1, int y1, int x2, int y2)
      : cx((static_cast<double>(x1) + x2) / 2),
        cy((static_cast<double>(y1) + y2) / 2),
        k((static_cast<double>(x2) - x1) / (static_cast<double>(y2) - y1)),
        rr(((static_cast<double>(x2) - x1) / 2) * ((static_cast<double>(x2) - x1) / 2)) {}
  double E(int x, int y) const {
    const double dx = x - cx;
    const double dy = k * (y - cy);
    return dx * dx + dy * dy;
  }
  bool inside(int x, int y) const { return E(x, y) <= rr; }
};

}  // namespace

void pixelimage::DrawEllipse(int x1, int y1, int x2, int y2, argb c, int mode) {
  if (x1 == x2 || y1 == y2) return;
  const ellipse_test t(x1, y1, x2, y2);
  auto inside = [&](int x, int y) { return t.inside(x, y); };
  // The corners may come in either order, and clip_span needs the smaller first. Both ends are
  // inclusive here, so the ellipse reaches x2 and y2.
  const span xs = clip_span(std::min(x1, x2), std::max(x1, x2), width);
  const span ys = clip_span(std::min(y1, y2), std::max(y1, y2), height);
  paint_outline(*this, xs, ys, below_above_right_left, inside, c, mode);
}

void pixelimage::FillEllipse(int x1, int y1, int x2, int y2, argb c, int mode) {
  if (x1 == x2 || y1 == y2) return;
  const ellipse_test t(x1, y1, x2, y2);
  // Pixels beyond the bounding box are outside the ellipse too, so this mode has to visit the
  // whole image.
  if (mode & draw_outside) {
    for (int y = 0; y < height; ++y) {
      argb* row = Row(y);
      for (int x = 0; x < width; ++x) {
        if (t.E(x, y) > t.rr) paint(row + x, c, mode);
      }
    }
    return;
  }
  const span xs = clip_span(std::min(x1, x2), std::max(x1, x2), width);
  const span ys = clip_span(std::min(y1, y2), std::max(y1, y2), height);
  for (int y = ys.lo; y < ys.hi; ++y) {
    argb* row = Row(y);
    for (int x = xs.lo; x < xs.hi; ++x) {
      if (t.inside(x, y)) paint(row + x, c, mode);
    }
  }
}

void pixelimage::DrawEllipseFoci(int f1x, int f1y, int f2x, int f2y, int extra, argb c, int mode) {
  if (extra <= 0) {
    DrawLine(f1x, f1y, f2x, f2y, c, mode);
    return;
  }
  const double ax = f1x, ay = f1y, bx = f2x, by = f2y;
  // A point is inside when its distances to the two foci add up to at most L. Foci (0, 0) and (6,
  // 0) with extra 4 give L = 10: the ellipse spans x from -2 to 8 and y from -4 to 4.
  const double L = std::hypot(bx - ax, by - ay) + extra;
  auto inside = [&](int x, int y) { return std::hypot(x - ax, y - ay) + std::hypot(x - bx, y - by) <= L; };
  // Every inside point lies within L / 2 of the foci's middle.
  const double mx = (ax + bx) / 2;
  const double my = (ay + by) / 2;
  const double reach = L / 2 + 1;
  const span xs = clip_span(static_cast<int64_t>(std::floor(mx - reach)), static_cast<int64_t>(std::ceil(mx + reach)), width);
  const span ys = clip_span(static_cast<int64_t>(std::floor(my - reach)), static_cast<int64_t>(std::ceil(my + reach)), height);
  paint_outline(*this, xs, ys, above_below_left_right, inside, c, mode);
}

void pixelimage::InflateRect(intrect* r, double radius) const {
  if (!r || r->x1 >= r->x2 || r->y1 >= r->y2) return;
  const double cx = (static_cast<double>(r->x1) + r->x2) / 2;
  const double cy = (static_cast<double>(r->y1) + r->y2) / 2;
  const double d = std::hypot(cx - r->x1, cy - r->y1);
  if (d < 0.5) return;
  // Growth is capped at half the diagonal. A rectangle 10, 10, 16, 18 has d = 5: radius 2 gives 8,
  // 8, 18, 20, and radius 9 grows it by only 5. The result is not clipped to the image.
  const int32_t g = trunc_to_int32(std::min(radius, d));
  r->x1 -= g;
  r->y1 -= g;
  r->x2 += g;
  r->y2 += g;
}
