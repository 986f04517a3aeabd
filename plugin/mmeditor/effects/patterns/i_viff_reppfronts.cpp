// The point repeaters.
#include "plugin/mmeditor/effects/patterns/i_viff_reppfronts.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "plugin/mmeditor/effects/base/i_qx7effectargument.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/patterns/mmvpatt_module.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

double depth_scale(double z, double d, double w) { return 1 - z / (d * w / 2); }

void viff_reppfronts::GetRepeatCentre(pixelimage*, ticks content_time, double* x, double* y) {
  offset_x = offset_y = 0;
  if (timevanda* parent = GetTimeParent()) {
    offset_x = parent->GetValueAt(content_time, "qx7_SourceCenterX");
    offset_y = parent->GetValueAt(content_time, "qx7_SourceCenterY");
  }
  if (x) *x = GetMemberInt("Width", 0) / 2.0 + offset_x;
  if (y) *y = GetMemberInt("Height", 0) / 2.0 + offset_y;
}

void viff_reppfronts::SetSourceCentres(pixelimage* image, ticks content_time) {
  timevanda* parent = GetTimeParent();
  if (image) {
    if (parent)
      image->SetCentre(parent->GetValueAt(content_time, "qx7_SourceCenterX"),
                       parent->GetValueAt(content_time, "qx7_SourceCenterY"), 0);
    else
      image->SetCentre(0, 0, 0);
  }
  frame.SetCentre(0, 0, 0);
}

kresult viff_reppfronts::ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer*) {
  if (!work || !scratch || work->CopyTo(scratch) != VX_OK) return K_FAIL;
  const ticks c = ToContentTime(t);
  QX7EAPoint** points = nullptr;
  const int32_t count = ListPoints(c, &points, nullptr);
  if (count < 1) return K_OK;
  const int samples = std::max(1, clamp_to_int(Quality() * 15));
  double cx = 0, cy = 0;
  GetRepeatCentre(scratch, c, &cx, &cy);
  SetSourceCentres(scratch, c);
  const double w = work->width, h = work->height, d = get_depth_view_distance(c);
  for (int32_t i = 0; i < count; i++) {
    const realpoint& p = points[i]->RealPoint();
    // A copy at the eye (a depth click gives scale 0) or beyond it is not drawn.
    const double s = depth_scale(p.z, d, w);
    if (!(s > 1e-6) || !std::isfinite(s)) continue;
    work->DrawTransformed(scratch, 0, p.x - w / 2, p.y - h / 2, s, s, 0, samples, behind ? DT_FILL_UNDER : 0);
  }
  scratch->SetCentre(0, 0, 0);  // the spare goes back as it came
  return K_OK;
}

kresult viff_reppfronts::HandleTool(ticks t, object* tool) { return OnPointTool(t, tool, 1); }

void viff_reppfronts::DrawOverlay(pixelimage* preview, ticks t, object* tool) {
  DrawPoints(preview, t, tool);
  if (!CanDrawOverlay(preview, tool)) return;
  double x = 0, y = 0;
  GetRepeatCentre(preview, ToContentTime(t), &x, &y);
  draw_cross_marker(preview, ScaleXToImage(x, preview), ScaleYToImage(y, preview));
}

kresult register_viff_reppoint_classes() {
  const bool fronts = register_effect_leaf("viff_reppfronts", "compatt", effect_factory<viff_reppfronts>);
  const bool points =
      register_effect_leaf("viff_reppoints", "compatt", [] { return static_cast<object*>(new (std::nothrow) viff_reppfronts(true)); });
  return fronts && points ? K_OK : K_FAIL;
}
