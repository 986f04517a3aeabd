// gfxrect and gfxpoint: rectangle arithmetic and strip carving.
#include "plugin/grafix/core/gfxrect.h"

#include <algorithm>
#include <cstdint>

namespace {
// Products of two 32-bit sides divided by a third, in 64 bits; the quotient fits again because the
// result is never larger than one of the factors (callers pass a ratio at most 1).
int32_t mul_div(int32_t a, int32_t b, int32_t c) {
  // The widening has to come before the multiplication: 100000 * 50000 is 5,000,000,000, beyond 32
  // bits. The quotient is truncated, and c must not be 0.
  return static_cast<int32_t>(static_cast<int64_t>(a) * b / c);
}
}  // namespace

// A null source leaves all corners at 0, which is not a valid rectangle.
gfxrect::gfxrect(const gfxrect* source) {
  if (source) AssignFrom(*source);
}

void gfxrect::AssignFrom(const gfxrect& other) {
  left = other.left;
  top = other.top;
  right = other.right;
  bottom = other.bottom;
}

bool gfxrect::Assign(const gfxrect& other) {
  AssignFrom(other);
  return IsValid();
}

// The corners are stored even when they are crossed; the answer only reports it, so a false result
// does not mean the old rectangle was kept.
bool gfxrect::Set(int32_t l, int32_t t, int32_t r, int32_t b) {
  left = l;
  top = t;
  right = r;
  bottom = b;
  return IsValid();
}

bool gfxrect::SetSize(int32_t width, int32_t height) {
  Set(0, 0, width, height);
  return width >= 1 && height >= 1;
}

bool gfxrect::MoveTo(int32_t x, int32_t y) {
  // Both sides must be read before Set overwrites the corners they are computed from.
  const int32_t w = Width();
  const int32_t h = Height();
  return Set(x, y, x + w, y + h);
}

bool gfxrect::OffsetXY(int32_t dx, int32_t dy) { return Set(left + dx, top + dy, right + dx, bottom + dy); }

// Disjoint rectangles end with crossed corners: 0..10 against 20..30 gives left 20 and right 10,
// hence false.
bool gfxrect::Intersect(const gfxrect& o) {
  return Set(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom));
}

// Validity of the inputs is not considered: a default rectangle still pulls the result to the
// origin.
bool gfxrect::Union(const gfxrect& o) {
  return Set(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom));
}

bool gfxrect::ScaleToFit(const gfxrect& container) {
  MoveTo(container.left, container.top);
  // An invalid rectangle has already been moved when this returns. The test also keeps the width
  // from being 0 in the first division.
  if (!IsValid()) return false;
  const int32_t cw = container.Width();
  const int32_t ch = container.Height();
  // Each step computes the other side first, while its own still has the old length. Fitting 200 x
  // 100 into 100 x 20 gives 100 x 50 here, and the height step then makes it 40 x 20.
  if (cw < Width()) {
    bottom = top + mul_div(Height(), cw, Width());
    right = left + cw;
  }
  if (ch < Height()) {
    right = left + mul_div(Width(), ch, Height());
    bottom = top + ch;
  }
  // Truncation can flatten a thin shape: 300 x 1 fitted to a width of 100 gets height 0 and
  // answers false.
  return IsValid();
}

bool gfxrect::AlignWithin(const gfxrect& c, int32_t flags, bool fit) {
  if (fit && !ScaleToFit(c)) return false;
  const int32_t w = Width();
  const int32_t h = Height();
  // The halves are taken separately, each truncated toward zero; their sum is formed in 64 bits.
  int32_t x;
  if (flags & GFX_SIDE_LEFT) {
    x = c.left;
  } else if (flags & GFX_SIDE_RIGHT) {
    x = c.right - w;
  } else {
    // For a container 0..11 and a width of 5 this is 5 - 2 = 3.
    x = static_cast<int32_t>((static_cast<int64_t>(c.left) + c.right) / 2 - w / 2);
  }
  int32_t y;
  if (flags & GFX_SIDE_TOP) {
    y = c.top;
  } else if (flags & GFX_SIDE_BOTTOM) {
    y = c.bottom - h;
  } else {
    y = static_cast<int32_t>((static_cast<int64_t>(c.top) + c.bottom) / 2 - h / 2);
  }
  return MoveTo(x, y);
}

gfxrect* carve_rect(gfxrect* out, gfxrect* rect, int32_t thickness, int32_t side) {
  if (!out || !rect) return out;
  const int32_t s = (side & GFX_SIDE_TOP)      ? GFX_SIDE_TOP
                    : (side & GFX_SIDE_BOTTOM) ? GFX_SIDE_BOTTOM
                    : (side & GFX_SIDE_LEFT)   ? GFX_SIDE_LEFT
                    : (side & GFX_SIDE_RIGHT)  ? GFX_SIDE_RIGHT
                                               : 0;
  if (thickness < 0 || s == 0) {
    // Left is one more than right, so IsValid is false for this strip.
    out->Set(rect->right + 1, rect->top, rect->right, rect->bottom);
    return out;
  }
  gfxrect& r = *rect;
  switch (s) {
    case GFX_SIDE_TOP: {
      // A bar can take no more than what remains: thickness 15 on height 10 gives a strip of 10
      // and leaves rect with top equal to bottom.
      const int32_t t = std::min(thickness, r.Height());
      out->Set(r.left, r.top, r.right, r.top + t);
      r.top += t;
      break;
    }
    case GFX_SIDE_BOTTOM: {
      const int32_t t = std::min(thickness, r.Height());
      out->Set(r.left, r.bottom - t, r.right, r.bottom);
      r.bottom -= t;
      break;
    }
    case GFX_SIDE_LEFT: {
      const int32_t t = std::min(thickness, r.Width());
      out->Set(r.left, r.top, r.left + t, r.bottom);
      r.left += t;
      break;
    }
    // Only the right side gets here, since no side has already returned above.
    default: {
      const int32_t t = std::min(thickness, r.Width());
      out->Set(r.right - t, r.top, r.right, r.bottom);
      r.right -= t;
      break;
    }
  }
  return out;
}
