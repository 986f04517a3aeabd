// Perspective removal: the corner variables and tools, and the bilinear corner mapping.
#include "plugin/mmeditor/effects/bmfilter/i_viff_remperspect.h"

#include "kernel/a_class.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/mmeditor/effects/effect_rows.h"
#include "plugin/mmeditor/effects/effect_tools.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "plugin/mmeditor/effects/warp_map.h"

namespace {

struct corner {
  const char* x;
  const char* y;
  const char* tool;
  const char* text;
};

constexpr corner kCorners[4] = {
    {"remperspect_lt_x", "remperspect_lt_y", "lt_set", "use mouse to set the top left corner"},
    {"remperspect_rt_x", "remperspect_rt_y", "rt_set", "use mouse to set the top right corner"},
    {"remperspect_lb_x", "remperspect_lb_y", "lb_set", "use mouse to set the bottom left corner"},
    {"remperspect_rb_x", "remperspect_rb_y", "rb_set", "use mouse to set the bottom right corner"},
};

// The source point of (x, y): v = y / H down the left and right edges, u = x / W across.
struct corners_map {
  warp::point lt, rt, lb, rb;
  double width, height;
  auto Row(double y) const {
    const double v = y / height;
    const warp::point l{lt.x + v * (lb.x - lt.x), lt.y + v * (lb.y - lt.y)};
    const warp::point r{rt.x + v * (rb.x - rt.x), rt.y + v * (rb.y - rt.y)};
    return [l, r, w = width](double x, int) -> warp::point {
      const double u = x / w;
      return {l.x + u * (r.x - l.x), l.y + u * (r.y - l.y)};
    };
  }
};

}  // namespace

kresult viff_remperspect::ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer*) {
  if (!work || !scratch || work->CopyTo(scratch) != VX_OK) return K_FAIL;
  const ticks c = ToContentTime(t);
  warp::point p[4];
  for (int i = 0; i < 4; i++) p[i] = {GetValueAt(c, kCorners[i].x), GetValueAt(c, kCorners[i].y)};
  const int w = work->width, h = work->height;
  warp::run<warp::edge::clamp>(*scratch, work, 0, h, warp::substeps_of(this), warp::all_columns{w},
                               corners_map{p[0], p[1], p[2], p[3], double(w), double(h)});
  return K_OK;
}

kresult viff_remperspect::ComposeOntoSource(pixelimage* source, ticks, pixelimage* scratch, heapbuffer*) {
  if (!source || !scratch || source->CopyTo(scratch) != VX_OK) return K_FAIL;
  // The sizes are equal: each resampling is a copy.
  effect_rows::copy_image(frame, source);
  effect_rows::copy_image(*scratch, &frame);
  return K_OK;
}

kresult viff_remperspect::DeclareTimeVariables() {
  for (const corner& k : kCorners) {
    (void)GetOrCreateTimedProperty(k.x);
    (void)GetOrCreateTimedProperty(k.y);
  }
  return K_OK;
}

kresult viff_remperspect::HandleTool(ticks t, object* tool) {
  if (!tool) return K_FAIL;
  if (is_tool_panel(tool)) {
    (void)base::HandleTool(t, tool);
    for (int i = 0; i < 4; i++) corner_tools[i] = own_effect_tool(this, tool, "dragtool", kCorners[i].tool);
    return K_OK;
  }
  auto* drag = dynamic_cast<dragtool*>(tool);
  intpoint s, e;
  if (!drag || !tool->IsType("dragtool") || map_effect_line(this, t, drag, &s, &e) != K_OK)
    return base::HandleTool(t, tool);
  // A click places the corner under the pointer; another drag tool changes nothing.
  for (int i = 0; i < 4; i++) {
    if (drag != corner_tools[i]) continue;
    const ticks c = ToContentTime(t);
    (void)SetKeyframe(c, kCorners[i].x, static_cast<double>((int64_t{s.x} + e.x) / 2));
    (void)SetKeyframe(c, kCorners[i].y, static_cast<double>((int64_t{s.y} + e.y) / 2));
  }
  return K_OK;
}

void viff_remperspect::DrawOverlay(pixelimage* preview, ticks t, object* tool) {
  if (!CanDrawOverlay(preview, tool)) return;
  bool ours = false;
  for (dragtool* d : corner_tools) ours = ours || (d && tool == static_cast<object*>(d));
  if (!ours) return;
  for (const corner& k : kCorners) DrawPointMarker(preview, t, k.x, k.y);
}

kresult register_viff_remperspect_class() {
  a_class* c = register_effect_leaf("viff_remperspect", "viff_distort", effect_factory<viff_remperspect>);
  if (!c) return K_FAIL;
  for (const corner& k : kCorners) (void)c->SetText(k.tool, k.text);
  return K_OK;
}
