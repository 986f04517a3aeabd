// surface: the drawing primitives. Each finds its pixel target once, then writes whole clipped rows
// through the target bitmap's row writers, which give the pixels and dirty rectangle that writing
// every pixel through the target's PutPixel gives.
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>

#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/i_surface.h"
#include "sos/ktext/kresult.h"

namespace {

// The largest text (in pixels) whose glyphs go to the thread's kept pixels (a caption is far smaller).
constexpr int64_t kKeptTextPixels = int64_t{1} << 20;

// A rectangle's sides widened to 64 bits, so that translated and derived coordinates cannot overflow.
struct box64 {
  int64_t left, top, right, bottom;
  // Takes the 32-bit sides as they are; the widening matters to callers that then add, subtract or
  // multiply them, as the ellipse and line code do.
  explicit box64(const gfxrect& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
};

// The part of the clip rectangle that lies on the bitmap: the only rows and columns worth visiting.
box64 visible(const gfxrect& clip, bitmap* target) {
  // Cuts the clip rectangle to columns 0 to Width() and rows 0 to Height(), right and bottom
  // exclusive. A clip wholly off the bitmap comes out with left at or past right, or top at or
  // past bottom, so a caller must treat such a box as empty.
  box64 v(clip);
  v.left = std::max<int64_t>(v.left, 0);
  v.top = std::max<int64_t>(v.top, 0);
  v.right = std::min<int64_t>(v.right, target->Width());
  v.bottom = std::min<int64_t>(v.bottom, target->Height());
  return v;
}

// Red, green and blue each (colour × wa + c × wb) >> 8; alpha 255.
}  // namespace

argb mix_colour(argb colour, int32_t wa, argb c, int32_t wb) {
  auto ch = [&](int shift) {
    // Weights that add up to at most 256 keep the sum at or below 255 × 256 = 65280, so the
    // shifted result fits in the channel's eight bits; larger sums would wrap at the mask.
    const uint32_t x = (colour >> shift & 0xFF) * static_cast<uint32_t>(wa) + (c >> shift & 0xFF) * static_cast<uint32_t>(wb);
    return (x >> 8 & 0xFF) << shift;
  };
  return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

namespace {

// The largest k >= 0 with k × k < d (d > 0).
int64_t isqrt_below(int64_t d) {
  // The floating-point root is only a first guess, and the two loops settle it exactly. The bound
  // is strict: d = 25 starts at 5 and steps down to 4, while d = 26 stays at 5.
  int64_t k = static_cast<int64_t>(std::sqrt(static_cast<double>(d)));
  while (k > 0 && k * k >= d) k--;
  while ((k + 1) * (k + 1) < d) k++;
  return k;
}

}  // namespace

// Gives a primitive two rectangles in the target's coordinates: clip says which pixels may be
// written, shape says where the figure really lies. Geometry such as a centre or a slope must come
// from shape, or the figure would change form whenever part of it is hidden. Null means there is
// nothing to draw, which most callers answer with K_OK.
bitmap* surface::Target(const gfxrect* rect, gfxrect* clip, gfxrect* shape) {
  gfxrect r;
  if (rect)
    r.AssignFrom(*rect);
  else
    r.AssignFrom(rect_);
  // Copied before the search, because FindPixelTarget translates and clips r in place while s is
  // only translated.
  gfxrect s(r);
  surface* t = nullptr;
  if (!FindPixelTarget(&t, &r, &s) || !t) return nullptr;
  auto* b = dynamic_cast<bitmap*>(t);
  if (!b || !b->HasPixels()) return nullptr;
  // While the bitmap has a paint clip, r shrinks to it too; s keeps its full extent.
  if (const gfxrect* pc = b->PaintClip(); pc && !r.Intersect(*pc)) return nullptr;
  if (clip) clip->AssignFrom(r);
  if (shape) shape->AssignFrom(s);
  return b;
}

// x2 is exclusive. The surface passes itself along because the draw mode and the tint colour
// belong to the drawing surface, not to the target.
void surface::Span(bitmap* target, int32_t y, int32_t x1, int32_t x2, argb c, const gfxrect& clip) {
  if (y < clip.top || y >= clip.bottom) return;
  x1 = std::max(x1, clip.left);
  x2 = std::min(x2, clip.right);
  if (x1 < x2) target->FillSpan(y, x1, x2, c, this);
}

void surface::Pixel(bitmap* target, int32_t x, int32_t y, argb c, const gfxrect& clip) {
  if (clip.Contains(x, y)) target->PutPixel(x, y, c, this);
}

kresult surface::FillRectWith(argb c, const gfxrect* rect) {
  scopedlock lock;
  AttachLock(&lock);
  gfxrect clip;
  bitmap* t = Target(rect, &clip, nullptr);
  if (!t) return K_OK;
  const box64 v = visible(clip, t);
  t->FillRows(static_cast<int32_t>(v.top), static_cast<int32_t>(v.bottom), static_cast<int32_t>(v.left),
              static_cast<int32_t>(v.right), c, this);
  return K_OK;
}

kresult surface::FillRect(const gfxrect* rect) { return FillRectWith(colour, rect); }

// The edges are those of the clipped rectangle, so the frame runs round the part that remains
// after clipping.
kresult surface::DrawFrame(const gfxrect* rect) {
  scopedlock lock;
  AttachLock(&lock);
  gfxrect clip;
  bitmap* t = Target(rect, &clip, nullptr);
  if (!t) return K_OK;
  const box64 v = visible(clip, t);
  const int64_t L = clip.left, T = clip.top, R = clip.right, B = clip.bottom;
  for (int64_t y = std::max(T, v.top); y < std::min(B, v.bottom); y++) {
    t->PutPixel(static_cast<int32_t>(L), static_cast<int32_t>(y), colour, this);
    t->PutPixel(static_cast<int32_t>(R - 1), static_cast<int32_t>(y), colour, this);
  }
  // The side columns above already include the corners, so the rows start one pixel in and end one
  // pixel early; otherwise a blending mode would weigh the corners twice. With L = 10 and R = 14
  // the columns are 10 and 13, and the rows fill 11 and 12.
  const int32_t x1 = static_cast<int32_t>(std::max(L + 1, v.left));
  const int32_t x2 = static_cast<int32_t>(std::min(R - 1, v.right));
  if (x1 < x2) {
    t->FillSpan(static_cast<int32_t>(T), x1, x2, colour, this);
    t->FillSpan(static_cast<int32_t>(B - 1), x1, x2, colour, this);
  }
  return K_OK;
}

// y2 is exclusive: y1 = 2 and y2 = 6 colour rows 2 to 5.
kresult surface::DrawVLine(int32_t x, int32_t y1, int32_t y2) {
  const gfxrect r(x, y1, x + 1, y2);
  return FillRectWith(colour, &r);
}

// Works row by row: the distance from the centre row is scaled to the horizontal radius, and the
// half-width follows from the circle equation. For a 10 × 10 shape at 0,0 the centre is 5,5 and
// both radii are 5; row 2 gives e = 9, d = 16 and k = 3, so columns 2 to 8 are filled. Row 0 gives
// d = 0 and stays empty.
kresult surface::FillEllipse(argb c, const gfxrect* rect) {
  scopedlock lock;
  AttachLock(&lock);
  gfxrect clip, shape;
  bitmap* t = Target(rect, &clip, &shape);
  if (!t) return K_OK;
  const box64 s(shape);
  const int64_t cx = (s.left + s.right) / 2, cy = (s.top + s.bottom) / 2;
  const int64_t rx = cx - s.left, ry = cy - s.top;
  // ry divides below. It is 0 for an empty shape and can be for one a single row high: top 3 and
  // bottom 4 give cy = 3.
  if (ry == 0) return K_OK;
  const box64 v = visible(clip, t);
  const int64_t y_from = std::max(s.top, v.top), y_to = std::min(s.bottom, v.bottom);
  for (int64_t y = y_from; y < y_to; y++) {
    int64_t e = rx * std::llabs(y - cy) / ry;
    e = e * e;
    const int64_t d = rx * rx - e;  // (x − cx)² must stay below d
    if (d <= 0) continue;
    const int64_t k = isqrt_below(d);
    // k counts columns on each side of the centre, hence the + 1 that makes x2 exclusive.
    const int64_t x1 = std::max({cx - k, s.left, v.left});
    const int64_t x2 = std::min({cx + k + 1, s.right, v.right});
    if (x1 < x2) t->FillSpan(static_cast<int32_t>(y), static_cast<int32_t>(x1), static_cast<int32_t>(x2), c, this);
  }
  return K_OK;
}

// Draws both end points. It steps along the longer axis one pixel at a time and keeps the other
// coordinate as a fixed-point number with 16 fraction bits, so the line has no gaps.
kresult surface::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  scopedlock lock;
  AttachLock(&lock);
  // The bounding box; its right and bottom are held at the end of the range.
  auto past = [](int32_t v) { return v == INT32_MAX ? v : v + 1; };
  const gfxrect box(std::min(x1, x2), std::min(y1, y2), past(std::max(x1, x2)), past(std::max(y1, y2)));
  gfxrect clip, shape;
  bitmap* t = Target(&box, &clip, &shape);
  if (!t) return K_OK;
  // The target search reports only rectangles, so the translation is recovered by comparing the
  // box before and after: left 10 that became 110 means tx = 100. This needs the unclipped shape,
  // as clip may have lost its left side.
  const int64_t tx = static_cast<int64_t>(shape.left) - box.left, ty = static_cast<int64_t>(shape.top) - box.top;
  const int64_t ax = x1 + tx, ay = y1 + ty, bx = x2 + tx, by = y2 + ty;
  const int64_t dx = std::llabs(ax - bx), dy = std::llabs(ay - by);
  const box64 v = visible(clip, t);
  const argb c = colour;
  if (dy < dx) {
    // From 0,0 to 4,2 the step is 32768, half a row per column, and the rows are 0, 0, 1, 1, 2.
    const int64_t step = dy * 65536 / dx;
    const int64_t sx = ax < bx ? 1 : -1;
    const int64_t sy = ay < by ? step : -step;
    // Only the columns on the visible part are visited; the sum is worked out for the first of them.
    const int64_t lo = std::max(std::min(ax, bx), v.left), hi = std::min(std::max(ax, bx), v.right - 1);
    if (lo > hi) return K_OK;
    const int64_t first = sx > 0 ? lo : hi;
    // Starting at the first visible column with the sum already advanced gives the same rows as
    // walking there from the end point, so clipping does not shift the line.
    int64_t acc = ay * 65536 + sy * std::llabs(first - ax);
    for (int64_t x = first; x >= lo && x <= hi; x += sx, acc += sy) {
      const int64_t y = acc >> 16;
      if (y >= v.top && y < v.bottom) t->PutPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), c, this);
    }
    return K_OK;
  }
  // dy is at least dx here, so dx is 0 as well; the test must come before the division by dy.
  if (dy == 0) return K_BADARG;  // both end points are one point
  // The same walk with the axes exchanged. Exact diagonals come here too, with a step of 65536.
  const int64_t step = dx * 65536 / dy;
  const int64_t sy = ay < by ? 1 : -1;
  const int64_t sx = ax < bx ? step : -step;
  const int64_t lo = std::max(std::min(ay, by), v.top), hi = std::min(std::max(ay, by), v.bottom - 1);
  if (lo > hi) return K_OK;
  const int64_t first = sy > 0 ? lo : hi;
  int64_t acc = ax * 65536 + sx * std::llabs(first - ay);
  for (int64_t y = first; y >= lo && y <= hi; y += sy, acc += sx) {
    const int64_t x = acc >> 16;
    if (x >= v.left && x < v.right) t->PutPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), c, this);
  }
  return K_OK;
}

kresult surface::MovePen(int32_t x, int32_t y) {
  pen = gfxpoint(x, y);
  return K_OK;
}

gfxpoint* surface::GetPenPosition(gfxpoint* out) {
  if (out) *out = pen;
  return out;
}

// The pen moves even when DrawLine fails, as it can for a line to the pen's own position.
// Consecutive lines share an end point, and each of them writes that pixel, which shows in the
// blending modes.
kresult surface::LinePenTo(int32_t x, int32_t y) {
  const kresult r = DrawLine(pen.x, pen.y, x, y);
  pen = gfxpoint(x, y);
  return r;
}

// Draws the rings from the outside in, first on the top and left, second on the right and bottom.
// The order decides the corners: the top row leaves out the top left pixel, which the left column
// supplies, and the bottom left pixel is written in second and then again in first.
void surface::Bevel(bitmap* t, const gfxrect& shape, const gfxrect& clip, int32_t width, argb first, argb second) {
  const int64_t L = shape.left, T = shape.top, W = shape.Width(), H = shape.Height();
  const box64 v = visible(clip, t);
  auto px = [&](int64_t x, int64_t y, argb c) {
    if (x >= v.left && x < v.right && y >= v.top && y < v.bottom)
      t->PutPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), c, this);
  };
  auto span = [&](int64_t y, int64_t x1, int64_t x2, argb c) {  // x1 .. x2 inclusive
    if (y < v.top || y >= v.bottom) return;
    const int64_t a = std::max(x1, v.left), b = std::min(x2 + 1, v.right);
    if (a < b) t->FillSpan(static_cast<int32_t>(y), static_cast<int32_t>(a), static_cast<int32_t>(b), c, this);
  };
  for (int64_t i = 0; i < width; i++) {
    span(T + i, L + i + 1, L + W - i - 1, first);
    for (int64_t y = std::max(T + i + 1, v.top); y <= std::min(T + H - i - 1, v.bottom - 1); y++) px(L + W - i - 1, y, second);
    span(T + H - i - 1, L + i, L + W - i - 1, second);
    for (int64_t y = std::min(T + H - i - 1, v.bottom - 1); y >= std::max(T + i, v.top); y--) px(L + i, y, first);
  }
}

kresult surface::DrawBevel(gui*, const gfxrect* rect, int32_t width, bool sunken) {
  scopedlock lock;
  AttachLock(&lock);
  gfxrect clip, shape;
  bitmap* t = Target(rect, &clip, &shape);
  if (!t) return K_OK;
  // A channel of 200 becomes (255 × 127 + 200 × 128) >> 8 = 226 in light and 100 in dark.
  const argb light = mix_colour(0xFFFFFFFFu, 127, colour, 128);
  const argb dark = mix_colour(0xFF000000u, 127, colour, 128);
  // A ring beyond the middle has nothing left to draw.
  const int32_t rings = static_cast<int32_t>(std::min<int64_t>(width, std::max(shape.Width(), shape.Height())));
  // Swapping the two tints is all that makes the bevel look sunken: the top and left turn dark.
  Bevel(t, shape, clip, rings, sunken ? dark : light, sunken ? light : dark);
  return K_OK;
}

// Pixel (j, i) of the shape takes source pixel (ox + j, oy + i), without scaling. Parts of the
// rectangle that the source does not cover are left as they are.
kresult surface::DrawBitmap(bitmap* source, const gfxrect* rect, const gfxpoint* offset) {
  scopedlock lock;
  AttachLock(&lock);
  scopedlock source_lock;
  if (source) source->AttachLock(&source_lock);
  if (!source || !source->HasPixels()) return K_OK;
  gfxrect clip, shape;
  bitmap* t = Target(rect, &clip, &shape);
  if (!t) return K_OK;
  const int64_t ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  const int64_t W = shape.Width(), H = shape.Height();
  const box64 v = visible(clip, t);
  // The ranges of j and i meet three limits at once: the shape, the visible part of the target and
  // the source. With ox = -3 the first three columns have no source, so j starts at 3; with ox = 4
  // and a source 10 wide, j stops before 6.
  const int64_t j1 = std::max({int64_t{0}, v.left - shape.left, -ox});
  const int64_t j2 = std::min({W, v.right - shape.left, source->Width() - ox});
  const int64_t i1 = std::max({int64_t{0}, v.top - shape.top, -oy});
  const int64_t i2 = std::min({H, v.bottom - shape.top, source->Height() - oy});
  if (j1 >= j2) return K_OK;
  if (i1 >= i2) return K_OK;
  const pixelimage* src = source->GetImage();
  // The limits above keep oy + i1 and ox + j1 at 0 or more and inside the source, which this row
  // address depends on.
  t->CopyRows(static_cast<int32_t>(shape.top + i1), static_cast<int32_t>(shape.top + i2),
              static_cast<int32_t>(shape.left + j1), src->Row(static_cast<int32_t>(oy + i1)) + (ox + j1), src->stride,
              static_cast<int32_t>(j2 - j1), this);
  return K_OK;
}

kresult surface::DrawText(const char* text, int32_t flags, bool opaque) {
  scopedlock lock;
  AttachLock(&lock);
  if (!cur_font || !text || !*text) return K_BADARG;
  const int32_t height = cur_font->GetHeight();
  const int32_t width = cur_font->TextWidth(text);
  const int32_t baseline = cur_font->GetBaseline();
  if (height <= 0 || width <= 0 || baseline <= 0) return K_BADARG;
  int64_t x = pen.x, y = pen.y;
  // The pen advances by the full width whatever the alignment, and before the visibility tests, so
  // text that ends up hidden still moves it. The calls refused above leave it alone.
  pen.x = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(pen.x) + width, INT32_MIN, INT32_MAX));
  // Baseline outranks bottom, and bottom outranks top. With the pen at y = 100, height 20 and
  // baseline 15, the box starts at 85, 80 or 100, and at 90 when centred.
  if (flags & TEXT_BASELINE)
    y -= baseline;
  else if (flags & TEXT_BOTTOM)
    y -= height;
  else if (!(flags & TEXT_TOP))
    y -= height / 2;
  if (flags & TEXT_RIGHT)
    x -= width;
  else if (!(flags & TEXT_LEFT))
    x -= width / 2;
  if (x < INT32_MIN || y < INT32_MIN || x + width > INT32_MAX || y + height > INT32_MAX) return K_OK;  // off every bitmap
  const gfxrect box(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + width),
                    static_cast<int32_t>(y + height));
  // A copy, because the search rewrites its rectangle, and DrawBitmap needs box in this surface's
  // own coordinates to translate it again.
  gfxrect probe(box);
  surface* target = nullptr;
  if (!FindPixelTarget(&target, &probe, nullptr)) return K_OK;
  // Outside the area being painted the glyphs need not even be rendered.
  if (auto* b = dynamic_cast<bitmap*>(target))
    if (const gfxrect* pc = b->PaintClip(); pc && !probe.Intersect(*pc)) return K_OK;
  // The glyphs go to pixels the thread keeps for its next text (captions are drawn on every redraw);
  // a very large text, or one drawn while the kept pixels are in use, gets pixels of its own.
  static thread_local pixelimage kept_pixels;
  static thread_local bool kept_in_use = false;
  bitmap text_bitmap;
  // The flag is tested first so that Allocate cannot disturb pixels that an outer DrawText on this
  // thread is still using. The size is multiplied in 64 bits.
  const bool kept = !kept_in_use && static_cast<int64_t>(width) * height <= kKeptTextPixels &&
                    kept_pixels.Allocate(width, height) == VX_OK;
  kresult r = kept ? text_bitmap.AllocatePixelsOn(width, height, kept_pixels.pixels)
                   : text_bitmap.AllocatePixels(width, height);
  if (r != K_OK) return r;
  // Clears the flag on every return from here on, including a failed RenderText. The flag stays
  // set through DrawBitmap, which still reads the kept pixels.
  struct in_use {
    bool* flag;
    ~in_use() {
      if (flag) *flag = false;
    }
  } hold{kept ? &kept_in_use : nullptr};
  if (kept) kept_in_use = true;
  r = cur_font->RenderText(&text_bitmap, text);
  if (r != K_OK) return r;
  const argb ink = colour & 0x00FFFFFFu, paper = bg_colour & 0x00FFFFFFu;
  pixelimage* img = text_bitmap.GetImage();
  for (int32_t row = 0; row < height; row++) {
    argb* p = img->Row(row);
    for (int32_t col = 0; col < width; col++) {
      const argb c = p[col];
      // The rendered brightness, with green counted twice, serves as coverage: white gives 1020 >>
      // 2 = 255.
      const uint32_t v = ((c >> 16 & 0xFF) + 2 * (c >> 8 & 0xFF) + (c & 0xFF)) >> 2;
      // Coverage becomes the alpha of the ink. Untouched pixels get the paper colour with alpha 0,
      // which weighs nothing in DRAWMODE_BLEND and so leaves the target showing, while
      // DRAWMODE_COPY writes the paper.
      p[col] = v ? ink | v << 24 : paper;
    }
  }
  // The mode is set on this surface because DrawBitmap writes on its behalf; the saver puts the
  // old mode back after the copy.
  surface_mode_saver mode(this, opaque ? DRAWMODE_COPY : DRAWMODE_BLEND);
  return DrawBitmap(&text_bitmap, &box, nullptr);
}
