// The geometric distortions: their variables, tools, markers and mappings.
#include "plugin/mmeditor/effects/bmfilter/i_viff_distort.h"

#include <cmath>
#include <iterator>
#include <new>
#include <numbers>

#include "kernel/a_class.h"
#include "kernel/i_floatmmd.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/shared_rows.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "plugin/mmeditor/effects/warp_map.h"
#include "sos/vekpix/geometry.h"

namespace {

using fx::distort_tool;
using fx::shared;
using P = fx::distort::params;

struct distortion_row {
  const char* name;
  distortion kind;
  distort_tool first;
  distort_tool second;  // no name: none
  fx::table<P> variables;
};

constexpr distort_tool kCircleTool{"circ", "dragtool_circle", "draw a line indicating center and radius"};
constexpr distort_tool kWidenTool{"line", "dragtool_line", "draw a line to be widened."};
constexpr distort_tool kReachTool{"dist", "dragtool_line", "draw a line to indicate reach of distortion."};
constexpr distort_tool kMoveTool{"line", "dragtool_line", "draw a line from source point to destination"};
constexpr distort_tool kNoTool{nullptr, nullptr, nullptr};

// circ2's own variable classes.
constexpr fx::param<P> kBumps = fx::number<P>("circ2_bumps", 1, 360, 1, &P::bumps);
constexpr fx::param<P> kAngle = fx::number<P>("circ2_angle", -360, 360, 0, &P::angle);

constexpr fx::param<P> kCirc1[] = {shared<P>("VECircCentreX", &P::cx), shared<P>("VECircCentreY", &P::cy),
                                   shared<P>("VECircRadius", &P::radius), shared<P>("VEEnlargeFactor", &P::enlarge)};
constexpr fx::param<P> kCirc2[] = {shared<P>("VECircCentreX", &P::cx),    shared<P>("VECircCentreY", &P::cy),
                                   shared<P>("VECircRadius", &P::radius), shared<P>("VETangentRange", &P::tangent),
                                   kBumps,                                kAngle};
constexpr fx::param<P> kMouth[] = {shared<P>("VECircCentreX", &P::cx), shared<P>("VECircCentreY", &P::cy),
                                   shared<P>("VECircRadius", &P::radius), shared<P>("VETangentRange", &P::tangent)};
constexpr fx::param<P> kLineMouth[] = {shared<P>("VEPoint0X", &P::x0),       shared<P>("VEPoint0Y", &P::y0),
                                       shared<P>("VEPoint1X", &P::x1),       shared<P>("VEPoint1Y", &P::y1),
                                       shared<P>("VECircRadius", &P::radius), shared<P>("VETangentRange", &P::tangent)};
constexpr fx::param<P> kMove[] = {shared<P>("VEPoint0X", &P::x0), shared<P>("VEPoint0Y", &P::y0),
                                  shared<P>("VEPoint1X", &P::x1), shared<P>("VEPoint1Y", &P::y1),
                                  shared<P>("VEEnlargeFactor", &P::enlarge)};

// In the order of registration, which is the order of the kinds.
constexpr distortion_row kRows[] = {
    {"viff_dist_circ1", distortion::circ1, kCircleTool, kNoTool, kCirc1},
    {"viff_dist_circ2", distortion::circ2, kCircleTool, kNoTool, kCirc2},
    {"viff_dist_mouth1", distortion::mouth1, kCircleTool, kNoTool, kMouth},
    {"viff_dist_mouth2", distortion::mouth2, kCircleTool, kNoTool, kMouth},
    {"viff_dist_mouth3", distortion::mouth3, kWidenTool, kReachTool, kLineMouth},
    {"viff_dist_mouth4", distortion::mouth4, kWidenTool, kReachTool, kLineMouth},
    {"viff_dist_place1", distortion::place1, kMoveTool, kNoTool, kMove},
    {"viff_dist_quad1", distortion::quad1, kMoveTool, kNoTool, kMove},
};

constexpr bool rows_in_kind_order() {
  for (size_t i = 0; i < std::size(kRows); i++)
    if (static_cast<size_t>(kRows[i].kind) != i) return false;
  return true;
}
static_assert(std::size(kRows) == 8 && rows_in_kind_order(), "one row a kind, in the kinds' order");

const distortion_row& row_of(distortion kind) { return kRows[static_cast<size_t>(kind)]; }

double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// ---- the mappings: the source point of a sample point -----------------------------------------------

// The magnifying glass: inside the disc of radius R around c the sample reads c + (p − c) / F.
struct magnifier {
  double cx, cy, R, F;
  auto Row(double y) const {
    return [this, y](double x, int) -> warp::point {
      const double dx = x - cx, dy = y - cy;
      if (length(dx, dy) < R) return {cx + dx / F, cy + dy / F};
      return {x, y};
    };
  }
};

// The bulge (or pinch) around c: magnified q(phi) times at the centre, falling to 1 at the rim.
template <bool Pinch>
struct bulge {
  double cx, cy, R, T;
  auto Row(double y) const {
    return [this, y](double x, int) -> warp::point {
      const double dx = x - cx, dy = y - cy, dist = length(dx, dy);
      if (!(dist < R)) return {x, y};
      const double q = tangent_ratio(T - dist * T / R);
      if constexpr (Pinch) return {cx + dx * q, cy + dy * q};
      return {cx + dx / q, cy + dy / q};
    };
  }
};

// The bulge in k lobes: w = (cos(k (theta + A) + pi) + 1) / 2 is 0 in the k directions
// −A + m × 2 pi / k and 1 halfway between. The cosine comes from the direction's unit vector raised to
// the k-th power (as a complex number) and turned by the phase k A + pi: no angle is taken per sample.
struct lobes {
  double cx, cy, R, T;
  int32_t k;
  double cos_phase, sin_phase;
  auto Row(double y) const {
    return [this, y](double x, int) -> warp::point {
      const double dx = x - cx, dy = y - cy, dist = length(dx, dy);
      if (!(dist < R)) return {x, y};
      // A sample on the centre has no direction: it takes the direction 0.
      const double c = dist > 0 ? dx / dist : 1, s = dist > 0 ? dy / dist : 0;
      const double w = (lobe_cosine(c, s, k, cos_phase, sin_phase) + 1) / 2;
      const double d = dist + R * w;
      if (!(d < R)) return {x, y};
      const double q = tangent_ratio(T - d * T / R);
      return {cx + dx / q, cy + dy / q};
    };
  }
};

// The bulge (or pinch) along the segment P0 P1, anchored at the nearest point of the segment.
template <bool Pinch>
struct line_bulge {
  double x0, y0, x1, y1, reach, T;
  auto Row(double y) const {
    return [this, y](double x, int) -> warp::point {
      double fx = x0, fy = y0, s = 0;
      if (project_point_on_segment(x, y, x0, y0, x1, y1, &fx, &fy)) {
        s = length(x - fx, y - fy);
      } else {
        fx = x0;
        fy = y0;
        s = length(x - x0, y - y0);
        if (s > reach) {
          fx = x1;
          fy = y1;
          s = length(x - x1, y - y1);
        }
      }
      if (!(s < reach)) return {x, y};
      const double q = tangent_ratio(T - s * T / reach);
      if constexpr (Pinch) return {fx + (x - fx) * q, fy + (y - fy) * q};
      return {fx + (x - fx) / q, fy + (y - fy) / q};
    };
  }
};

// P0 moved to P1 inside the ellipse with foci P0, P1 and distance sum L × E.
struct mover {
  double x0, y0, x1, y1, L, E, N;
  auto Row(double y) const {
    return [this, y](double x, int) -> warp::point {
      const double d = length(x - x0, y - y0) + length(x - x1, y - y1);
      if (!(d < L * E)) return {x, y};
      const double f = (N - (d - L)) / N;
      return {x + f * (x0 - x1), y + f * (y0 - y1)};
    };
  }
};

// The share 0..1 of the way from the fixed point p1 to the frame's edge (0 at p1, 1 at 0 and at size).
double edge_share(double v, double p1, double size) {
  if (v < p1) return (p1 - v) / p1;
  if (v > p1) return (v - p1) / (size - p1);
  return 0;
}

// P0 moved to P1 with the frame's edges fixed, each axis on its own; the horizontal shift of each
// sample column comes from a table made once a frame.
struct edge_pinned {
  const double* shift_x;
  double y1, height, dy, e;
  auto Row(double y) const {
    const double sy = y + dy * (1 - std::pow(edge_share(y, y1, height), e));
    return [shift = shift_x, sy](double x, int k) -> warp::point { return {x + shift[k], sy}; };
  }
};

// Columns [x0, x1) of every row.
struct box_columns {
  int x0, x1;
  void operator()(int, int* a, int* b) const {
    *a = x0;
    *b = x1;
  }
};

// The line kinds' disc narrowed, row by row, to the columns within reach + 2 of the segment: beyond
// the reach every sample reads its own pixel, so those pixels keep their value whether walked or not.
struct capsule_columns {
  warp::disc_columns disc;
  double x0, y0, x1, y1, rho;
  bool narrow;  // coordinates small enough for the margin to hold
  void operator()(int i, int* a, int* b) const {
    disc(i, a, b);
    if (*a >= *b || !narrow) return;
    const double y = i + 0.5;  // every sample of the row lies within 0.5 of it
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    auto take = [&](double l, double h) {
      if (l <= h) {
        lo = std::min(lo, l);
        hi = std::max(hi, h);
      }
    };
    for (const warp::point end : {warp::point{x0, y0}, warp::point{x1, y1}}) {
      const double dy = y - end.y, m = rho * rho - dy * dy;
      if (m >= 0) take(end.x - std::sqrt(m), end.x + std::sqrt(m));
    }
    // The strip along the segment: 0 <= u · (p − P0) <= L and |n · (p − P0)| <= rho, linear in x.
    const double L = length(x1 - x0, y1 - y0);
    if (L > 0) {
      const double ux = (x1 - x0) / L, uy = (y1 - y0) / L;
      double l = -HUGE_VAL, h = HUGE_VAL;
      auto within = [&](double slope, double offset, double from, double to) {
        if (slope == 0) {
          if (!(offset >= from && offset <= to)) l = HUGE_VAL;
          return;
        }
        double p = (from - offset) / slope, q = (to - offset) / slope;
        if (p > q) std::swap(p, q);
        l = std::max(l, p);
        h = std::min(h, q);
      };
      within(ux, uy * (y - y0) - ux * x0, 0, L);
      within(-uy, ux * (y - y0) + uy * x0, -rho, rho);
      take(l, h);
    }
    if (!(lo <= hi)) {
      *a = *b;
      return;
    }
    *a = std::max(*a, clamp_to_int(std::floor(lo) - 1));
    *b = std::min(*b, clamp_to_int(std::ceil(hi) + 2));
  }
};

}  // namespace

double tangent_ratio(double phi) { return std::fabs(phi) < 1e-12 ? 1.0 : std::tan(phi) / phi; }

double lobe_cosine(double c, double s, int32_t k, double cos_phase, double sin_phase) {
  // (c + i s)^|k| by squaring; a negative k turns the other way.
  double rc = 1, rs = 0, bc = c, bs = s;
  for (uint32_t e = k < 0 ? 0u - static_cast<uint32_t>(k) : static_cast<uint32_t>(k); e != 0; e >>= 1) {
    if (e & 1) {
      const double t = rc * bc - rs * bs;
      rs = rc * bs + rs * bc;
      rc = t;
    }
    const double t = bc * bc - bs * bs;
    bs = 2 * bc * bs;
    bc = t;
  }
  if (k < 0) rs = -rs;
  return rc * cos_phase - rs * sin_phase;
}

// ---- the frame -------------------------------------------------------------------------------------

namespace fx {

table<distort::params> distort::Table() const { return row_of(kind).variables; }

const distort_tool& first_distort_tool(distortion kind) { return row_of(kind).first; }
const distort_tool& second_distort_tool(distortion kind) { return row_of(kind).second; }

kresult distort::process(const params& p, pixelimage& frame, scratch& s) const {
  pixelimage* work = &frame;
  pixelimage* scratch = s.image;
  if (!scratch || work->CopyTo(scratch) != VX_OK) return K_FAIL;  // reads come from the copy
  const warp::grid g = warp::substeps_of(s.quality);
  const int w = work->width, h = work->height;
  std::vector<double>& columns = s.columns;
  constexpr auto clamp = warp::edge::clamp;
  constexpr double kDegree = std::numbers::pi / 180;

  // The circular kinds and the line kinds recompute the pixels within r + 2 of a centre.
  auto around = [&](double cx, double cy, int32_t r, const auto& map) {
    const int64_t reach = int64_t{r} + 2;
    const warp::disc_columns disc{clamp_to_int(cx), clamp_to_int(cy), reach * reach, w};
    warp::run<clamp>(*scratch, work, disc.FirstRow(), disc.EndRow(), g, disc, map);
  };
  switch (kind) {
    case distortion::circ1:
    case distortion::circ2:
    case distortion::mouth1:
    case distortion::mouth2: {
      const double cx = p.cx, cy = p.cy, R = p.radius;
      const int32_t r = clamp_to_int(R);
      if (r < 1) return K_OK;
      if (kind == distortion::circ1) {
        // A factor below 1 (or none, or not finite) would divide by nothing sensible: no lens.
        const double F = p.enlarge;
        if (!(F > 1) || !std::isfinite(F)) return K_OK;
        around(cx, cy, r, magnifier{cx, cy, R, F});
        return K_OK;
      }
      const double T = p.tangent * kDegree;
      if (kind == distortion::mouth1) around(cx, cy, r, bulge<false>{cx, cy, R, T});
      if (kind == distortion::mouth2) around(cx, cy, r, bulge<true>{cx, cy, R, T});
      if (kind == distortion::circ2) {
        const int32_t k = clamp_to_int(p.bumps);
        const double phase = k * (p.angle * kDegree) + std::numbers::pi;
        around(cx, cy, r, lobes{cx, cy, R, T, k, std::cos(phase), std::sin(phase)});
      }
      return K_OK;
    }
    case distortion::mouth3:
    case distortion::mouth4: {
      const double x0 = p.x0, y0 = p.y0, x1 = p.x1, y1 = p.y1;
      const double L = length(x1 - x0, y1 - y0), R = p.radius;
      const double reach = R < L ? R : L;  // NaN stays NaN: nothing
      const int32_t r = clamp_to_int(reach + L / 2);
      if (r <= 0) return K_OK;
      const double T = p.tangent * kDegree;
      const int64_t disc_reach = int64_t{r} + 2;
      const warp::disc_columns disc{clamp_to_int((x0 + x1) / 2), clamp_to_int((y0 + y1) / 2), disc_reach * disc_reach, w};
      const double limit = 1e7;
      const bool narrow = std::fabs(x0) < limit && std::fabs(y0) < limit && std::fabs(x1) < limit &&
                          std::fabs(y1) < limit && reach < limit;
      const capsule_columns columns{disc, x0, y0, x1, y1, reach + 2, narrow};
      if (kind == distortion::mouth3)
        warp::run<clamp>(*scratch, work, disc.FirstRow(), disc.EndRow(), g, columns,
                         line_bulge<false>{x0, y0, x1, y1, reach, T});
      else
        warp::run<clamp>(*scratch, work, disc.FirstRow(), disc.EndRow(), g, columns,
                         line_bulge<true>{x0, y0, x1, y1, reach, T});
      return K_OK;
    }
    case distortion::place1: {
      const double x0 = p.x0, y0 = p.y0, x1 = p.x1, y1 = p.y1;
      const double F = p.enlarge, E = F * F, L = length(x1 - x0, y1 - y0);
      if (!(E > 1) || !std::isfinite(E) || !(L > 0) || !std::isfinite(L)) return K_OK;
      const mover map{x0, y0, x1, y1, L, E, L * (E - 1)};
      // Every sample with d < L × E lies within L × E / 2 of the midpoint (the triangle inequality);
      // pixels outside read themselves, so only the box around that disc is walked.
      const double rad = L * E / 2 + 2, mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
      const box_columns box{clamp_to_int(std::floor(mx - rad), 0, w), clamp_to_int(std::ceil(mx + rad) + 1, 0, w)};
      warp::run<clamp>(*scratch, work, clamp_to_int(std::floor(my - rad), 0, h),
                       clamp_to_int(std::ceil(my + rad) + 1, 0, h), g, box, map);
      return K_OK;
    }
    case distortion::quad1: {
      const double x0 = warp::clamp_real(p.x0, 0, w), y0 = warp::clamp_real(p.y0, 0, h);
      const double x1 = warp::clamp_real(p.x1, 0, w), y1 = warp::clamp_real(p.y1, 0, h);
      if (x0 == x1 && y0 == y1) return K_OK;
      const double dx = x0 - x1, dy = y0 - y1, e = p.enlarge;
      columns.resize(static_cast<size_t>(w) * g.n);  // grows only: no allocation once the size is met
      for (int j = 0; j < w; j++)
        for (int a = 0; a < g.n; a++) {
          const double x = j + (g.first + a * g.step);
          columns[static_cast<size_t>(j) * g.n + a] = dx * (1 - std::pow(edge_share(x, x1, w), e));
        }
      warp::run<clamp>(*scratch, work, 0, h, g, warp::all_columns{w}, edge_pinned{columns.data(), y1, double(h), dy, e});
      return K_OK;
    }
  }
  return K_OK;
}

}  // namespace fx

// ---- registration ----------------------------------------------------------------------------------

namespace {

template <distortion Kind>
object* make_distortion() {
  return new (std::nothrow) viff_distortion(Kind);
}

constexpr kfactory kFactories[] = {
    make_distortion<distortion::circ1>,  make_distortion<distortion::circ2>,  make_distortion<distortion::mouth1>,
    make_distortion<distortion::mouth2>, make_distortion<distortion::mouth3>, make_distortion<distortion::mouth4>,
    make_distortion<distortion::place1>, make_distortion<distortion::quad1>,
};
static_assert(std::size(kFactories) == std::size(kRows), "a factory a row");

}  // namespace

kresult register_viff_distortion_classes() {
  for (const distortion_row& row : kRows) {
    if (row.kind == distortion::circ2)
      for (const fx::row& r : {kBumps, kAngle}) register_ranged_float_class(r.name, r.minimum, r.maximum, r.dflt, nullptr);
    a_class* c = register_effect_leaf(row.name, "viff_distort", kFactories[static_cast<size_t>(row.kind)]);
    if (!c) continue;
    c->SetText(row.first.name, row.first.text);
    if (row.second.name) c->SetText(row.second.name, row.second.text);
  }
  return K_OK;
}
