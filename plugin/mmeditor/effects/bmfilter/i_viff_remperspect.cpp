// Perspective removal: the corner variables and tools, and the bilinear corner mapping.
#include "plugin/mmeditor/effects/bmfilter/i_viff_remperspect.h"

#include "kernel/a_class.h"
#include "plugin/mmeditor/effects/effect_rows.h"
#include "plugin/mmeditor/effects/shared_rows.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "plugin/mmeditor/effects/warp_map.h"

namespace {

using fx::shared;
using P = fx::remperspect::params;

// The fields run x before y, corner by corner. Each entry ties one variable name to one field of
// params, and process reads nothing but these eight fields.
constexpr fx::param<P> kCorners[] = {
    fx::unlisted(shared<P>("remperspect_lt_x", &P::lt_x)), fx::unlisted(shared<P>("remperspect_lt_y", &P::lt_y)),
    fx::unlisted(shared<P>("remperspect_rt_x", &P::rt_x)), fx::unlisted(shared<P>("remperspect_rt_y", &P::rt_y)),
    fx::unlisted(shared<P>("remperspect_lb_x", &P::lb_x)), fx::unlisted(shared<P>("remperspect_lb_y", &P::lb_y)),
    fx::unlisted(shared<P>("remperspect_rb_x", &P::rb_x)), fx::unlisted(shared<P>("remperspect_rb_y", &P::rb_y)),
};

// The source point of (x, y): v = y / H down the left and right edges, u = x / W across.
struct corners_map {
  // The source points that land on the output's (0, 0), (W, 0), (0, H) and (W, H).
  warp::point lt, rt, lb, rb;
  double width, height;
  // The two edge points are worked out once per row. The returned function holds them and the
  // width by value, so it does not depend on this object or on the call's locals. With lt (10,
  // 20), rt (90, 20), lb (0, 100), rb (100, 100), W = 200 and H = 100, y = 50 gives l (5, 60) and
  // r (95, 60); x = 100 then gives (50, 60).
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

namespace fx {

const corner_tool kCornerTools[4] = {
    {"lt_set", &P::lt_x, &P::lt_y, "use mouse to set the top left corner"},
    {"rt_set", &P::rt_x, &P::rt_y, "use mouse to set the top right corner"},
    {"lb_set", &P::lb_x, &P::lb_y, "use mouse to set the bottom left corner"},
    {"rb_set", &P::rb_x, &P::rb_y, "use mouse to set the bottom right corner"},
};

table<remperspect::params> remperspect::Table() const { return kCorners; }

kresult remperspect::process(const params& p, pixelimage& frame, scratch& s) const {
  pixelimage* work = &frame;
  pixelimage* scratch = s.image;
  // The warp reads the copy while it writes the frame; reading the frame itself would pick up
  // pixels already replaced.
  if (!scratch || work->CopyTo(scratch) != VX_OK) return K_FAIL;
  const int w = work->width, h = work->height;
  // The corners are matched to corners_map by position: exchanging the second and the third would
  // transpose the picture.
  warp::run<warp::edge::clamp>(*scratch, work, 0, h, warp::substeps_of(s.quality), warp::all_columns{w},
                               corners_map{{p.lt_x, p.lt_y}, {p.rt_x, p.rt_y}, {p.lb_x, p.lb_y}, {p.rb_x, p.rb_y},
                                           double(w), double(h)});
  return K_OK;
}

kresult remperspect::compose(const params&, pixelimage& source, pixelimage& work, scratch& s) const {
  pixelimage* scratch = s.image;
  // An exchange in three steps: the source is saved here because the next copy overwrites it. A
  // failure at this point leaves source and work as they were.
  if (!scratch || source.CopyTo(scratch) != VX_OK) return K_FAIL;
  // The sizes are equal: each resampling is a copy.
  effect_rows::copy_image(work, &source);
  // The saved frame goes into the work image, which completes the exchange.
  effect_rows::copy_image(*scratch, &work);
  return K_OK;
}

}  // namespace fx

kresult register_viff_remperspect_class() {
  a_class* c = register_effect_leaf("viff_remperspect", "viff_distort", effect_factory<viff_remperspect>);
  // The tool texts hang on the class record, so there must be one before the loop.
  if (!c) return K_FAIL;
  for (const fx::corner_tool& k : fx::kCornerTools) c->SetText(k.name, k.text);
  return K_OK;
}
