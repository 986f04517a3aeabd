// The video effects' drawing tools: the mapping of drags on the preview into an item's pixels, the
// hand-over, the colour chooser, and the base's crop and point tools.
#include "plugin/mmeditor/panels/effect_tools.h"

#include <cmath>
#include <cstdint>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/mmeditor/effects/base/effect_panels.h"
#include "plugin/mmeditor/effects/base/i_qx7effectargument.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/is_a.h"
#include "plugin/mmeditor/panels/effect_tools_families.h"
#include "sos/vekpix/draw.h"

namespace {

using fx::is_a;

// Where the preview shows a w × h frame: fitted into the view (the factor 256 lets small frames grow to
// fill it too) and centred.
struct frame_place {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

// FitInto works on the frame enlarged 256 times, so only the resulting extent is used; the
// position comes from the halves below. With a view 801 wide and a fitted width of 400, left is
// 400 - 200 = 200. A true result guarantees a width and height above 0, which to_frame needs
// because it divides by them.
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
  // Every mapping goes through these checks, so the callers can rely on a non-null item, an active
  // tool with a gadget inside a gui, and a rendered frame. On false, w and h may already have been
  // written.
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

// Takes a gadget position to frame pixels. With left 100, a shown width of 400 and a frame 800
// wide, x 300 gives 200 * 800 / 400 = 400. Nothing is clamped: a point left of the picture comes
// out negative, and one to its right beyond w. The widening to 64 bits comes before the
// subtraction so that it cannot overflow.
intpoint to_frame(gfxpoint p, int32_t w, int32_t h, const frame_place& place) {
  return intpoint(mul_div(int64_t{p.x} - place.left, w, place.width),
                  mul_div(int64_t{p.y} - place.top, h, place.height));
}


// The square is enough for comparing distances, so no root is taken. The coordinates are widened
// before the subtraction, since the difference of two 32-bit values may not fit in 32 bits.
int64_t squared_distance(const intpoint& a, int32_t x, int32_t y) {
  const int64_t dx = int64_t{a.x} - x, dy = int64_t{a.y} - y;
  return dx * dx + dy * dy;
}

// The index of the listed point nearest (x, y) (squared distance of the integer positions, the earlier
// on ties), or -1.
int32_t nearest_point(QX7EAPoint* const* points, int32_t n, int32_t x, int32_t y) {
  int32_t best = -1;
  int64_t best_d = 0;
  for (int32_t i = 0; i < n; i++) {
    // The first point is taken whatever its distance; after that only a strictly smaller one
    // replaces it. With n at 0 the result stays -1, so callers must check the count before they
    // use it as an index.
    const int64_t d = squared_distance(points[i]->IntPoint(), x, y);
    if (best < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

// The midpoint of the drawn line, each half truncated toward zero.
kresult map_click(QX7VideoEffect* effect, ticks t, dragtool* tool, intpoint* click) {
  // The hold lasts until the return, so both ends of the line are mapped under the same lock. The
  // mapping function called below takes no lock itself.
  effect_render_hold hold(effect);
  intpoint a, b;
  if (drag_line_to_image_points(effect, t, tool, &a, &b) != K_OK) return K_FAIL;
  *click = intpoint(static_cast<int32_t>((int64_t{a.x} + b.x) / 2), static_cast<int32_t>((int64_t{a.y} + b.y) / 2));
  return K_OK;
}

// The order left, top, right, bottom is relied on by index: CropTools fills and reads its value
// arrays in it, and BaseHandOver tests the first name to decide whether the effect has a crop at
// all.
constexpr const char* kCropVariables[] = {"qx7_SourceCropLeft", "qx7_SourceCropTop", "qx7_SourceCropRight",
                                          "qx7_SourceCropBottom"};

}  // namespace

// ---- the mapping of drags ----------------------------------------------------------------------------

kresult drag_line_to_image_points(timevanda* item, ticks, dragtool* tool, intpoint* start, intpoint* end) {
  int32_t w = 0, h = 0;
  frame_place place;
  if (!drag_setup(item, tool, &w, &h, &place)) return K_FAIL;
  gfxpoint a, b;
  // Both ends are read before either output is written, so a failure leaves start and end
  // untouched. Either output may be null when the caller needs only the other.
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
  // A drag may run past the picture into the border around it. It is cut to the shown area first,
  // so the mapped rectangle stays within the frame.
  cut.Intersect(&shown);
  const intpoint a = to_frame(gfxpoint(cut.x1, cut.y1), w, h, place);
  const intpoint b = to_frame(gfxpoint(cut.x2, cut.y2), w, h, place);
  const intrect mapped(a.x, a.y, b.x, b.y);
  // Checked after the mapping, not before: this catches a drag wholly outside the picture as well
  // as one so small that both its edges land on the same frame pixel.
  if (!mapped.IsNotEmpty()) return K_FAIL;
  crop_out->ViewOf(item->GetRenderedFrame());
  if (crop_out->Crop(&mapped) != VX_OK) return K_FAIL;
  if (rect_out) *rect_out = mapped;
  return K_OK;
}

void draw_source_centre_marker(timevanda* item, pixelimage* img, ticks t) {
  if (!item || !img) return;
  timevanda* found = item;
  // Climbs from the item towards the root until an ancestor, or the item itself, has both centre
  // properties. The step limit ends the climb even in a very deep tree; found may then be an item
  // without the properties, hence the second test after the loop.
  for (int32_t steps = 0; found && steps < TS_MAX_TREE_DEPTH; steps++, found = found->GetTimeParent())
    if (found->FindTimedProperty("qx7_SourceCenterX") && found->FindTimedProperty("qx7_SourceCenterY")) break;
  if (!found || !found->FindTimedProperty("qx7_SourceCenterX")) return;
  const int32_t fw = found->GetMemberInt("Width", 0), fh = found->GetMemberInt("Height", 0);
  if (fw == 0 || fh == 0) return;
  // The centre is stored as an offset from the middle, so half the item's size is added before
  // scaling to the image. With both items 640 wide, an image 320 wide and a centre of 20, x is (20
  // + 320) * 320 / 640 = 170. The halves are whole numbers: 641 gives 320.
  const double hw = item->GetMemberInt("Width", 0) / 2, hh = item->GetMemberInt("Height", 0) / 2;
  const ticks c = found->ToContentTime(t);
  const double cx = found->GetValueAt(c, "qx7_SourceCenterX"), cy = found->GetValueAt(c, "qx7_SourceCenterY");
  draw_cross_marker(img, (cx + hw) * img->width / fw, (cy + hh) * img->height / fh);
}

// ---- what the tools share ----------------------------------------------------------------------------

bool is_tool_panel(object* o) { return is_a(o, "veecur"); }

gui* chooser_gui(object* panel) {
  auto* g = dynamic_cast<gadget*>(panel);
  gui* screen = g ? g->GetGui() : nullptr;
  return screen && screen->HasColourChooser() ? screen : nullptr;
}

// Leads from a pressed button to the drag tool it stands for. Null means the object is no such
// button; HandleTool can compare the result directly because it has already skipped its empty
// slots.
dragtool* button_tool(object* tool) {
  return is_a(tool, "mmdrawtool") ? dynamic_cast<dragtool*>(tool->GetMember("dragtool")) : nullptr;
}

effect_render_hold::effect_render_hold(QX7VideoEffect* effect)
    : lock_(effect && effect->ToolPanel() ? effect->ToolPanel()->GetRenderLock() : nullptr) {}

kresult map_effect_line(QX7VideoEffect* effect, ticks t, dragtool* tool, intpoint* start, intpoint* end) {
  if (!effect) return K_BADARG;
  effect_render_hold hold(effect);
  return drag_line_to_image_points(effect, t, tool, start, end);
}

// ---- the hand-over and the family's tools -----------------------------------------------------------

kresult video_effect_tools::BaseHandOver(QX7VideoEffect* e, object* panel_object) {
  // Attached first, because effect_render_hold finds its lock through the effect's tool panel.
  e->AttachToolPanel(panel_object);
  auto* panel = dynamic_cast<effect_tool_panel*>(panel_object);
  a_class* owner = video_effect_record();
  if (panel && owner) {
    e->noop_tool = panel->AddDragTool(owner, "dragtool", "noop");
    if (e->FindTimedProperty(kCropVariables[0])) {
      // An oval outline gets just the one tool, without the move tool that accompanies the
      // rectangle. CropTools later recognises the gesture by comparing pointers with these
      // members.
      if (e->OvalOutline()) {
        e->crop_oval_tool = panel->AddDragTool(owner, "dragtool_oval", "effoval");
      } else {
        e->crop_rect_tool = panel->AddDragTool(owner, "dragtool_rect", "effrect");
        e->crop_move_tool = panel->AddDragTool(owner, "dragtool_line", "effrclk");
      }
    }
  }
  return e->ShowVariables(dynamic_cast<effect_variable_page*>(panel_object));
}

kresult video_effect_tools::HandOver(QX7VideoEffect* e, object* panel_object) {
  if (TakesBaseTools()) {
    BaseHandOver(e, panel_object);
  } else {
    e->AttachToolPanel(panel_object);
    e->ShowVariables(dynamic_cast<effect_variable_page*>(panel_object));
  }
  auto* g = dynamic_cast<gadget*>(panel_object);
  e->tool_gui = g ? g->GetGui() : nullptr;
  auto* panel = dynamic_cast<effect_tool_panel*>(panel_object);
  const bool chooser = chooser_gui(panel_object) != nullptr;
  const std::span<const effect_tool> tools = Tools(e);
  for (size_t i = 0; i < std::size(e->own_tools); i++) {
    // Slot i belongs to entry i of Tools(e), and HandleTool depends on that pairing. Each slot is
    // cleared before anything else, so a skipped entry, such as a colour tool without a chooser,
    // leaves null and no tool of an earlier panel.
    dragtool*& slot = e->own_tools[i];
    slot = nullptr;
    if (i >= tools.size() || !panel || (tools[i].how == effect_tool::use::colour && !chooser)) continue;
    a_class* owner = tools[i].owner ? find_class(tools[i].owner) : e->GetClass();
    if (owner) slot = panel->AddDragTool(owner, tools[i].tool_class, tools[i].name);
  }
  return K_OK;
}

kresult video_effect_tools::HandleTool(QX7VideoEffect* e, ticks t, object* tool) {
  if (!e || !tool) return K_FAIL;
  if (is_tool_panel(tool)) return HandOver(e, tool);
  const std::span<const effect_tool> tools = Tools(e);
  for (size_t i = 0; i < tools.size() && i < std::size(e->own_tools); i++) {
    dragtool* own = e->own_tools[i];
    if (!own) continue;
    const effect_tool::use how = tools[i].how;
    // A colour entry answers only to its button and a drag entry only to the drawn gesture; any
    // other kind answers to both. Colour goes to Choose, the rest to Apply. A colour button whose
    // panel no longer has a chooser falls through to Unclaimed.
    const bool gesture = how != effect_tool::use::colour && tool == static_cast<object*>(own);
    const bool pressed = how != effect_tool::use::drag && button_tool(tool) == own;
    if (!gesture && !pressed) continue;
    if (how != effect_tool::use::colour) return Apply(e, t, static_cast<int>(i), own);
    // The gui of the panel as it is now: the one of the hand-over may have gone since.
    if (gui* screen = chooser_gui(e->GetToolPanel())) return Choose(e, t, static_cast<int>(i), screen);
    break;
  }
  return Unclaimed(e, t, tool);
}

kresult video_effect_tools::Choose(QX7VideoEffect* e, ticks t, int index, gui* screen) {
  object* text = e->GetClass() ? e->GetClass()->GetText(Tools(e)[static_cast<size_t>(index)].name) : nullptr;
  kstring title;
  // The title is looked up under the tool's own name in the texts of the effect's class. Without
  // one the chooser is not opened, and the outcome is the same as when the user cancels it.
  if (!text || text->GetMemberString("Text", &title, "") != K_OK || !title.HasText()) return ChooserDeclined();
  uint8_t out[4] = {0, 0, 0, 0};
  if (screen->ChooseColour(title.GetText(), ColourOf(e, t, index), out) != K_OK) return ChooserDeclined();
  KeyColour(e, t, index, out);
  // Refreshed after the colour has been keyed, so that the panel can show the new value.
  e->RefreshToolPanel();
  return K_OK;
}

kresult video_effect_tools::Unclaimed(QX7VideoEffect* e, ticks t, object* tool) { return CropTools(e, t, tool); }

// ---- the crop tools ---------------------------------------------------------------------------------

kresult video_effect_tools::CropTools(QX7VideoEffect* e, ticks t, object* tool) {
  auto* drag = dynamic_cast<dragtool*>(tool);
  if (!e || !drag) return K_FAIL;
  const bool rect = drag == e->crop_rect_tool || drag == e->crop_oval_tool;
  // drag is known to be non-null here, so crop members that were never set cannot match it.
  if (!rect && drag != e->crop_move_tool) return K_FAIL;
  effect_render_hold hold(e);
  int32_t w = 0, h = 0;
  if (!e->RenderedSize(&w, &h)) return K_OK;
  const ticks c = e->ToContentTime(t);
  if (rect) {
    pixelimage cut;
    intrect r;
    if (drag_rect_to_image_rect(e, t, drag, &cut, &r) != K_OK) return K_FAIL;
    // Crop values are margins measured inward from each side, so right and bottom are subtracted
    // from the frame's size. In a 640 × 480 frame, a rectangle from (100, 50) to (500, 400) gives
    // 100, 50, 140 and 80.
    const double values[4] = {static_cast<double>(r.x1), static_cast<double>(r.y1), static_cast<double>(w) - r.x2,
                              static_cast<double>(h) - r.y2};
    for (int i = 0; i < 4; i++) e->SetKeyframe(c, kCropVariables[i], values[i]);
    return K_OK;
  }
  intpoint a, b;
  if (drag_line_to_image_points(e, t, drag, &a, &b) != K_OK) return K_FAIL;
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  double v[4];
  // All four values are read before the first keyframe is set, so the limits below work on the
  // state before the move.
  for (int i = 0; i < 4; i++) v[i] = e->GetValueAt(c, kCropVariables[i]);
  const double left = v[0], top = v[1], right = v[2], bottom = v[3];
  // The window moves along the line and stops where a crop value would become negative.
  double across = right < dx ? right : dx;
  // With left 10 and right 30, a move of 50 is cut to 30 and gives 40 and 0; a move of -25 is cut
  // to -10 and gives 0 and 40. What one side gains the other loses, so the window keeps its size.
  if (left < -across) across = -left;
  double down = bottom < dy ? bottom : dy;
  if (top < -down) down = -top;
  const double moved[4] = {left + across, top + down, right - across, bottom - down};
  for (int i = 0; i < 4; i++) e->SetKeyframe(c, kCropVariables[i], moved[i]);
  return K_OK;
}

void video_effect_tools::CropOverlay(QX7VideoEffect* e, pixelimage* preview, ticks t, object* tool) {
  if (!e->CanDrawOverlay(preview, tool)) return;
  const bool oval = e->crop_oval_tool && tool == static_cast<object*>(e->crop_oval_tool);
  const bool rect = e->crop_rect_tool && tool == static_cast<object*>(e->crop_rect_tool);
  if (!oval && !rect) return;
  pixelimage* frame = e->GetRenderedFrame();
  pixelimage view;
  intrect r;
  if (!frame || !e->CropView(t, frame, &view, &r)) return;
  // CropView works on the rendered frame, while the outline is drawn on the preview, which may
  // have another size.
  e->ScaleRectToImage(&r, preview);
  if (oval)
    preview->DrawEllipse(r.x1, r.y1, r.x2, r.y2, black_alpha(0), draw_invert);
  else
    preview->DrawRect(r.x1, r.y1, r.x2, r.y2, black_alpha(0), draw_invert);
}

void video_effect_tools::DrawOverlay(QX7VideoEffect* e, pixelimage* preview, ticks t, object* tool) {
  if (e) CropOverlay(e, preview, t, tool);
}

// ---- the point list's tools -------------------------------------------------------------------------

kresult video_effect_tools::PointTool(QX7VideoEffect* e, ticks t, object* tool, int) {
  if (!e || !tool) return K_FAIL;
  const ticks c = e->ToContentTime(t);
  if (is_tool_panel(tool)) {
    BaseHandOver(e, tool);
    // Only the count is wanted here. Selecting, moving and deleting need an existing point, so
    // those tools are added only when the list has one.
    const int32_t n = e->ListPoints(c, nullptr, nullptr);
    auto* panel = dynamic_cast<effect_tool_panel*>(tool);
    a_class* owner = video_effect_record();
    if (panel && owner) {
      e->point_new_tool = panel->AddDragTool(owner, "dragtool", "point_new");
      if (n > 0) {
        e->point_select_tool = panel->AddDragTool(owner, "dragtool", "point_select");
        e->point_move_tool = panel->AddDragTool(owner, "dragtool", "point_move");
        e->point_delete_tool = panel->AddDragTool(owner, "dragtool", "point_delete");
        if (e->UsesPointDepth()) e->point_depth_tool = panel->AddDragTool(owner, "dragtool_line", "point_depth");
      }
    }
    return K_OK;
  }
  auto* drag = dynamic_cast<dragtool*>(tool);
  if (!drag) return CropTools(e, t, tool);
  if (drag == e->point_new_tool) {
    intpoint click;
    if (map_click(e, t, drag, &click) != K_OK) return K_FAIL;
    a_ref made(A_REF_HERE);
    if (made.Construct("QX7EAPoint", "QX7EAPoint", 0, A_REF_HERE) != K_OK) return K_FAIL;
    auto* point = dynamic_cast<QX7EAPoint*>(made.member);
    // The point joins the effect before its position is keyed. Its depth starts at 0.
    if (!point || e->AddArgument(point) != K_OK) return K_FAIL;
    return point->SetPointAt(c, click.x, click.y, 0);
  }
  if (drag == e->point_select_tool || drag == e->point_move_tool || drag == e->point_delete_tool) {
    intpoint click;
    if (map_click(e, t, drag, &click) != K_OK) return K_FAIL;
    QX7EAPoint** points = nullptr;
    const int32_t n = e->ListPoints(c, &points, nullptr);
    if (n < 1) return K_OK;
    array* children = dynamic_cast<array*>(e->GetMember("TimeChildren"));
    if (!children) return K_FAIL;
    // n is at least 1 here, so nearest_point returns a valid index.
    QX7EAPoint* target = points[nearest_point(points, n, click.x, click.y)];
    if (drag == e->point_select_tool) {
      // The list turns until the chosen point is the last (the one marked with the large cross), its
      // cyclic order kept.
      for (int32_t turns = 0; turns < n && points[n - 1] != target; turns++) {
        // With A B C D and B chosen, D goes to the front (D A B C), then C (C D A B), and the loop
        // stops. The list is read again after every turn because the order has changed; at most n
        // turns are made.
        children->MoveToFront(points[n - 1]);
        e->ListPoints(c, &points, nullptr);
      }
      return K_OK;
    }
    // Only x and y follow the click; the depth the point already has is passed on unchanged.
    if (drag == e->point_move_tool) return target->SetPointAt(c, click.x, click.y, target->RealPoint().z);
    return children->Remove(target) == K_OK ? K_OK : K_FAIL;
  }
  if (drag == e->point_depth_tool && e->UsesPointDepth()) {
    effect_render_hold hold(e);
    intpoint a, b;
    if (drag_line_to_image_points(e, t, drag, &a, &b) != K_OK) return K_FAIL;
    QX7EAPoint** points = nullptr;
    const int32_t n = e->ListPoints(c, &points, nullptr);
    int32_t w = 0, h = 0;
    if (n < 1 || !e->RenderedSize(&w, &h)) return K_OK;
    // The start of the line picks the point; only the line's length, not its direction, sets the
    // depth.
    QX7EAPoint* target = points[nearest_point(points, n, a.x, a.y)];
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double len = std::sqrt(dx * dx + dy * dy), width = w;
    const double depth = get_depth_view_distance(c);
    // A line as long as the frame is wide gives 0, a shorter one a positive depth and a longer one
    // a negative depth. With width 640 and a view distance of 2, a length of 320 gives 0.5 * 640 =
    // 320, and 1280 gives -640.
    const double z = -((len - width) / width) * (depth * width / 2);
    return target->SetKeyframe(c, "EAPointZ", z) == K_OK ? K_OK : K_FAIL;
  }
  return CropTools(e, t, tool);
}

// ---- the handlers -----------------------------------------------------------------------------------

void install_effect_tool_handlers() {
  // Static because its address is handed over: the object must outlive this call.
  static video_effect_tools base;
  install_effect_tool_handler("QX7VideoEffect", &base);
  install_pixelfilter_tool_handlers();
  install_bmfilter_tool_handlers();
  install_shape_tool_handlers();
  install_convolution_tool_handlers();
  install_signalgen_tool_handlers();
  install_patterns_tool_handlers();
}
