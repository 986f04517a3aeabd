// gfxrect and gfxpoint: the plug-in's integer rectangle (right and bottom exclusive) and point, and the
// strip carving that cuts bars off a gadget's area.
#pragma once
#include <cstdint>

#include "kernel/kcounted.h"
#include "sos/vekpix/intrect.h"

// A point, also used as a size (x = width, y = height).
class gfxpoint : public kcounted {
 public:
  gfxpoint() = default;
  gfxpoint(int32_t px, int32_t py) : x(px), y(py) {}
  gfxpoint(const gfxpoint& other) : kcounted(), x(other.x), y(other.y) {}
  gfxpoint& operator=(const gfxpoint& other) {
    Assign(other);
    return *this;
  }
  void Assign(const gfxpoint& other) {
    x = other.x;
    y = other.y;
  }

  int32_t x = 0;
  int32_t y = 0;
};

// Every operation that answers a truth value answers whether the result is valid: left < right and
// top < bottom.
class gfxrect : public kcounted {
 public:
  gfxrect() = default;
  gfxrect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  explicit gfxrect(const gfxrect* source);
  gfxrect(const gfxrect& other) : kcounted() { AssignFrom(other); }
  gfxrect& operator=(const gfxrect& other) {
    AssignFrom(other);
    return *this;
  }

  void AssignFrom(const gfxrect& other);
  bool Assign(const gfxrect& other);
  bool Set(int32_t l, int32_t t, int32_t r, int32_t b);
  // Becomes (0, 0, width, height); true when both are at least 1.
  bool SetSize(int32_t width, int32_t height);
  bool IsValid() const { return left < right && top < bottom; }
  bool Contains(int32_t x, int32_t y) const { return left <= x && x < right && top <= y && y < bottom; }
  bool MoveTo(int32_t x, int32_t y);
  bool OffsetXY(int32_t dx, int32_t dy);
  bool Offset(const gfxpoint& p) { return OffsetXY(p.x, p.y); }
  bool Intersect(const gfxrect& other);
  bool Union(const gfxrect& other);
  // Moves to the container's corner and shrinks in proportion until it fits; never enlarges.
  bool ScaleToFit(const gfxrect& container);
  // flags: 1 left, 2 right, else centred; 0x10 top, 0x20 bottom, else centred. fit scales first.
  bool AlignWithin(const gfxrect& container, int32_t flags, bool fit);

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const gfxrect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }

  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Sides for carve_rect and AlignWithin.
enum : int32_t {
  GFX_SIDE_LEFT = 0x1,
  GFX_SIDE_RIGHT = 0x2,
  GFX_SIDE_TOP = 0x10,
  GFX_SIDE_BOTTOM = 0x20,
};

// Cuts a strip of the thickness off one side of rect (top, bottom, left, right: the first flag set in
// that order decides) and returns it in out; rect shrinks by it. A negative thickness or no side leaves
// rect alone and gives the empty strip (right + 1, top, right, bottom).
gfxrect* carve_rect(gfxrect* out, gfxrect* rect, int32_t thickness, int32_t side);

// The pixel library's rectangle with the same corners (both keep right and bottom exclusive): the one
// crossing from the gadgets' rectangles to the pictures'.
inline intrect to_intrect(const gfxrect& r) { return intrect(r.left, r.top, r.right, r.bottom); }
