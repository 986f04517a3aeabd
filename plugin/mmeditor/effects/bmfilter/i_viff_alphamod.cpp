// The alpha masks and wipes.
#include "plugin/mmeditor/effects/bmfilter/i_viff_alphamod.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "kernel/a_class.h"
#include "kernel/i_floatmmd.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/mmeditor/effects/base/effect_panels.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/effect_tools.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/mutex.h"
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

}  // namespace

// ---- the family's base ------------------------------------------------------------------------------

kresult viff_alphamod::DeclareTimeVariables() {
  (void)QX7VideoEffect::DeclareTimeVariables();
  (void)GetOrCreateTimedProperty("wipe_position");
  (void)AddVariableName("wipe_position");
  return K_OK;
}

kresult viff_alphamod::HandleTool(ticks t, object* tool) {
  if (!tool) return K_FAIL;
  if (is_tool_panel(tool)) {
    (void)base::HandleTool(t, tool);
    return K_OK;
  }
  return base::HandleTool(t, tool);
}

double viff_alphamod::PositionAt(ticks t) { return clamp_real(ValueAt(t, "wipe_position"), -1, 1); }

// ---- edges and circles ------------------------------------------------------------------------------

kresult viff_am_edge::ProcessFrame(pixelimage* work, ticks t, pixelimage*, heapbuffer*) {
  if (!work || work->width < 1 || work->height < 1) return K_OK;
  const int w = work->width, h = work->height;
  const double p = PositionAt(t);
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

kresult viff_am_circle::ProcessFrame(pixelimage* work, ticks t, pixelimage*, heapbuffer*) {
  if (!work || work->width < 1 || work->height < 1) return K_OK;
  const int w = work->width, h = work->height;
  const double p = PositionAt(t);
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

namespace {
constexpr const char* kEllipseVariables[] = {"focus0_x", "focus0_y", "focus1_x", "focus1_y", "qx7_gradient_size"};
}

kresult viff_am_ellipse::DeclareTimeVariables() {
  (void)viff_alphamod::DeclareTimeVariables();
  for (const char* name : kEllipseVariables) {
    (void)GetOrCreateTimedProperty(name);
    (void)AddVariableName(name);
  }
  return K_OK;
}

kresult viff_am_ellipse::HandleTool(ticks t, object* tool) {
  if (!tool) return K_FAIL;
  if (is_tool_panel(tool)) {
    (void)viff_alphamod::HandleTool(t, tool);
    foci_tool = own_effect_tool(this, tool, "dragtool_line", "foci");
    return K_OK;
  }
  if (!foci_tool || tool != static_cast<object*>(foci_tool) || !tool->IsType("dragtool_line"))
    return viff_alphamod::HandleTool(t, tool);
  intpoint s, e;
  if (map_effect_line(this, t, foci_tool, &s, &e) != K_OK) return K_FAIL;
  const ticks c = ToContentTime(t);
  (void)SetKeyframe(c, "focus0_x", s.x);
  (void)SetKeyframe(c, "focus0_y", s.y);
  (void)SetKeyframe(c, "focus1_x", e.x);
  (void)SetKeyframe(c, "focus1_y", e.y);
  return K_OK;
}

void viff_am_ellipse::DrawOverlay(pixelimage* preview, ticks t, object* tool) {
  if (!CanDrawOverlay(preview, tool) || !foci_tool || tool != static_cast<object*>(foci_tool)) return;
  DrawLineMarker(preview, t, "focus0_x", "focus0_y", "focus1_x", "focus1_y");
}

kresult viff_am_ellipse::ProcessFrame(pixelimage* work, ticks t, pixelimage*, heapbuffer*) {
  if (!work || work->width < 1 || work->height < 1) return K_OK;
  const int w = work->width, h = work->height;
  const ticks c = ToContentTime(t);
  const double p = PositionAt(t);
  const double f0x = GetValueAt(c, "focus0_x"), f0y = GetValueAt(c, "focus0_y");
  const double f1x = GetValueAt(c, "focus1_x"), f1y = GetValueAt(c, "focus1_y");
  const double g = GetValueAt(c, "qx7_gradient_size");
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
  const int n = std::clamp(PrepareSubsteps(), 1, 15);
  const double step = SubstepWidth(), half = HalfSubstep();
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

kresult viff_am_wipe::DeclareTimeVariables() {
  (void)viff_alphamod::DeclareTimeVariables();
  for (const char* name : {"wipe_angle", "wipe_smoothing"}) {
    (void)GetOrCreateTimedProperty(name);
    (void)AddVariableName(name);
  }
  return K_OK;
}

kresult viff_am_wipe::ProcessFrame(pixelimage* work, ticks t, pixelimage*, heapbuffer*) {
  if (!work || work->width < 1 || work->height < 1) return K_OK;
  const int w = work->width, h = work->height;
  const double p = PositionAt(t);
  // Within their ranges (NaN as 0), so that the direction and the ramp stay defined.
  const double phi = clamp_real(ValueAt(t, "wipe_angle"), -360, 360) * std::numbers::pi / 180;
  const double k = 100 - clamp_real(ValueAt(t, "wipe_smoothing"), 77, 100);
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

kresult viff_am_wipe::HandleTool(ticks t, object* tool) {
  if (!tool) return K_FAIL;
  if (is_tool_panel(tool)) {
    (void)viff_alphamod::HandleTool(t, tool);
    direction_tool = own_effect_tool(this, tool, "dragtool_line", "direction");
    return K_OK;
  }
  if (!direction_tool || tool != static_cast<object*>(direction_tool) || !tool->IsType("dragtool_line"))
    return viff_alphamod::HandleTool(t, tool);
  return DirectionTool(t);
}

kresult viff_am_wipe::DirectionTool(ticks t) {
  effect_tool_panel* panel = ToolPanel();
  scopedlock hold(panel ? panel->GetRenderLock() : nullptr);  // the frame is read, then mapped
  int32_t fw = 0, fh = 0;
  if (!RenderedSize(&fw, &fh) || fw < 1 || fh < 1) return K_FAIL;
  const double m = std::min(fw, fh);
  intpoint s, e;
  if (drag_line_to_image_points(this, t, direction_tool, &s, &e) != K_OK) return K_FAIL;
  const ticks c = ToContentTime(t);
  const double dx = static_cast<double>(e.x) - s.x, dy = static_cast<double>(e.y) - s.y;
  // A line without length has no direction: the angle stays as it was.
  if (dx != 0 || dy != 0) (void)SetKeyframe(c, "wipe_angle", vector_angle(dx, dy) * 180 / std::numbers::pi);
  const double len = std::clamp(std::sqrt(dx * dx + dy * dy), 0.0, m);
  (void)SetKeyframe(c, "wipe_smoothing", std::min(90 + 10 * len / m, 99.9));
  const intpoint mid(static_cast<int32_t>((int64_t{s.x} + e.x) / 2), static_cast<int32_t>((int64_t{s.y} + e.y) / 2));
  const intpoint centre(fw / 2, fh / 2);
  const int ds = s.DistanceTo(centre), de = e.DistanceTo(centre), dm = mid.DistanceTo(centre);
  // A line pointing away from the centre opens the wipe, one pointing towards it closes it.
  if (ds != de) (void)SetKeyframe(c, "wipe_position", (ds < de ? 1.5 : -1.5) * dm / m);
  return K_OK;
}

// ---- registration -----------------------------------------------------------------------------------

kresult register_alphamod_classes() {
  (void)register_ranged_float_class("wipe_position", -1, 1, 0, nullptr);
  if (!register_effect_group("viff_alphamod", "viff_bmfilter", make<viff_alphamod>)) return K_FAIL;
  (void)register_ranged_float_class("wipe_vars", 0, 0, 0, nullptr);
  (void)register_ranged_float_class("wipe_angle", -360, 360, 0, "wipe_vars");
  (void)register_ranged_float_class("wipe_smoothing", 77, 100, 99, "wipe_vars");
  if (a_class* c = register_effect_leaf("viff_am_wipe", "viff_alphamod", make<viff_am_wipe>))
    (void)c->SetText("direction", "draw a line in the direction of the wipe");
  const kfactory ellipses[] = {[] { return make<viff_am_ellipse>(false); }, [] { return make<viff_am_ellipse>(true); }};
  const char* ellipse_names[] = {"viff_am_elli", "viff_am_ello"};
  for (int i = 0; i < 2; i++)
    if (a_class* c = register_effect_leaf(ellipse_names[i], "viff_alphamod", ellipses[i]))
      (void)c->SetText("foci", "draw a line between ellipse focal points");
  if (!register_effect_group("viff_am_simple", "viff_alphamod", nullptr)) return K_OK;
  using side = viff_am_edge::side;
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
  for (const auto& s : simple) (void)register_effect_leaf(s.name, "viff_am_simple", s.factory);
  return K_OK;
}
