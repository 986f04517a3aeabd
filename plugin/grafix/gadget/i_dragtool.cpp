// dragtool: the base of the drag tools, and the registry of tool kinds on the gadget class.
#include "plugin/grafix/gadget/i_dragtool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/i_classname.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/draw.h"
#include "sos/vekpix/pixelimage.h"

namespace {

// A view of the target's pixels; false without target or pixels.
bool screen_of(bitmap* target, pixelimage* out) {
  if (!target || !target->HasPixels()) return false;
  out->ViewOf(target->GetImage());
  return true;
}

// Inverts red, green and blue of one pixel, alpha kept; pixels outside the image are left alone (the
// screen may have shrunk since the bounds were set).
void invert_inside(pixelimage& img, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
  // Inverting the same pixel twice brings back its old colour, so the outline code must visit a
  // pixel once for it to show.
  img.Plot(static_cast<int>(x), static_cast<int>(y), 0, draw_invert);
}

}  // namespace

// The base has no shape of its own to draw; the derived tools override this.
kresult dragtool::DrawPreview(bitmap*) { return K_FAIL; }

// The stored point is in screen coordinates; relative moves it to those of the dragged gadget.
// With a start of (120, 80) and the gadget at (100, 50) the result is (20, 30). On failure out is
// left untouched.
kresult dragtool::GetStartPoint(gfxpoint* out, bool relative) {
  if (!out || !IsActive()) return K_BADARG;
  gfxpoint p = start;
  if (relative) {
    const gfxpoint at = get_gui_position(drag_gadget);
    p = gfxpoint(p.x - at.x, p.y - at.y);
  }
  *out = p;
  return K_OK;
}

// Works as GetStartPoint does, but on the point the drag has reached so far.
kresult dragtool::GetEndPoint(gfxpoint* out, bool relative) {
  if (!out || !IsActive()) return K_BADARG;
  gfxpoint p = current;
  if (relative) {
    const gfxpoint at = get_gui_position(drag_gadget);
    p = gfxpoint(p.x - at.x, p.y - at.y);
  }
  *out = p;
  return K_OK;
}

// The corners are sorted, so dragging up or to the left gives a proper rectangle too: from (50,
// 40) to (20, 60) it is (20, 40, 50, 60). An inactive drag is refused through the two point
// getters.
kresult dragtool::GetRect(gfxrect* out, bool relative) {
  gfxpoint a, b;
  if (!out || GetStartPoint(&a, relative) != K_OK || GetEndPoint(&b, relative) != K_OK) return K_BADARG;
  *out = gfxrect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
  return K_OK;
}

// Draws a one-pixel frame by inverting. For (10, 10, 20, 15) the row pass covers x 11 to 18 in
// rows 10 and 14, and the column pass covers y 10 to 14 in columns 10 and 19, so no corner is
// inverted twice.
kresult dragtool_rect::DrawPreview(bitmap* target) {
  pixelimage img;
  gfxrect r;
  if (!screen_of(target, &img) || GetRect(&r, false) != K_OK) return K_BADARG;
  // A drag that has not moved in one of the directions has no area and draws nothing.
  if (r.left < r.right && r.top < r.bottom) {
    // The loops run over the part inside the screen only; the corners belong to the column pass.
    const int64_t x_from = std::max<int64_t>(int64_t{r.left} + 1, 0);
    const int64_t x_to = std::min<int64_t>(int64_t{r.right} - 2, img.width - 1);
    for (int64_t x = x_from; x <= x_to; x++) {
      invert_inside(img, x, r.top);
      invert_inside(img, x, int64_t{r.bottom} - 1);
    }
    const int64_t y_from = std::max<int64_t>(r.top, 0);
    const int64_t y_to = std::min<int64_t>(int64_t{r.bottom} - 1, img.height - 1);
    for (int64_t y = y_from; y <= y_to; y++) {
      // A column that lies outside the image is skipped pixel by pixel in invert_inside, so the
      // other one is still drawn.
      invert_inside(img, r.left, y);
      invert_inside(img, int64_t{r.right} - 1, y);
    }
  }
  return K_FAIL;
}

kresult dragtool_oval::DrawPreview(bitmap* target) {
  pixelimage img;
  gfxrect r;
  if (!screen_of(target, &img) || GetRect(&r, false) != K_OK) return K_BADARG;
  if (!r.IsValid()) return K_FAIL;
  const intrect cut = to_intrect(r);
  if (img.Crop(&cut) != VX_OK) return K_FAIL;  // outside the screen
  // After the crop the view's own origin is the corner of the cut area, so the ellipse spans from
  // 0, 0 over its whole size.
  img.DrawEllipse(0, 0, img.width, img.height, 0, draw_invert);
  return K_OK;
}

// Steps along the longer axis one pixel at a time and carries the other axis as a fraction, so the
// line has no gaps.
kresult dragtool_line::DrawPreview(bitmap* target) {
  pixelimage img;
  gfxpoint a, b;
  if (!screen_of(target, &img) || GetStartPoint(&a, false) != K_OK || GetEndPoint(&b, false) != K_OK)
    return K_BADARG;
  // Each end is moved into the image by itself: in an image 640 wide an x of 700 becomes 639. A
  // line with an end outside may therefore change its slope.
  auto clamp_x = [&](int32_t v) { return std::clamp<int64_t>(v, 0, img.width - 1); };
  auto clamp_y = [&](int32_t v) { return std::clamp<int64_t>(v, 0, img.height - 1); };
  const int64_t x0 = clamp_x(a.x), y0 = clamp_y(a.y), x1 = clamp_x(b.x), y1 = clamp_y(b.y);
  const int64_t dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
  // This also protects the divisions below: with at least one difference above 0, the longer axis
  // is never 0.
  if (dx == 0 && dy == 0) return K_BADARG;
  const int64_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  if (dx > dy) {
    // x runs; y moves in 16.16 steps towards y1 (never past it: the step is rounded down).
    const int64_t step = dy * 65536 / dx;
    int64_t y = y0 * 65536;
    for (int64_t x = x0;; x += sx, y += sy * step) {
      invert_inside(img, x, y / 65536);
      // The test comes after the drawing, so both ends are included. As x moves by exactly one
      // towards x1, it is sure to meet it.
      if (x == x1) break;
    }
  } else {
    // Equal differences come here as well and give a step of 65536, one whole pixel, which is an
    // exact diagonal.
    const int64_t step = dx * 65536 / dy;
    int64_t x = x0 * 65536;
    for (int64_t y = y0;; y += sy, x += sx * step) {
      invert_inside(img, x / 65536, y);
      if (y == y1) break;
    }
  }
  return K_FAIL;
}

// The start point is the centre and the present point lies on the circle: an offset of (3, 4)
// gives radius 5.
kresult dragtool_circle::DrawPreview(bitmap* target) {
  pixelimage img;
  gfxpoint a, b;
  if (!screen_of(target, &img) || GetStartPoint(&a, false) != K_OK || GetEndPoint(&b, false) != K_OK)
    return K_BADARG;
  // Taken in double because the difference of two 32-bit coordinates may not fit in 32 bits.
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  const double radius = std::floor(std::sqrt(dx * dx + dy * dy));
  // The radius is limited to the largest int before the cast, since the distance between far
  // points can exceed it. Below 1 there is nothing to draw.
  if (radius >= 1) img.DrawCircle(a.x, a.y, static_cast<int>(std::min(radius, 2147483647.0)), 0, draw_invert);
  return K_FAIL;
}

kresult dragtool::SetBounds(gfxrect b) {
  bounds = b;
  return K_OK;
}

object* dragtool_factory() { return new (std::nothrow) dragtool(); }

// Must run before the tool kinds are registered, since they name this class as their base.
kresult register_dragtool_class() {
  if (!register_class("dragtool", "gfxobject", dragtool_factory)) return K_FAIL;
  register_classname_class("dragtool");
  return K_OK;
}

// Adds the class name to the gadget class's DragTools list. The list must exist already, and the
// class must be registered and derive from dragtool; a null or empty name is refused as well.
kresult add_dragtool_kind(const char* class_name) {
  a_class* g = gadget_class_record();
  auto* tools = g ? dynamic_cast<array*>(g->GetMember("DragTools")) : nullptr;
  a_class* c = class_name && *class_name ? find_class(class_name) : nullptr;
  if (!tools || !c || !c->DerivesFrom("dragtool")) return K_BADARG;
  return tools->CreateElement(class_name, 0) ? K_OK : K_FAIL;
}

namespace {

// The class is registered first because add_dragtool_kind looks it up by name. The result of that
// second step is not passed on: K_OK says that the class is registered, not that it is listed.
kresult register_kind(const char* name, kfactory factory) {
  if (!register_class(name, "dragtool", factory)) return K_FAIL;
  add_dragtool_kind(name);
  return K_OK;
}

}  // namespace

kresult register_dragtool_rect_class() {
  // The cast gives the lambda the return type object*, the same as that of dragtool_factory.
  return register_kind("dragtool_rect", [] { return static_cast<object*>(new (std::nothrow) dragtool_rect()); });
}

kresult register_dragtool_oval_class() {
  return register_kind("dragtool_oval", [] { return static_cast<object*>(new (std::nothrow) dragtool_oval()); });
}

kresult register_dragtool_line_class() {
  return register_kind("dragtool_line", [] { return static_cast<object*>(new (std::nothrow) dragtool_line()); });
}

kresult register_dragtool_circle_class() {
  return register_kind("dragtool_circle",
                       [] { return static_cast<object*>(new (std::nothrow) dragtool_circle()); });
}
