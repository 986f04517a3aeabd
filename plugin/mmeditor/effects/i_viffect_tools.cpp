// QX7VideoEffect: the drawing tools (crop and point list) and the mapping of drags on the preview into
// the pixels of an item's frame.
#include <cmath>
#include <cstdint>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/mmeditor/effects/base/effect_panels.h"
#include "plugin/mmeditor/effects/base/i_qx7effectargument.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/i_viffect.h"
#include "sos/vekpix/mutex.h"

namespace {

// Turns drags on the preview into edits of the effect, in the pixels of its rendered frame. Tools
// are first created when a panel is passed to HandleTool or OnPointTool, and their pointers are
// kept; a later call with a drag tool is recognised by comparing it with those pointers. The drag
// then goes through drag_setup, which finds where the picture sits in the gadget, and to_frame,
// which converts the coordinates. The results become crop keyframes or changes to the point list,
// at content time, with the panel's render lock held during the mapping.
bool is_a(object* o, const char* type) { return o && o->GetClass() && o->IsType(type); }

// Where the preview shows a w × h frame: fitted into the view (the factor 256 lets small frames grow to
// fill it too) and centred.
struct frame_place {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

bool place_frame(int32_t w, int32_t h, const pixelimage& view, frame_place* out) {
  // A 100 × 50 frame in a 640 × 480 view starts as 25600 × 12800 and is fitted to 640 × 320, at
  // left 0 and top 80. The products are int32_t, so a side may be at most 8388607.
  intrect fitted(0, 0, w * 256, h * 256);
  if (!fitted.FitInto(intrect(0, 0, view.width, view.height))) return false;
  out->width = fitted.x2 - fitted.x1;
  out->height = fitted.y2 - fitted.y1;
  out->left = view.width / 2 - out->width / 2;
  out->top = view.height / 2 - out->height / 2;
  // to_frame divides by these sizes, so a frame so narrow or flat that a side shrinks to nothing
  // is refused.
  return out->width > 0 && out->height > 0;
}

// The tool's gadget in a gui, its visible pixels and the item's frame: the frame's size and its place.
bool drag_setup(timevanda* item, dragtool* tool, int32_t* w, int32_t* h, frame_place* place) {
  // is_a also rejects a null tool, so it has to come before the calls on the tool.
  if (!item || !is_a(tool, "dragtool") || !tool->IsActive() || !tool->drag_gadget) return false;
  if (!tool->drag_gadget->GetGui()) return false;
  pixelimage* f = item->GetRenderedFrame();
  if (!f) return false;
  pixelimage view;
  // The pixels themselves are not used, only the size of the copy, which is the view the frame is
  // placed in.
  if (tool->drag_gadget->CopyPixels(&view) != K_OK) return false;
  *w = f->width;
  *h = f->height;
  return *w > 0 && *h > 0 && place_frame(*w, *h, view, place);
}

intpoint to_frame(gfxpoint p, int32_t w, int32_t h, const frame_place& place) {
  // The picture's corner is taken off first, in 64 bits, then the rest is scaled. With a 100 × 50
  // frame shown as 640 × 320 at top 80, the gadget point (320, 240) becomes (50, 25). Nothing is
  // clamped: a point left of or above the picture comes out negative.
  return intpoint(mul_div(int64_t{p.x} - place.left, w, place.width),
                  mul_div(int64_t{p.y} - place.top, h, place.height));
}

// Holds the panel's render lock (nothing without a panel or a lock).
class render_guard {
 public:
  explicit render_guard(effect_tool_panel* panel) : lock_(panel ? panel->GetRenderLock() : nullptr) {}

 private:
  scopedlock lock_;
};

int64_t squared_distance(const intpoint& a, int32_t x, int32_t y) {
  // Widening before the subtraction keeps it from overflowing. Squared distances order the points
  // just as real ones do, so no root is needed.
  const int64_t dx = int64_t{a.x} - x, dy = int64_t{a.y} - y;
  return dx * dx + dy * dy;
}

}  // namespace

kresult drag_line_to_image_points(timevanda* item, ticks, dragtool* tool, intpoint* start, intpoint* end) {
  int32_t w = 0, h = 0;
  frame_place place;
  if (!drag_setup(item, tool, &w, &h, &place)) return K_FAIL;
  gfxpoint a, b;
  // Both ends are read before either output is written, so a failure leaves start and end
  // untouched. Either may be null if the caller does not want it.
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
  // The part of the drag outside the picture is cut off before mapping. With the 100 × 50 frame
  // shown as 640 × 320 at top 80, a drag from (160, 0) to (480, 240) is cut to start at y = 80 and
  // maps to (25, 0)–(75, 25).
  cut.Intersect(&shown);
  const intpoint a = to_frame(gfxpoint(cut.x1, cut.y1), w, h, place);
  const intpoint b = to_frame(gfxpoint(cut.x2, cut.y2), w, h, place);
  const intrect mapped(a.x, a.y, b.x, b.y);
  // A drag beside the picture, or one too small to cover a frame pixel, ends here.
  if (!mapped.IsNotEmpty()) return K_FAIL;
  crop_out->ViewOf(item->GetRenderedFrame());
  if (crop_out->Crop(&mapped) != VX_OK) return K_FAIL;
  // Written only once the crop has succeeded; crop_out may already have changed when Crop fails.
  if (rect_out) *rect_out = mapped;
  return K_OK;
}

// ---- the effect's tools ----------------------------------------------------------------------------

bool QX7VideoEffect::RenderedSize(int32_t* w, int32_t* h) {
  pixelimage* f = GetRenderedFrame();
  if (!f) return false;
  *w = f->width;
  *h = f->height;
  return true;
}

void QX7VideoEffect::AttachToolPanel(object* panel) {
  // The first panel stays attached; later ones do not replace it here.
  if (panel && !GetToolPanel()) (void)panel_ref.Attach(panel, "vc");
}

kresult QX7VideoEffect::HandOver(object* panel_object) {
  AttachToolPanel(panel_object);
  // The same object is asked for two interfaces: one takes the tools, the other shows the
  // variables. Either cast may give null, so each is handled separately.
  effect_tool_panel* panel = dynamic_cast<effect_tool_panel*>(panel_object);
  a_class* owner = video_effect_record();
  if (panel && owner) {
    noop_tool = panel->AddDragTool(owner, "dragtool", "noop");
    // The left crop variable stands for all four: without it no crop tools are offered.
    if (FindTimedProperty("qx7_SourceCropLeft")) {
      // An oval crop gets a single tool, whose drags CropRectTool handles as well; moving by a
      // line is offered for the rectangle only.
      if (oval_outline) {
        crop_oval_tool = panel->AddDragTool(owner, "dragtool_oval", "effoval");
      } else {
        crop_rect_tool = panel->AddDragTool(owner, "dragtool_rect", "effrect");
        crop_move_tool = panel->AddDragTool(owner, "dragtool_line", "effrclk");
      }
    }
  }
  return ShowVariables(dynamic_cast<effect_variable_page*>(panel_object));
}

kresult QX7VideoEffect::CropRectTool(ticks t, dragtool* tool) {
  // Taken before the size is read and held to the end, so that the size, the mapping and the
  // keyframes fall under one lock.
  render_guard hold(ToolPanel());
  int32_t w = 0, h = 0;
  // Without a rendered frame there is nothing to crop, which does not count as a failure.
  if (!RenderedSize(&w, &h)) return K_OK;
  pixelimage cut;
  intrect r;
  if (drag_rect_to_image_rect(this, t, tool, &cut, &r) != K_OK) return K_FAIL;
  // The crop values count inward from each edge, so the right and bottom ones are taken from the
  // frame's size. In a 1920 × 1080 frame, the rectangle (200, 100)–(1600, 900) gives left 200, top
  // 100, right 320 and bottom 180.
  const ticks c = ToContentTime(t);
  (void)SetKeyframe(c, "qx7_SourceCropLeft", r.x1);
  (void)SetKeyframe(c, "qx7_SourceCropTop", r.y1);
  (void)SetKeyframe(c, "qx7_SourceCropRight", static_cast<double>(w) - r.x2);
  (void)SetKeyframe(c, "qx7_SourceCropBottom", static_cast<double>(h) - r.y2);
  return K_OK;
}

kresult QX7VideoEffect::CropMoveTool(ticks t, dragtool* tool) {
  render_guard hold(ToolPanel());
  int32_t w = 0, h = 0;
  if (!RenderedSize(&w, &h)) return K_OK;
  intpoint a, b;
  if (drag_line_to_image_points(this, t, tool, &a, &b) != K_OK) return K_FAIL;
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  const ticks c = ToContentTime(t);
  // All four values are read before the first is written. What one side gains the opposite side
  // loses, so the window keeps its size.
  const double left = GetValueAt(c, "qx7_SourceCropLeft"), top = GetValueAt(c, "qx7_SourceCropTop");
  const double right = GetValueAt(c, "qx7_SourceCropRight"), bottom = GetValueAt(c, "qx7_SourceCropBottom");
  // The window moves along the line and stops where a crop value would become negative.
  double across = right < dx ? right : dx;
  // With left 100 and right 50, a drag of 80 is limited to 50, giving 150 and 0; a drag of -200 is
  // limited to -100, giving 0 and 150.
  if (left < -across) across = -left;
  double down = bottom < dy ? bottom : dy;
  if (top < -down) down = -top;
  (void)SetKeyframe(c, "qx7_SourceCropLeft", left + across);
  (void)SetKeyframe(c, "qx7_SourceCropTop", top + down);
  (void)SetKeyframe(c, "qx7_SourceCropRight", right - across);
  (void)SetKeyframe(c, "qx7_SourceCropBottom", bottom - down);
  return K_OK;
}

kresult QX7VideoEffect::HandleTool(ticks t, object* tool) {
  if (!tool) return K_FAIL;
  if (is_a(tool, "veecur")) return HandOver(tool);
  auto* drag = dynamic_cast<dragtool*>(tool);
  if (!drag) return K_FAIL;
  // drag is not null here, so a tool pointer that is null cannot match.
  if (drag == crop_rect_tool || drag == crop_oval_tool) return CropRectTool(t, drag);
  if (drag == crop_move_tool) return CropMoveTool(t, drag);
  return K_FAIL;
}

// ---- the point list's tools ------------------------------------------------------------------------

bool QX7VideoEffect::UsesPointDepth() { return false; }

int32_t QX7VideoEffect::NearestPoint(int32_t x, int32_t y) {
  int32_t best = -1;
  int64_t best_d = 0;
  for (size_t i = 0; i < points.size(); i++) {
    const int64_t d = squared_distance(points[i]->IntPoint(), x, y);
    // The strict comparison keeps the earlier of two equally near points. An empty list gives -1,
    // so callers must make sure there are points before using the result as an index.
    if (best < 0 || d < best_d) {
      best = static_cast<int32_t>(i);
      best_d = d;
    }
  }
  return best;
}

kresult QX7VideoEffect::MapClick(ticks t, dragtool* tool, intpoint* click) {
  render_guard hold(ToolPanel());
  intpoint a, b;
  // A click arrives as a short drag, so both ends are mapped and their middle is used. The lock
  // ends with this method, before the caller changes any point.
  if (drag_line_to_image_points(this, t, tool, &a, &b) != K_OK) return K_FAIL;
  // The midpoint, each half truncated toward zero.
  *click = intpoint(static_cast<int32_t>((int64_t{a.x} + b.x) / 2), static_cast<int32_t>((int64_t{a.y} + b.y) / 2));
  return K_OK;
}

kresult QX7VideoEffect::OnPointTool(ticks t, object* tool, int) {
  if (!tool) return K_FAIL;
  const ticks c = ToContentTime(t);
  // The base's own handling: an effect whose HandleTool is this one would call itself.
  if (is_a(tool, "veecur")) {
    (void)QX7VideoEffect::HandleTool(t, tool);
    const int32_t n = ListPoints(c, nullptr, nullptr);
    effect_tool_panel* panel = dynamic_cast<effect_tool_panel*>(tool);
    a_class* owner = video_effect_record();
    if (panel && owner) {
      point_new_tool = panel->AddDragTool(owner, "dragtool", "point_new");
      // Selecting, moving and deleting need an existing point, so an empty list offers only the
      // tool for new ones.
      if (n > 0) {
        point_select_tool = panel->AddDragTool(owner, "dragtool", "point_select");
        point_move_tool = panel->AddDragTool(owner, "dragtool", "point_move");
        point_delete_tool = panel->AddDragTool(owner, "dragtool", "point_delete");
        if (UsesPointDepth()) point_depth_tool = panel->AddDragTool(owner, "dragtool_line", "point_depth");
      }
    }
    return K_OK;
  }
  auto* drag = dynamic_cast<dragtool*>(tool);
  if (!drag) return QX7VideoEffect::HandleTool(t, tool);
  if (drag == point_new_tool) {
    intpoint click;
    if (MapClick(t, drag, &click) != K_OK) return K_FAIL;
    a_ref made(A_REF_HERE);
    if (made.Construct("QX7EAPoint", "QX7EAPoint", 0, A_REF_HERE) != K_OK) return K_FAIL;
    auto* point = dynamic_cast<QX7EAPoint*>(made.member);
    // The point joins the effect before its position is set, so it is already in the list if
    // SetPointAt then fails. New points start at depth 0.
    if (!point || AddArgument(point) != K_OK) return K_FAIL;
    return point->SetPointAt(c, click.x, click.y, 0);
  }
  if (drag == point_select_tool || drag == point_move_tool || drag == point_delete_tool) {
    intpoint click;
    if (MapClick(t, drag, &click) != K_OK) return K_FAIL;
    const int32_t n = ListPoints(c, nullptr, nullptr);
    // The fresh listing ensures that NearestPoint sees current positions and has a point to
    // return. With none there is nothing to do, and that is not an error.
    if (n < 1) return K_OK;
    array* children = dynamic_cast<array*>(GetMember("TimeChildren"));
    if (!children) return K_FAIL;
    QX7EAPoint* target = points[static_cast<size_t>(NearestPoint(click.x, click.y))];
    // With A B C D and B chosen, D goes to the front, then C, leaving C D A B after two turns.
    // Each move is followed by a new listing because points.back() must show the changed order;
    // the limit of n ends the loop even if the moves have no effect.
    if (drag == point_select_tool) {
      // The list turns until the chosen point is the last (the one marked with the large cross), its
      // cyclic order kept.
      for (int32_t turns = 0; turns < n && points.back() != target; turns++) {
        (void)children->MoveToFront(points.back());
        (void)ListPoints(c, nullptr, nullptr);
      }
      return K_OK;
    }
    // The click gives only x and y, so the point's present depth is passed back unchanged.
    if (drag == point_move_tool) return target->SetPointAt(c, click.x, click.y, target->RealPoint().z);
    return children->Remove(target) == K_OK ? K_OK : K_FAIL;
  }
  if (drag == point_depth_tool && UsesPointDepth()) {
    render_guard hold(ToolPanel());
    intpoint a, b;
    if (drag_line_to_image_points(this, t, drag, &a, &b) != K_OK) return K_FAIL;
    const int32_t n = ListPoints(c, nullptr, nullptr);
    int32_t w = 0, h = 0;
    if (n < 1 || !RenderedSize(&w, &h)) return K_OK;
    // The line's start picks the point; its length sets the depth.
    QX7EAPoint* target = points[static_cast<size_t>(NearestPoint(a.x, a.y))];
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double len = std::sqrt(dx * dx + dy * dy), width = w;
    const double depth = get_depth_view_distance(c);
    // A line as long as the frame is wide gives 0, a shorter one a positive z and a longer one a
    // negative z. With width 1000 and depth 2, a length of 500 gives 500 and one of 2000 gives
    // -1000. The width is not zero, since the mapping above fails for such a frame.
    const double z = -((len - width) / width) * (depth * width / 2);
    return target->SetKeyframe(c, "EAPointZ", z) == K_OK ? K_OK : K_FAIL;
  }
  // Other drag tools, the crop tools among them, are left to the base handling.
  return QX7VideoEffect::HandleTool(t, tool);
}
