// The shapes' tools, for the shape masks and the shape containers alike (circle, focal ellipse,
// rectangle, capsule), with their outlines on the preview; and the polygons' point tools and outline.
#include <array>
#include <cmath>

#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_alphashape.h"
#include "plugin/mmeditor/effects/container/i_viff_shapecont.h"
#include "plugin/mmeditor/panels/effect_tools_families.h"
#include "sos/vekpix/draw.h"
#include "sos/vekpix/geometry.h"

namespace {

using fx::shape_action;
using P = fx::shape_params;

constexpr argb kOverlay = black_alpha(0);
constexpr int kInvert = draw_invert;

// Plain straight-line distance in image points: from (10, 20) to (40, 60) the differences are 30
// and 40, so the result is 50.
double distance(double ax, double ay, double bx, double by) {
  const double dx = ax - bx, dy = ay - by;
  return std::sqrt(dx * dx + dy * dy);
}

// Two truncated lengths added, within the int32 range.
int32_t sum_of(int32_t a, int32_t b) { return clamp_to_int(static_cast<double>(a) + b); }

// The geometry of a shape mask or a shape container (null for anything else).
const shape_kind* kind_of(QX7VideoEffect* e) {
  // The pointer aims into the effect's own data, so it holds no longer than the effect does. A
  // null answer is the signal for Tools, Apply and DrawOverlay to leave the effect alone.
  if (auto* m = dynamic_cast<viff_shalpha*>(e)) return &m->Effect().kind;
  if (auto* c = dynamic_cast<viff_shape*>(e)) return &c->Effect().kind;
  return nullptr;
}

// Tools, Apply and DrawOverlay read the same fx::shape_tools list for the effect's kind, so one
// index names the same tool in each of them. A new tool needs its entry there and a case in Apply.
class shape_tools final : public video_effect_tools {
  std::span<const effect_tool> Tools(QX7VideoEffect* e) const override {
    static const auto tools_of = [](shape_kind kind) {
      std::array<effect_tool, 3> t{};
      // The array has room for three tools. Slots a kind does not fill keep their default value
      // and are cut off by the span's length, which comes from fx::shape_tools; so no kind may
      // list more than three.
      const std::span<const fx::shape_tool> spec = fx::shape_tools(kind);
      for (size_t i = 0; i < spec.size() && i < t.size(); i++) t[i] = {spec[i].name, spec[i].tool_class};
      return t;
    };
    // The order must follow the numeric values of shape_kind, because the kind is used below as
    // the index. The arrays are static since the returned span only points into them.
    static const std::array<effect_tool, 3> kinds[] = {tools_of(shape_kind::circle), tools_of(shape_kind::ellipse),
                                                       tools_of(shape_kind::rectangle), tools_of(shape_kind::line)};
    const shape_kind* kind = kind_of(e);
    if (!kind) return {};
    return std::span<const effect_tool>(kinds[static_cast<int>(*kind)].data(), fx::shape_tools(*kind).size());
  }

  kresult Apply(QX7VideoEffect* e, ticks t, int index, dragtool* tool) override {
    const shape_kind* kind = kind_of(e);
    if (!kind) return K_FAIL;
    const fx::table<P> rows = fx::shape_table(*kind);
    // The index is the tool's position in the list Tools returned and is used without a range
    // check.
    const fx::shape_action act = fx::shape_tools(*kind)[static_cast<size_t>(index)].act;
    effect_render_hold hold(e);  // the mapping reads the rendered frame
    auto key = [&](double P::*f, double v) { fx::key(e, rows, t, f, v); };
    // The rectangle is handled ahead of the switch because it maps a dragged box, while the other
    // actions map a dragged line.
    if (act == shape_action::rect) {
      int32_t w = 0, h = 0;
      // Without a rendered frame's size there is nothing to map against: no key is set, yet the
      // tool counts as handled. A failed mapping below is reported as a failure.
      if (!e->RenderedSize(&w, &h)) return K_OK;
      pixelimage cut;
      intrect r;
      if (drag_rect_to_image_rect(e, t, tool, &cut, &r) != K_OK) return K_FAIL;
      key(&P::x0, r.x1);
      key(&P::y0, r.y1);
      key(&P::x1, r.x2);
      key(&P::y1, r.y2);
      return K_OK;
    }
    intpoint s, end;
    if (drag_line_to_image_points(e, t, tool, &s, &end) != K_OK) return K_FAIL;
    const double length = distance(s.x, s.y, end.x, end.y);
    switch (act) {
      // The drag runs from the centre to the rim: from (10, 20) to (40, 60) it keys the centre
      // (10, 20) and the size 50.
      case shape_action::circ:
        key(&P::x0, s.x);
        key(&P::y0, s.y);
        key(&P::size, length);
        break;
      // The size stays as it was, so moving the foci apart keeps the same extra length around
      // them.
      case shape_action::focs:
        key(&P::x0, s.x);
        key(&P::y0, s.y);
        key(&P::x1, end.x);
        key(&P::y1, end.y);
        break;
      case shape_action::daad: {
        // The click: the middle of the drawn line.
        const double px = (static_cast<double>(s.x) + end.x) * 0.5, py = (static_cast<double>(s.y) + end.y) * 0.5;
        // The foci or end points are read as they stand at time t, because the size is measured
        // against them.
        const P v = fx::params_at(e, rows, t);
        // For the ellipse, size is what the two focal distances add beyond the distance between
        // the foci: foci (0, 0) and (6, 0) with a click at (3, 4) give 5 + 5 - 6 = 4. For the
        // capsule, a click at (5, 3) beside the segment (0, 0) to (10, 0) gives 3.
        if (*kind == shape_kind::ellipse)  // the ellipse through the click
          key(&P::size, distance(px, py, v.x0, v.y0) + distance(px, py, v.x1, v.y1) - distance(v.x0, v.y0, v.x1, v.y1));
        else  // the capsule's radius reaching the click
          key(&P::size, point_segment_distance(px, py, v.x0, v.y0, v.x1, v.y1));
        break;
      }
      // Just the drag's length counts here; where it starts and which way it runs make no
      // difference.
      case shape_action::grad:
        key(&P::gradient, length);
        break;
      case shape_action::rect:
        break;
    }
    return K_OK;
  }

  // The outline (and the feather's from 2 scaled pixels) while one of the geometry's tools is active.
  void DrawOverlay(QX7VideoEffect* e, pixelimage* preview, ticks t, object* tool) override {
    const shape_kind* kind = kind_of(e);
    if (!kind || !e->CanDrawOverlay(preview, tool)) return;
    // An empty slot is skipped before comparing, so a null tool does not match a null entry and
    // bring up the outline.
    bool own = false;
    for (size_t i = 0; i < fx::shape_tools(*kind).size(); i++)
      own = own || (e->own_tools[i] && tool == static_cast<object*>(e->own_tools[i]));
    if (!own) return;
    const fx::table<P> rows = fx::shape_table(*kind);
    const P v = fx::params_at(e, rows, t);
    auto sx = [&](double x) { return clamp_to_int(e->ScaleXToImage(x, preview)); };
    auto sy = [&](double y) { return clamp_to_int(e->ScaleYToImage(y, preview)); };
    // Lengths such as the feather, the radius and the ellipse's extra go through the vertical
    // scale, as they have no x or y of their own.
    const int32_t feather = sy(v.gradient);
    const bool ring = feather > 1;
    switch (*kind) {
      case shape_kind::circle: {
        const int32_t x = sx(v.x0), y = sy(v.y0), r = sy(v.size);
        preview->DrawCircle(x, y, r, kOverlay, kInvert);
        if (ring) preview->DrawCircle(x, y, sum_of(r, feather), kOverlay, kInvert);
        e->DrawPointMarker(preview, t, fx::name_of(rows, &P::x0), fx::name_of(rows, &P::y0));
        break;
      }
      case shape_kind::ellipse: {
        const int32_t x0 = sx(v.x0), y0 = sy(v.y0), x1 = sx(v.x1), y1 = sy(v.y1), extra = sy(v.size);
        preview->DrawEllipseFoci(x0, y0, x1, y1, extra, kOverlay, kInvert);
        if (ring) preview->DrawEllipseFoci(x0, y0, x1, y1, sum_of(extra, feather), kOverlay, kInvert);
        break;
      }
      case shape_kind::rectangle: {
        intrect r(sx(v.x0), sy(v.y0), sx(v.x1), sy(v.y1));
        preview->DrawRect(r.x1, r.y1, r.x2, r.y2, kOverlay, kInvert);
        if (ring) {
          // InflateRect changes r itself, so the inner outline has to be drawn before this.
          preview->InflateRect(&r, feather);
          preview->DrawRect(r.x1, r.y1, r.x2, r.y2, kOverlay, kInvert);
        }
        break;
      }
      case shape_kind::line: {
        const int32_t x0 = sx(v.x0), y0 = sy(v.y0), x1 = sx(v.x1), y1 = sy(v.y1), r = sy(v.size);
        preview->DrawWideLine(x0, y0, x1, y1, r, kOverlay, kInvert);
        if (ring) preview->DrawWideLine(x0, y0, x1, y1, sum_of(r, feather), kOverlay, kInvert);
        break;
      }
    }
  }
};

// The polygons: the point list's tools (the panel's hand-over included) edit the corners, and the closed
// outline shows them.
class polygon_tools final : public video_effect_tools {
  kresult HandleTool(QX7VideoEffect* e, ticks t, object* tool) override {
    return e ? e->OnPointTool(t, tool, 0) : K_FAIL;
  }

  void DrawOverlay(QX7VideoEffect* e, pixelimage* preview, ticks t, object* tool) override {
    e->DrawPointList(preview, t, tool, true);
  }
};

}  // namespace

// The handlers are static because their addresses are what gets installed. One object serves
// several effect classes, so it must hold no state of a single effect; shape_tools finds the kind
// afresh on every call.
void install_shape_tool_handlers() {
  static shape_tools shapes;
  static polygon_tools polygons;
  install_effect_tool_handler("viff_alphashape", &shapes);
  install_effect_tool_handler("viff_cont_shapegrad", &shapes);
  for (const char* name : {"viff_polialph", "viff_polialpo", "viff_policonti", "viff_policonto"})
    install_effect_tool_handler(name, &polygons);
}
