// Mirror, flip, rotate-move-scale, rotation along the motion and the alpha gradient.
#include "plugin/mmeditor/effects/bmfilter/i_viff_bmf_misc.h"

#include <cmath>
#include <new>
#include <numbers>

#include "kernel/a_class.h"
#include "plugin/mmeditor/effects/effect_compose.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/shared_rows.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/geometry.h"
#include "sos/vekpix/renderbands.h"

namespace {

using fx::shared;
using Placement = fx::placement_params;
using Motion = fx::rotfwd::params;
using Line = fx::line_params;

// The unlisted rows feed effrms::compose. Degrees and turns stay separate fields here, and
// rotation_angle joins them into one angle at draw time.
constexpr fx::param<Placement> kPlacement[] = {
    fx::unlisted(shared<Placement>("qx7_OutputPositionX", &Placement::x)),
    fx::unlisted(shared<Placement>("qx7_OutputPositionY", &Placement::y)),
    fx::unlisted(shared<Placement>("qx7_OutputSizeX", &Placement::size_x)),
    fx::unlisted(shared<Placement>("qx7_OutputSizeY", &Placement::size_y)),
    fx::unlisted(shared<Placement>("qx7_RotationAngle", &Placement::degrees)),
    fx::unlisted(shared<Placement>("qx7_FullRotations", &Placement::turns)),
};

// The position names also occur in kPlacement, but parent_motion fills these fields with the
// parent's movement rather than a place; compose takes only its direction.
constexpr fx::param<Motion> kMotion[] = {
    fx::unlisted(shared<Motion>("qx7_RotationAngle", &Motion::degrees)),
    fx::parent_motion<Motion>("qx7_OutputPositionX", &Motion::motion_x),
    fx::parent_motion<Motion>("qx7_OutputPositionY", &Motion::motion_y),
};

// Listed, unlike the two tables above. alphagrad::Table and line_table both hand out this array,
// so a changed row reaches the users of both.
constexpr fx::param<Line> kLine[] = {
    shared<Line>("VEPoint0X", &Line::x0),
    shared<Line>("VEPoint0Y", &Line::y0),
    shared<Line>("VEPoint1X", &Line::x1),
    shared<Line>("VEPoint1Y", &Line::y1),
};

}  // namespace

// src must not share pixels with target: the fill comes before the draw and would wipe what is to
// be read.
void draw_onto_cleared(pixelimage* target, const pixelimage* src, double angle, double x, double y, double sx,
                       double sy, int samples, int flags) {
  realpoint saved;
  target->GetCentre(&saved);
  target->SetCentre(0, 0, 0);
  const argb clear = black_alpha(0);
  target->Fill(&clear);
  target->DrawTransformed(src, angle, x, y, sx, sy, 0, samples, flags);
  target->SetCentre(saved.x, saved.y, saved.z);
}

namespace fx {

table<placement_params> placement_table() { return kPlacement; }
table<line_params> line_table() { return kLine; }

// ---- rotate, move and scale ------------------------------------------------------------------------

kresult effrms::compose(const params& p, pixelimage& source, pixelimage& work, scratch& s) const {
  // The crop is read from work while source is cleared and drawn over, so the two must hold
  // separate pixels.
  pixelimage view;
  if (!crop_view(&work, s.crop, &view)) return K_FAIL;
  // Puts the reference point at the middle of the crop, so the rectangle turns and scales about
  // its own middle and not the frame's.
  view.SetCentre(0, 0, 0);
  const double angle = rotation_angle(p.degrees, p.turns);
  draw_onto_cleared(&source, &view, angle, p.x, p.y, p.size_x, p.size_y, clamp_to_int(s.quality * 15), DT_COPY);
  return K_OK;
}

// ---- rotation along the motion ---------------------------------------------------------------------

table<rotfwd::params> rotfwd::Table() const { return kMotion; }

// The frame is both input and output, so it needs s.image to hold a copy; without one nothing is
// drawn and K_BADARG is returned.
kresult rotfwd::compose(const params& p, pixelimage& source, pixelimage&, scratch& s) const {
  pixelimage* scratch = s.image;
  if (!scratch) return K_BADARG;
  if (source.CopyTo(scratch) != VX_OK) return K_NOMEM;  // the copy fails only for want of memory
  // A parent standing still (or none) turns nothing.
  const double angle = -p.degrees * std::numbers::pi / 180 - vector_angle(p.motion_x, p.motion_y);
  // Only the copy's reference point is moved; that of source stays as the caller set it.
  scratch->SetCentre(0, 0, 0);
  const argb clear = black_alpha(0);
  // Must follow the copy. Clearing leaves transparent the corners that the turned frame no longer
  // covers.
  source.Fill(&clear);
  source.DrawTransformed(scratch, angle, 0, 0, 1, 1, 0, clamp_to_int(s.quality * 15), DT_COPY);
  return K_OK;
}

// ---- the alpha gradient ----------------------------------------------------------------------------

table<line_params> alphagrad::Table() const { return kLine; }

// The parent's alpha is replaced, not multiplied. An alpha of 0x80 turns 0xFF102030 into
// 0x80102030.
kresult alphagrad::process(const params& p, pixelimage& frame, scratch&) const {
  const alpha_gradient gradient(p.x0, p.y0, p.x1, p.y1);
  const int w = frame.width;
  // Bands can share the one gradient because At is const and each band writes only its own rows,
  // y1 excluded.
  renderbands::ForPixelRows(frame.height, w, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      argb* row = frame.Row(y);
      for (int x = 0; x < w; x++) row[x] = (row[x] & 0x00FFFFFFu) | gradient.At(x, y) << 24;
    }
  });
  return K_OK;
}

}  // namespace fx

// ---- the gradient's rule ---------------------------------------------------------------------------

alpha_gradient::alpha_gradient(double x0, double y0, double x1, double y1)
    : p0x(x0), p0y(y0), p1x(x1), p1y(y1), ux(x1 - x0), uy(y1 - y0), vx(x0 - x1), vy(y0 - y1) {
  // The added 0.001 keeps the divisor in At above zero and gives its strict comparison room for
  // rounding.
  h = std::sqrt(ux * ux + uy * uy) + 0.001;
  // The second vector starts reversed and turns the other way, so both end up parallel: for P0 P1
  // = (10, 0) each is 10 long and vertical, pointing the same way.
  rotate_point(&ux, &uy, std::numbers::pi / 2);
  rotate_point(&vx, &vy, -std::numbers::pi / 2);
}

void alpha_gradient::Distances(double x, double y, double* d0, double* d1) const {
  double fx = 0, fy = 0;
  project_point_on_segment(x, y, p0x, p0y, p0x + ux, p0y + uy, &fx, &fy);
  *d0 = std::sqrt((x - fx) * (x - fx) + (y - fy) * (y - fy));
  project_point_on_segment(x, y, p1x, p1y, p1x + vx, p1y + vy, &fx, &fy);
  *d1 = std::sqrt((x - fx) * (x - fx) + (y - fy) * (y - fy));
}

// Between the two lines d0 + d1 equals the plain length, just under h; outside them the sum is
// larger and the nearer line decides. With P0 = (0, 0) and P1 = (100, 0), x = 50 gives 50 * 255 /
// 100.001, so 127; x = -10 gives 0 and x = 120 gives 255.
uint32_t alpha_gradient::At(double x, double y) const {
  double d0 = 0, d1 = 0;
  Distances(x, y, &d0, &d1);
  // When P0 and P1 coincide h is exactly 0.001, the ramp is skipped, and the equal distances give
  // alpha 0 everywhere.
  if (h > 0.001 && d0 + d1 < h) return static_cast<uint32_t>(clamp_to_int(d0 * 255 / h, 0, 255));
  return d1 >= d0 ? 0 : 255;
}

// The group comes first because every leaf names it as parent. Only its failure is reported; a
// leaf that returns null merely goes without its tool text.
kresult register_viff_bmf_misc_classes() {
  if (!register_effect_group("viff_bmf_misc", "viff_bmfilter", nullptr)) return K_FAIL;
  register_effect_leaf("viff_l2r", "viff_bmf_misc", effect_factory<viff_l2r>);
  register_effect_leaf("viff_t2b", "viff_bmf_misc", effect_factory<viff_t2b>);
  if (a_class* c = register_effect_leaf("viff_effrms", "viff_bmf_misc", effect_factory<viff_effrms>))
    c->SetText("angle", "draw line to indicate rotation angle");
  if (a_class* c = register_effect_leaf("viff_rotfwd", "viff_bmf_misc", effect_factory<viff_rotfwd>))
    c->SetText("angle", "draw line to indicate forward direction");
  if (a_class* c = register_effect_leaf("viff_alphagrad", "viff_bmf_misc", effect_factory<viff_alphagrad>))
    c->SetText("line", "draw line along which opacity increases.");
  return K_OK;
}
