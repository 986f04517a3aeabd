// The line repeat.
#include "plugin/mmeditor/effects/patterns/i_viff_replin.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/a_class.h"
#include "kernel/i_floatmmd.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/patterns/mmvpatt_module.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/geometry.h"

namespace {

using P = fx::replin::params;

// The effect's own variable classes, under replin_vars.
constexpr fx::param<P> kVariables[] = {
    fx::unlisted(fx::number<P>("replin_distance", 0, 32000, 288, &P::distance)),
    fx::unlisted(fx::number<P>("replin_angle", -360, 360, 45, &P::angle)),
    fx::unlisted(fx::number<P>("replin_startsize", 0.1, 10, 1, &P::start_size)),
    fx::unlisted(fx::number<P>("replin_iterate_dist", 0.1, 10, 1, &P::grow_distance)),
    fx::unlisted(fx::number<P>("replin_iterate_size", 0.1, 10, 1, &P::grow_size)),
    fx::unlisted(fx::number<P>("replin_iterate_angle", -360, 360, 0, &P::turn)),
    fx::unlisted(fx::number<P>("replin_count", 0, kReplinMaxCount, 5, &P::count)),
};

// Whether every pixel of img from the pixel numbered *from (rows from the top) on is opaque; *from
// becomes the first that is not. Drawing behind never lowers alpha, so the pixels before it stay opaque
// and the next look starts there.
bool opaque_from(const pixelimage& img, int64_t* from) {
  const int64_t w = img.width, total = w * img.height;
  for (int64_t i = *from; i < total;) {
    const argb* row = img.Row(static_cast<int>(i / w));
    for (int64_t x = i % w; x < w; x++, i++)
      if ((row[x] >> 24) != 255) {
        *from = i;
        return false;
      }
  }
  *from = total;
  return true;
}

bool any_alpha(const pixelimage& img) {
  for (int y = 0; y < img.height; y++) {
    const argb* row = img.Row(y);
    for (int x = 0; x < img.width; x++)
      if (row[x] >> 24) return true;
  }
  return false;
}

// v reduced into 0 .. size (a wallpaper shifted by whole frames is the same wallpaper).
double reduce(double v, double size) {
  const double r = std::fmod(v, size);
  return r < 0 ? r + size : r;
}

}  // namespace

namespace fx {

table<replin::params> replin::Table() const { return kVariables; }

kresult replin::process(const params& p, pixelimage& frame, scratch& s) const {
  pixelimage* work = &frame;
  pixelimage* scratch = s.image;
  if (!scratch || work->CopyTo(scratch) != VX_OK) return K_FAIL;
  const argb clear = black_alpha(0);
  work->Fill(&clear);
  constexpr double kDegree = std::numbers::pi / 180;
  double distance = p.distance, size = p.start_size;
  const double angle = p.angle * kDegree, grow_distance = p.grow_distance;
  const double grow_size = p.grow_size, turn = p.turn * kDegree;
  const int32_t count = std::min(clamp_to_int(p.count), kReplinMaxCount);
  if (count < 1 || !(distance >= 1)) return K_OK;
  // A copy without any opaque part adds nothing behind a transparent frame.
  if (!any_alpha(*scratch)) return K_OK;
  scratch->SetCentre(0, 0, 0);
  const double w = work->width, h = work->height;
  double X = 0, Y = 0, rotation = 0;
  int64_t opaque_up_to = 0;
  for (int32_t k = 0; k < count; k++) {
    // A step that leaves the numbers, or a copy below one pixel or past any frame, ends the path.
    if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(rotation) || !std::isfinite(size) ||
        !std::isfinite(distance) || size * std::max(w, h) < 1 || size > kReplinMaxSize)
      break;
    double y0 = Y, x0 = X;
    while (y0 > -h) y0 -= h;
    while (x0 > -w) x0 -= w;
    for (double y = y0; y < 2 * h; y += h)
      for (double x = x0; x < 2 * w; x += w)
        work->DrawTransformed(scratch, rotation, x, y, size, size, 0, 1, DT_FILL_UNDER);
    // Behind an opaque frame nothing more shows.
    if (opaque_from(*work, &opaque_up_to)) break;
    double qx = distance, qy = 0;
    rotate_point(&qx, &qy, (k + 1) * angle);
    X = reduce(X + qx, w);
    Y = reduce(Y + qy, h);
    rotation += turn;
    size *= grow_size;
    distance *= grow_distance;
  }
  scratch->SetCentre(0, 0, 0);
  return K_OK;
}

}  // namespace fx

kresult register_viff_replin_class() {
  register_ranged_float_class("replin_vars", 0, 0, 0, nullptr);
  for (const fx::row& r : kVariables) register_ranged_float_class(r.name, r.minimum, r.maximum, r.dflt, "replin_vars");
  a_class* c = register_effect_leaf("viff_replin", "maketilable", effect_factory<viff_replin>);
  if (!c) return K_FAIL;
  c->SetText("repe", "draw line to indicate repeat distance/angle");
  return K_OK;
}
