// The alpha masks and wipes.
#include "plugin/mmeditor/effects/bmfilter/i_viff_alphamod.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "kernel/a_class.h"
#include "kernel/i_floatmmd.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/shared_rows.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/renderbands.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr argb kOpaque = 0xFF000000u;

// The alpha of d[0 .. n) becomes the high byte of alpha_word; colours stay.
void set_alpha_row(argb* d, int64_t n, argb alpha_word) {
  int64_t i = 0;
#if defined(__SSE2__)
  const __m128i colours = _mm_set1_epi32(0x00FFFFFF), a = _mm_set1_epi32(static_cast<int>(alpha_word));
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(d + i);
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p), colours), a));
  }
#endif
  for (; i < n; i++) d[i] = (d[i] & 0x00FFFFFFu) | alpha_word;
}

// A row of width w opaque on [x0, x1] (clipped to the row; empty when x1 < x0) and transparent
// elsewhere, or the reverse with inverted.
void span_row(argb* row, int w, int64_t x0, int64_t x1, bool inverted) {
  const int64_t a = std::clamp<int64_t>(x0, 0, w), b = std::clamp<int64_t>(x1 + 1, a, w);
  const argb in = inverted ? 0 : kOpaque, out = inverted ? kOpaque : 0;
  set_alpha_row(row, a, out);
  set_alpha_row(row + a, b - a, in);
  set_alpha_row(row + b, w - b, out);
}

// The largest s with s × s ≤ k (k ≥ 0).
int64_t isqrt(int64_t k) {
  int64_t s = static_cast<int64_t>(std::sqrt(static_cast<double>(k)));
  while (s > 0 && s * s > k) s--;
  while ((s + 1) * (s + 1) <= k) s++;
  return s;
}

double distance(double ax, double ay, double bx, double by) {
  const double dx = ax - bx, dy = ay - by;
  return std::sqrt(dx * dx + dy * dy);
}

template <class T, class... A>
object* make(A... args) {
  return new (std::nothrow) T(args...);
}

using fx::shared;
using W = fx::wipe_params;
using E = fx::wipe_ellipse::params;
using D = fx::wipe::params;

// The family's own variable classes: the position, and the directional wipe's under wipe_vars.
template <class P>
constexpr fx::param<P> position_row() {
  return fx::number<P>("wipe_position", -1, 1, 0, &P::position);
}
constexpr fx::param<D> kWipeAngle = fx::number<D>("wipe_angle", -360, 360, 0, &D::angle);
constexpr fx::param<D> kWipeSmoothing = fx::number<D>("wipe_smoothing", 77, 100, 99, &D::smoothing);

constexpr fx::param<W> kPosition[] = {position_row<W>()};
constexpr fx::param<E> kEllipse[] = {position_row<E>(),
                                     shared<E>("focus0_x", &E::f0x),
                                     shared<E>("focus0_y", &E::f0y),
                                     shared<E>("focus1_x", &E::f1x),
                                     shared<E>("focus1_y", &E::f1y),
                                     shared<E>("qx7_gradient_size", &E::gradient)};
constexpr fx::param<D> kWipe[] = {position_row<D>(), kWipeAngle, kWipeSmoothing};

}  // namespace

namespace fx {

// ---- the family's base ------------------------------------------------------------------------------

double wipe_params::Position() const { return clamp_real(position, -1, 1); }

table<wipe_params> alphamod::Table() const { return kPosition; }
table<wipe_params> wipe_edge::Table() const { return kPosition; }
table<wipe_params> wipe_circle::Table() const { return kPosition; }
table<wipe_ellipse::params> wipe_ellipse::Table() const { return kEllipse; }
table<wipe::params> wipe::Table() const { return kWipe; }

// ---- edges and circles ------------------------------------------------------------------------------

kresult wipe_edge::process(const params& v, pixelimage& frame, scratch&) const {
  pixelimage* work = &frame;
  if (work->width < 1 || work->height < 1) return K_OK;
  const int w = work->width, h = work->height;
  const double p = v.Position();
  const bool across = from == side::left || from == side::right;
  const int size = across ? w : h;
  // The edge between −1 and size + 1, linear in (p + 1) / 2; from the far side it runs back.
  const int32_t d = from == side::left || from == side::top ? clamp_to_int(-1.0 + (size + 2) * (p + 1) * 0.5)
                                                            : clamp_to_int((size + 1) - (size + 2) * (p + 1) * 0.5);
  const bool near_side = from == side::left || from == side::top;
  renderbands::ForPixelRows(h, w, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      argb* row = work->Row(y);
      if (across) {
        if (near_side)
          span_row(row, w, 0, d, false);  // x ≤ d
        else
          span_row(row, w, 0, int64_t{d} - 1, true);  // x ≥ d
      } else {
        const bool opaque = near_side ? y <= d : y >= d;
        set_alpha_row(row, w, opaque ? kOpaque : 0);
      }
    }
  });
  return K_OK;
}

kresult wipe_circle::process(const params& v, pixelimage& frame, scratch&) const {
  pixelimage* work = &frame;
  if (work->width < 1 || work->height < 1) return K_OK;
  const int w = work->width, h = work->height;
  const double p = v.Position();
  const double ex = w * 0.5 + 2, ey = h * 0.5 + 2;
  const double e = std::sqrt(ex * ex + ey * ey);  // half the diagonal, 2 more on each axis
  const double r = shrink ? e - e * (p + 1) * 0.5 : e * (p + 1) * 0.5;
  const int64_t m = clamp_to_int(r * r, 0);
  const int64_t cx = w / 2, cy = h / 2;
  renderbands::ForPixelRows(h, w, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      const int64_t dy2 = (cy - y) * (cy - y);
      // The columns whose squared distance q is at most k; growing: opaque where q ≤ m; shrinking:
      // transparent where q < m, that is q ≤ m − 1.
      const int64_t k = (shrink ? m - 1 : m) - dy2;
      const int64_t s = k >= 0 ? isqrt(k) : -1;
      if (s < 0)
        span_row(work->Row(y), w, 0, -1, shrink);
      else
        span_row(work->Row(y), w, cx - s, cx + s, shrink);
    }
  });
  return K_OK;
}

// ---- the focal ellipses -----------------------------------------------------------------------------

kresult wipe_ellipse::process(const params& v, pixelimage& frame, scratch& s) const {
  pixelimage* work = &frame;
  if (work->width < 1 || work->height < 1) return K_OK;
  const int w = work->width, h = work->height;
  const double p = v.Position();
  const double f0x = v.f0x, f0y = v.f0y;
  const double f1x = v.f1x, f1y = v.f1y;
  const double g = v.gradient;
  const double fd = distance(f0x, f0y, f1x, f1y);
  const double dw = w + 10.0, dh = h + 10.0;
  const double D = std::sqrt(dw * dw + dh * dh);
  if (fd > 2 * D) {
    work->SetAlpha(255);
    return K_OK;
  }
  const double B = (2 * D - fd) * 0.5;
  const double inner = outside ? fd + B - B * p : fd + B + B * p;
  const double outer = inner + g;
  const substeps sub = s.Substeps();
  const int n = sub.n;
  const double step = sub.width, half = sub.half;
  // A pixel whose centre lies well inside or well outside the ramp has every sample on the same side:
  // the distance sum moves by at most 2 × 0.71 within the pixel. The shortcut gives the same bytes as
  // the samples; it is taken only where the sums are small enough for that bound to hold in double.
  const double far = 1e7;
  const bool bounded = n > 1 && std::fabs(f0x) < far && std::fabs(f0y) < far && std::fabs(f1x) < far &&
                       std::fabs(f1y) < far && std::fabs(inner) < far && std::fabs(outer) < far;
  const bool out = outside;
  renderbands::ForPixelRows(h, w, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      argb* row = work->Row(y);
      for (int x = 0; x < w; x++) {
        int32_t a = -1;
        if (bounded) {
          const double sc = distance(x + 0.5, y + 0.5, f0x, f0y) + distance(x + 0.5, y + 0.5, f1x, f1y);
          if (sc + 1.5 < inner) a = 255;
          if (sc - 1.5 >= outer) a = 0;
        }
        if (a < 0) {
          int32_t sum = 0, count = 0;
          for (double sy = y + half; sy < y + 1.0; sy += step) {
            for (double sx = x + half; sx < x + 1.0; sx += step) {
              const double sigma = distance(sx, sy, f0x, f0y) + distance(sx, sy, f1x, f1y);
              count++;
              if (sigma >= outer) continue;
              if (sigma < inner) {
                sum += 255;
                continue;
              }
              const double v = 255 - 255 * (sigma - inner) / (outer - inner);
              sum += v > 255 ? 255 : v > 0 ? static_cast<int32_t>(v) : 0;
            }
          }
          a = count ? sum / count : 0;
        }
        if (out) a = 255 - a;
        row[x] = (row[x] & 0x00FFFFFFu) | static_cast<argb>(a) << 24;
      }
    }
  });
  return K_OK;
}

// ---- the directional wipe ---------------------------------------------------------------------------

kresult wipe::process(const params& v, pixelimage& frame, scratch&) const {
  pixelimage* work = &frame;
  if (work->width < 1 || work->height < 1) return K_OK;
  const int w = work->width, h = work->height;
  const double p = v.Position();
  // Within their ranges (NaN as 0), so that the direction and the ramp stay defined.
  const double phi = clamp_real(v.angle, -360, 360) * std::numbers::pi / 180;
  const double k = 100 - clamp_real(v.smoothing, 77, 100);
  const double cs = std::cos(phi), sn = std::sin(phi);
  const double x0 = w * 0.5 + w * p * cs, y0 = h * 0.5 + h * p * sn;  // a point of the wipe line
  renderbands::ForPixelRows(h, w, [&](int ya, int yb) {
    for (int y = ya; y < yb; y++) {
      argb* row = work->Row(y);
      const double along_y = (y0 - y) * sn;
      for (int x = 0; x < w; x++) {
        // The signed distance behind the line along (cos φ, sin φ).
        const double u = (x0 - x) * cs + along_y;
        row[x] = (row[x] & 0x00FFFFFFu) | static_cast<argb>(clamp_to_int(k * u + 128, 0, 255)) << 24;
      }
    }
  });
  return K_OK;
}

}  // namespace fx

// ---- registration -----------------------------------------------------------------------------------

kresult register_alphamod_classes() {
  const fx::row& position = kPosition[0];
  register_ranged_float_class(position.name, position.minimum, position.maximum, position.dflt, nullptr);
  if (!register_effect_group("viff_alphamod", "viff_bmfilter", make<viff_alphamod>)) return K_FAIL;
  register_ranged_float_class("wipe_vars", 0, 0, 0, nullptr);
  for (const fx::row& r : {kWipeAngle, kWipeSmoothing})
    register_ranged_float_class(r.name, r.minimum, r.maximum, r.dflt, "wipe_vars");
  if (a_class* c = register_effect_leaf("viff_am_wipe", "viff_alphamod", make<viff_am_wipe>))
    c->SetText("direction", "draw a line in the direction of the wipe");
  const kfactory ellipses[] = {[] { return make<viff_am_ellipse>(false); }, [] { return make<viff_am_ellipse>(true); }};
  const char* ellipse_names[] = {"viff_am_elli", "viff_am_ello"};
  for (int i = 0; i < 2; i++)
    if (a_class* c = register_effect_leaf(ellipse_names[i], "viff_alphamod", ellipses[i]))
      c->SetText("foci", "draw a line between ellipse focal points");
  if (!register_effect_group("viff_am_simple", "viff_alphamod", nullptr)) return K_OK;
  using side = fx::wipe_edge::side;
  const struct {
    const char* name;
    kfactory factory;
  } simple[] = {
      {"viff_am_lr", [] { return make<viff_am_edge>(side::left); }},
      {"viff_am_tb", [] { return make<viff_am_edge>(side::top); }},
      {"viff_am_rl", [] { return make<viff_am_edge>(side::right); }},
      {"viff_am_bt", [] { return make<viff_am_edge>(side::bottom); }},
      {"viff_am_cirgro", [] { return make<viff_am_circle>(false); }},
      {"viff_am_cirshr", [] { return make<viff_am_circle>(true); }},
  };
  for (const auto& s : simple) register_effect_leaf(s.name, "viff_am_simple", s.factory);
  return K_OK;
}
