// The mapping of drags on the preview into an item's pixels (kept here until every family's tools are
// with the panels).
#include <cstdint>

#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/effect_tools.h"

namespace {

bool is_a(object* o, const char* type) { return o && o->GetClass() && o->IsType(type); }

// Where the preview shows a w × h frame: fitted into the view (the factor 256 lets small frames grow to
// fill it too) and centred.
struct frame_place {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

bool place_frame(int32_t w, int32_t h, const pixelimage& view, frame_place* out) {
  intrect fitted(0, 0, w * 256, h * 256);
  if (!fitted.FitInto(intrect(0, 0, view.width, view.height))) return false;
  out->width = fitted.x2 - fitted.x1;
  out->height = fitted.y2 - fitted.y1;
  out->left = view.width / 2 - out->width / 2;
  out->top = view.height / 2 - out->height / 2;
  return out->width > 0 && out->height > 0;
}

// The tool's gadget in a gui, its visible pixels and the item's frame: the frame's size and its place.
bool drag_setup(timevanda* item, dragtool* tool, int32_t* w, int32_t* h, frame_place* place) {
  if (!item || !is_a(tool, "dragtool") || !tool->IsActive() || !tool->drag_gadget) return false;
  if (!tool->drag_gadget->GetGui()) return false;
  pixelimage* f = item->GetRenderedFrame();
  if (!f) return false;
  pixelimage view;
  if (tool->drag_gadget->CopyPixels(&view) != K_OK) return false;
  *w = f->width;
  *h = f->height;
  return *w > 0 && *h > 0 && place_frame(*w, *h, view, place);
}

intpoint to_frame(gfxpoint p, int32_t w, int32_t h, const frame_place& place) {
  return intpoint(mul_div(int64_t{p.x} - place.left, w, place.width),
                  mul_div(int64_t{p.y} - place.top, h, place.height));
}

}  // namespace
kresult drag_line_to_image_points(timevanda* item, ticks, dragtool* tool, intpoint* start, intpoint* end) {
  int32_t w = 0, h = 0;
  frame_place place;
  if (!drag_setup(item, tool, &w, &h, &place)) return K_FAIL;
  gfxpoint a, b;
  if (tool->GetStartPoint(&a, true) != K_OK || tool->GetEndPoint(&b, true) != K_OK) return K_FAIL;
  if (start) *start = to_frame(a, w, h, place);
  if (end) *end = to_frame(b, w, h, place);
  return K_OK;
}

kresult drag_rect_to_image_rect(timevanda* item, ticks, dragtool* tool, pixelimage* crop_out, intrect* rect_out) {
  int32_t w = 0, h = 0;
  frame_place place;
  if (!crop_out || !drag_setup(item, tool, &w, &h, &place)) return K_FAIL;
  gfxrect r;
  if (tool->GetRect(&r, true) != K_OK) return K_FAIL;
  intrect cut = to_intrect(r);
  const intrect shown(place.left, place.top, place.left + place.width, place.top + place.height);
  cut.Intersect(&shown);
  const intpoint a = to_frame(gfxpoint(cut.x1, cut.y1), w, h, place);
  const intpoint b = to_frame(gfxpoint(cut.x2, cut.y2), w, h, place);
  const intrect mapped(a.x, a.y, b.x, b.y);
  if (!mapped.IsNotEmpty()) return K_FAIL;
  crop_out->ViewOf(item->GetRenderedFrame());
  if (crop_out->Crop(&mapped) != VX_OK) return K_FAIL;
  if (rect_out) *rect_out = mapped;
  return K_OK;
}

