// The point repeaters.
#include "plugin/mmeditor/effects/patterns/i_viff_reppfronts.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/patterns/mmvpatt_module.h"
#include "plugin/mmeditor/effects/shared_rows.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

namespace {

using P = fx::reppfronts::params;

constexpr fx::param<P> kPoints[] = {fx::points(&P::points), fx::parent_number<P>("qx7_SourceCenterX", &P::centre_x),
                                    fx::parent_number<P>("qx7_SourceCenterY", &P::centre_y)};

}  // namespace

double depth_scale(double z, double d, double w) { return 1 - z / (d * w / 2); }

namespace fx {

table<reppfronts::params> reppfronts::Table() const { return kPoints; }

void repeat_centre(const reppfronts::params& p, double w, double h, double* x, double* y) {
  if (x) *x = w / 2.0 + p.centre_x;
  if (y) *y = h / 2.0 + p.centre_y;
}

kresult reppfronts::process(const params& p, pixelimage& frame, scratch& s) const {
  pixelimage* work = &frame;
  pixelimage* scratch = s.image;
  if (!scratch || work->CopyTo(scratch) != VX_OK) return K_FAIL;
  const int32_t count = static_cast<int32_t>(p.points.size());
  if (count < 1) return K_OK;
  const int samples = std::max(1, clamp_to_int(s.quality * 15));
  // The copy's reference point at the parent's source centre, the work image's at its middle.
  scratch->SetCentre(p.centre_x, p.centre_y, 0);
  work->SetCentre(0, 0, 0);
  const double w = work->width, h = work->height, d = s.view_distance;
  for (int32_t i = 0; i < count; i++) {
    const realpoint& pt = p.points[static_cast<size_t>(i)].real;
    // A copy at the eye (a depth click gives scale 0) or beyond it is not drawn.
    const double scale = depth_scale(pt.z, d, w);
    if (!(scale > 1e-6) || !std::isfinite(scale)) continue;
    work->DrawTransformed(scratch, 0, pt.x - w / 2, pt.y - h / 2, scale, scale, 0, samples, behind ? DT_FILL_UNDER : 0);
  }
  scratch->SetCentre(0, 0, 0);  // the spare goes back as it came
  return K_OK;
}

}  // namespace fx

kresult register_viff_reppoint_classes() {
  const bool fronts = register_effect_leaf("viff_reppfronts", "compatt", effect_factory<viff_reppfronts>);
  const bool points = register_effect_leaf(
      "viff_reppoints", "compatt", [] { return static_cast<object*>(new (std::nothrow) viff_reppfronts(fx::reppfronts{true})); });
  return fronts && points ? K_OK : K_FAIL;
}
