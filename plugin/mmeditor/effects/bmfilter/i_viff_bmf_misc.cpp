// Mirror, flip, rotate-move-scale, rotation along the motion and the alpha gradient.
#include "plugin/mmeditor/effects/bmfilter/i_viff_bmf_misc.h"

#include <cmath>
#include <new>
#include <numbers>

#include "kernel/a_class.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/mmeditor/effects/base/effect_panels.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/effect_tools.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/geometry.h"

namespace {

template <class T>
object* make() {
  return new (std::nothrow) T();
}

}  // namespace

kresult viff_l2r::ProcessFrame(pixelimage* work, ticks, pixelimage*, heapbuffer*) {
  if (work) work->FlipHorizontal();
  return K_OK;
}

kresult viff_t2b::ProcessFrame(pixelimage* work, ticks, pixelimage*, heapbuffer*) {
  if (work) work->FlipVertical();
  return K_OK;
}

// ---- the angle tool --------------------------------------------------------------------------------

kresult angle_tool_effect::HandleTool(ticks t, object* tool) {
  if (!tool) return K_FAIL;
  if (is_tool_panel(tool)) {
    (void)base::HandleTool(t, tool);
    angle_tool = own_effect_tool(this, tool, "dragtool_line", angle_tool_name);
    return K_OK;
  }
  if (!angle_tool || tool != static_cast<object*>(angle_tool)) return base::HandleTool(t, tool);
  intpoint a, b;
  // A line without length has no direction: nothing is keyed.
  if (map_effect_line(this, t, angle_tool, &a, &b) == K_OK && (a.x != b.x || a.y != b.y)) {
    const double degrees =
        vector_angle(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y) * (-180 / std::numbers::pi);
    (void)SetKeyframe(ToContentTime(t), "qx7_RotationAngle", degrees);
  }
  return K_OK;
}

// ---- rotate, move and scale ------------------------------------------------------------------------

kresult viff_effrms::DeclareTimeVariables() {
  (void)QX7VideoEffect::DeclareTimeVariables();
  for (const char* name : {"qx7_OutputPositionX", "qx7_OutputPositionY", "qx7_OutputSizeX", "qx7_OutputSizeY",
                           "qx7_RotationAngle", "qx7_FullRotations"})
    (void)GetOrCreateTimedProperty(name);  // edited on the panel's own rows, not shown here
  return K_OK;
}

viff_effrms::placement viff_effrms::PlacementAt(ticks t) {
  const ticks c = ToContentTime(t);
  const double angle = GetValueAt(c, "qx7_RotationAngle") * std::numbers::pi / 180 +
                       2 * std::numbers::pi * GetValueAt(c, "qx7_FullRotations");
  return {angle,
          GetValueAt(c, "qx7_OutputPositionX"),
          GetValueAt(c, "qx7_OutputPositionY"),
          GetValueAt(c, "qx7_OutputSizeX"),
          GetValueAt(c, "qx7_OutputSizeY"),
          clamp_to_int(Quality() * 15)};
}

kresult viff_effrms::ComposeOntoSource(pixelimage* source, ticks t, pixelimage*, heapbuffer*) {
  pixelimage view;
  intrect r;
  if (!source || !CropView(t, &frame, &view, &r)) return K_FAIL;
  view.SetCentre(0, 0, 0);
  const placement p = PlacementAt(t);
  draw_onto_cleared(source, &view, p.angle, p.x, p.y, p.sx, p.sy, p.samples, DT_COPY);
  return K_OK;
}

// ---- rotation along the motion ---------------------------------------------------------------------

kresult viff_rotfwd::DeclareTimeVariables() {
  (void)QX7VideoEffect::DeclareTimeVariables();
  (void)GetOrCreateTimedProperty("qx7_RotationAngle");
  return K_OK;
}

kresult viff_rotfwd::ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer*) {
  if (!source || !scratch) return K_BADARG;
  if (source->CopyTo(scratch) != VX_OK) return K_NOMEM;  // the copy fails only for want of memory
  double angle = -GetValueAt(ToContentTime(t), "qx7_RotationAngle") * std::numbers::pi / 180;
  if (timevanda* parent = GetTimeParent()) {
    // The direction the parent moves in over 40 ms around t; a parent standing still turns nothing.
    const ticks tp = parent->ToContentTime(t);
    const double dx =
        parent->GetValueAt(tp + 20000, "qx7_OutputPositionX") - parent->GetValueAt(tp - 20000, "qx7_OutputPositionX");
    const double dy =
        parent->GetValueAt(tp + 20000, "qx7_OutputPositionY") - parent->GetValueAt(tp - 20000, "qx7_OutputPositionY");
    angle -= vector_angle(dx, dy);
  }
  scratch->SetCentre(0, 0, 0);
  const argb clear = black_alpha(0);
  source->Fill(&clear);
  source->DrawTransformed(scratch, angle, 0, 0, 1, 1, 0, clamp_to_int(Quality() * 15), DT_COPY);
  return K_OK;
}

// ---- the alpha gradient ----------------------------------------------------------------------------

alpha_gradient::alpha_gradient(double x0, double y0, double x1, double y1)
    : p0x(x0), p0y(y0), p1x(x1), p1y(y1), ux(x1 - x0), uy(y1 - y0), vx(x0 - x1), vy(y0 - y1) {
  h = std::sqrt(ux * ux + uy * uy) + 0.001;
  rotate_point(&ux, &uy, std::numbers::pi / 2);
  rotate_point(&vx, &vy, -std::numbers::pi / 2);
}

void alpha_gradient::Distances(double x, double y, double* d0, double* d1) const {
  double fx = 0, fy = 0;
  (void)project_point_on_segment(x, y, p0x, p0y, p0x + ux, p0y + uy, &fx, &fy);
  *d0 = std::sqrt((x - fx) * (x - fx) + (y - fy) * (y - fy));
  (void)project_point_on_segment(x, y, p1x, p1y, p1x + vx, p1y + vy, &fx, &fy);
  *d1 = std::sqrt((x - fx) * (x - fx) + (y - fy) * (y - fy));
}

uint32_t alpha_gradient::At(double x, double y) const {
  double d0 = 0, d1 = 0;
  Distances(x, y, &d0, &d1);
  if (h > 0.001 && d0 + d1 < h) return static_cast<uint32_t>(clamp_to_int(d0 * 255 / h, 0, 255));
  return d1 >= d0 ? 0 : 255;
}

kresult viff_alphagrad::DeclareTimeVariables() {
  // No crop variables: the whole frame is composed back.
  for (const char* name : {"VEPoint0X", "VEPoint0Y", "VEPoint1X", "VEPoint1Y"}) {
    (void)GetOrCreateTimedProperty(name);
    (void)AddVariableName(name);
  }
  return K_OK;
}

kresult viff_alphagrad::ProcessFrame(pixelimage* work, ticks t, pixelimage*, heapbuffer*) {
  if (!work) return K_BADARG;
  const ticks c = ToContentTime(t);
  const alpha_gradient gradient(GetValueAt(c, "VEPoint0X"), GetValueAt(c, "VEPoint0Y"), GetValueAt(c, "VEPoint1X"),
                                GetValueAt(c, "VEPoint1Y"));
  const int w = work->width;
  renderbands::ForPixelRows(work->height, w, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      argb* row = work->Row(y);
      for (int x = 0; x < w; x++) row[x] = (row[x] & 0x00FFFFFFu) | gradient.At(x, y) << 24;
    }
  });
  return K_OK;
}

kresult viff_alphagrad::HandleTool(ticks t, object* tool) {
  if (!tool) return K_FAIL;
  if (is_tool_panel(tool)) {
    (void)QX7VideoEffect::HandleTool(t, tool);
    line_tool = own_effect_tool(this, tool, "dragtool_line", "line");
    return K_OK;
  }
  if (!line_tool || tool != static_cast<object*>(line_tool)) return QX7VideoEffect::HandleTool(t, tool);
  intpoint a, b;
  if (map_effect_line(this, t, line_tool, &a, &b) != K_OK) return K_FAIL;
  const ticks c = ToContentTime(t);
  (void)SetKeyframe(c, "VEPoint0X", a.x);
  (void)SetKeyframe(c, "VEPoint0Y", a.y);
  (void)SetKeyframe(c, "VEPoint1X", b.x);
  (void)SetKeyframe(c, "VEPoint1Y", b.y);
  return K_OK;
}

kresult register_viff_bmf_misc_classes() {
  if (!register_effect_group("viff_bmf_misc", "viff_bmfilter", nullptr)) return K_FAIL;
  (void)register_effect_leaf("viff_l2r", "viff_bmf_misc", make<viff_l2r>);
  (void)register_effect_leaf("viff_t2b", "viff_bmf_misc", make<viff_t2b>);
  if (a_class* c = register_effect_leaf("viff_effrms", "viff_bmf_misc", make<viff_effrms>))
    (void)c->SetText("angle", "draw line to indicate rotation angle");
  if (a_class* c = register_effect_leaf("viff_rotfwd", "viff_bmf_misc", make<viff_rotfwd>))
    (void)c->SetText("angle", "draw line to indicate forward direction");
  if (a_class* c = register_effect_leaf("viff_alphagrad", "viff_bmf_misc", make<viff_alphagrad>))
    (void)c->SetText("line", "draw line along which opacity increases.");
  return K_OK;
}
