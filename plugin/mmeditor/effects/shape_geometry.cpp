// The four shape geometries and the polygon, shared by the mask and the container families.
#include "plugin/mmeditor/effects/shape_geometry.h"

#include <cmath>
#include <cstring>

#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/mmeditor/effects/base/effect_panels.h"
#include "plugin/mmeditor/effects/base/i_qx7effectargument.h"
#include "plugin/mmeditor/effects/container/i_viff_container.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/effect_tools.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/blend.h"
#include "sos/vekpix/geometry.h"
#include "sos/vekpix/mutex.h"
#include "sos/vekpix/pixelrows.h"
#include "sos/vekpix/renderbands.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum class action { circ, focs, daad, rect, grad };

struct tool_row {
  const char* name;
  const char* tool_class;
  const char* text;
  action act;
};

struct geometry {
  const char* variables[6];
  int variable_count;
  tool_row tools[3];
  int tool_count;
};

constexpr const char* kGradText = "draw a line indicating gradient size";
constexpr const char* kDaadText = "indicate point on the circumference";

// In the order of shape_kind.
const geometry kGeometries[] = {
    {{"VECircCentreX", "VECircCentreY", "VECircRadius", "qx7_gradient_size"},
     4,
     {{"circ", "dragtool_circle", "draw the circle", action::circ},
      {"grad", "dragtool_line", kGradText, action::grad}},
     2},
    {{"focus0_x", "focus0_y", "focus1_x", "focus1_y", "focal_distadd", "qx7_gradient_size"},
     6,
     {{"focs", "dragtool_line", "draw line indicating focal points.", action::focs},
      {"daad", "dragtool", kDaadText, action::daad},
      {"grad", "dragtool_line", kGradText, action::grad}},
     3},
    {{"qx7_rect_left", "qx7_rect_top", "qx7_rect_right", "qx7_rect_bottom", "qx7_gradient_size"},
     5,
     {{"rect", "dragtool_rect", "draw the rectangle", action::rect},
      {"grad", "dragtool_line", kGradText, action::grad}},
     2},
    {{"VEPoint0X", "VEPoint0Y", "VEPoint1X", "VEPoint1Y", "VECircRadius", "qx7_gradient_size"},
     6,
     {{"focs", "dragtool_line", "draw line.", action::focs},
      {"daad", "dragtool", kDaadText, action::daad},
      {"grad", "dragtool_line", kGradText, action::grad}},
     3},
};

const geometry& geometry_of(shape_kind kind) { return kGeometries[static_cast<int>(kind)]; }

constexpr argb kOverlay = black_alpha(0);
constexpr int kInvert = draw_invert;

double distance(double ax, double ay, double bx, double by) {
  const double dx = ax - bx, dy = ay - by;
  return std::sqrt(dx * dx + dy * dy);
}

// Two truncated lengths added, within the int32 range.
int32_t sum_of(int32_t a, int32_t b) { return clamp_to_int(static_cast<double>(a) + b); }

#if defined(__SSE2__)
// Four pixels: every channel (w × a + s × (255 − a)) >> 8, a the alpha of the mask word of each.
inline __m128i blend_by_mask4(__m128i s, __m128i w, __m128i m, bool inverse) {
  const __m128i z = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  const __m128i mlo = _mm_unpacklo_epi8(m, z), mhi = _mm_unpackhi_epi8(m, z);
  __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(mlo, 0xFF), 0xFF);
  __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(mhi, 0xFF), 0xFF);
  if (inverse) {
    alo = _mm_sub_epi16(full, alo);
    ahi = _mm_sub_epi16(full, ahi);
  }
  const __m128i lo =
      pixelrows::sse2::blend16(_mm_unpacklo_epi8(w, z), _mm_unpacklo_epi8(s, z), alo, _mm_sub_epi16(full, alo));
  const __m128i hi =
      pixelrows::sse2::blend16(_mm_unpackhi_epi8(w, z), _mm_unpackhi_epi8(s, z), ahi, _mm_sub_epi16(full, ahi));
  return _mm_packus_epi16(lo, hi);
}
#endif

void blend_by_mask_row(argb* s, const argb* w, const argb* m, size_t n, bool inverse) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(s + i);
    _mm_storeu_si128(p, blend_by_mask4(_mm_loadu_si128(p), _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i)), inverse));
  }
#endif
  for (; i < n; i++) {
    const uint32_t a = m[i] >> 24;
    s[i] = blend_word(w[i], s[i], inverse ? 255 - a : a);
  }
}

}  // namespace

void blend_through_mask(pixelimage* s, const pixelimage& w, const pixelimage& m, bool inverse) {
  if (!s || w.width < s->width || w.height < s->height || m.width < s->width || m.height < s->height) return;
  const size_t n = static_cast<size_t>(s->width);
  renderbands::ForPixelRows(s->height, s->width, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) blend_by_mask_row(s->Row(y), w.Row(y), m.Row(y), n, inverse);
  });
}

a_class* register_shape_class(const char* name, const char* base, kfactory factory, shape_kind kind) {
  a_class* c = register_effect_leaf(name, base, factory);
  if (!c) return nullptr;
  const geometry& g = geometry_of(kind);
  for (int i = 0; i < g.tool_count; i++) (void)c->SetText(g.tools[i].name, g.tools[i].text);
  return c;
}

// ---- shapes -----------------------------------------------------------------------------------------

template <class Base>
kresult shape_effect<Base>::DeclareTimeVariables() {
  const geometry& g = geometry_of(kind);
  for (int i = 0; i < g.variable_count; i++) {
    (void)this->GetOrCreateTimedProperty(g.variables[i]);
    (void)this->AddVariableName(g.variables[i]);
  }
  return K_OK;
}

template <class Base>
void shape_effect<Base>::DrawMask(pixelimage* img, ticks t, bool invert) {
  if (!img) return;
  const geometry& g = geometry_of(kind);
  const ticks c = this->ToContentTime(t);
  double v[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < g.variable_count; i++) v[i] = this->GetValueAt(c, g.variables[i]);
  switch (kind) {
    case shape_kind::circle:
      img->MaskCircle(v[0], v[1], v[2], v[3], invert);
      break;
    case shape_kind::ellipse:
      img->MaskEllipse(v[0], v[1], v[2], v[3], v[4], v[5], invert);
      break;
    case shape_kind::rectangle:
      img->MaskSoftRect(v[0], v[1], v[2], v[3], v[4], invert);
      break;
    case shape_kind::line:
      img->MaskCapsule(v[0], v[1], v[2], v[3], v[4], v[5], invert);
      break;
  }
}

template <class Base>
kresult shape_effect<Base>::HandleTool(ticks t, object* tool) {
  if (!tool) return K_FAIL;
  const geometry& g = geometry_of(kind);
  if (is_tool_panel(tool)) {
    (void)QX7VideoEffect::HandleTool(t, tool);
    for (int i = 0; i < g.tool_count; i++) tools[i] = own_effect_tool(this, tool, g.tools[i].tool_class, g.tools[i].name);
    return K_OK;
  }
  for (int i = 0; i < g.tool_count; i++)
    if (tools[i] && tool == static_cast<object*>(tools[i]) && tool->IsType(g.tools[i].tool_class))
      return ToolAction(t, i);
  return QX7VideoEffect::HandleTool(t, tool);
}

template <class Base>
kresult shape_effect<Base>::ToolAction(ticks t, int index) {
  const geometry& g = geometry_of(kind);
  const tool_row& row = g.tools[index];
  effect_tool_panel* panel = this->ToolPanel();
  scopedlock hold(panel ? panel->GetRenderLock() : nullptr);  // the mapping reads the rendered frame
  const ticks c = this->ToContentTime(t);
  auto key = [&](int variable, double value) { (void)this->SetKeyframe(c, g.variables[variable], value); };
  if (row.act == action::rect) {
    int32_t w = 0, h = 0;
    if (!this->RenderedSize(&w, &h)) return K_OK;
    pixelimage cut;
    intrect r;
    if (drag_rect_to_image_rect(this, t, tools[index], &cut, &r) != K_OK) return K_FAIL;
    key(0, r.x1);
    key(1, r.y1);
    key(2, r.x2);
    key(3, r.y2);
    return K_OK;
  }
  intpoint s, e;
  if (drag_line_to_image_points(this, t, tools[index], &s, &e) != K_OK) return K_FAIL;
  const double length = distance(s.x, s.y, e.x, e.y);
  switch (row.act) {
    case action::circ:
      key(0, s.x);
      key(1, s.y);
      key(2, length);
      break;
    case action::focs:
      key(0, s.x);
      key(1, s.y);
      key(2, e.x);
      key(3, e.y);
      break;
    case action::daad: {
      // The click: the middle of the drawn line.
      const double px = (static_cast<double>(s.x) + e.x) * 0.5, py = (static_cast<double>(s.y) + e.y) * 0.5;
      double v[4];
      for (int i = 0; i < 4; i++) v[i] = this->GetValueAt(c, g.variables[i]);
      if (kind == shape_kind::ellipse)  // the ellipse through the click
        key(4, distance(px, py, v[0], v[1]) + distance(px, py, v[2], v[3]) - distance(v[0], v[1], v[2], v[3]));
      else  // the capsule's radius reaching the click
        key(4, point_segment_distance(px, py, v[0], v[1], v[2], v[3]));
      break;
    }
    case action::grad:
      key(g.variable_count - 1, length);
      break;
    case action::rect:
      break;
  }
  return K_OK;
}

template <class Base>
void shape_effect<Base>::DrawOverlay(pixelimage* preview, ticks t, object* tool) {
  if (!this->CanDrawOverlay(preview, tool)) return;
  const geometry& g = geometry_of(kind);
  bool own = false;
  for (int i = 0; i < g.tool_count; i++) own = own || (tools[i] && tool == static_cast<object*>(tools[i]));
  if (!own) return;
  const ticks c = this->ToContentTime(t);
  double v[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < g.variable_count; i++) v[i] = this->GetValueAt(c, g.variables[i]);
  auto sx = [&](double x) { return clamp_to_int(this->ScaleXToImage(x, preview)); };
  auto sy = [&](double y) { return clamp_to_int(this->ScaleYToImage(y, preview)); };
  const int32_t feather = sy(v[g.variable_count - 1]);
  const bool ring = feather > 1;
  switch (kind) {
    case shape_kind::circle: {
      const int32_t x = sx(v[0]), y = sy(v[1]), r = sy(v[2]);
      preview->DrawCircle(x, y, r, kOverlay, kInvert);
      if (ring) preview->DrawCircle(x, y, sum_of(r, feather), kOverlay, kInvert);
      this->DrawPointMarker(preview, t, "VECircCentreX", "VECircCentreY");
      break;
    }
    case shape_kind::ellipse: {
      const int32_t x0 = sx(v[0]), y0 = sy(v[1]), x1 = sx(v[2]), y1 = sy(v[3]), extra = sy(v[4]);
      preview->DrawEllipseFoci(x0, y0, x1, y1, extra, kOverlay, kInvert);
      if (ring) preview->DrawEllipseFoci(x0, y0, x1, y1, sum_of(extra, feather), kOverlay, kInvert);
      break;
    }
    case shape_kind::rectangle: {
      intrect r(sx(v[0]), sy(v[1]), sx(v[2]), sy(v[3]));
      preview->DrawRect(r.x1, r.y1, r.x2, r.y2, kOverlay, kInvert);
      if (ring) {
        preview->InflateRect(&r, feather);
        preview->DrawRect(r.x1, r.y1, r.x2, r.y2, kOverlay, kInvert);
      }
      break;
    }
    case shape_kind::line: {
      const int32_t x0 = sx(v[0]), y0 = sy(v[1]), x1 = sx(v[2]), y1 = sy(v[3]), r = sy(v[4]);
      preview->DrawWideLine(x0, y0, x1, y1, r, kOverlay, kInvert);
      if (ring) preview->DrawWideLine(x0, y0, x1, y1, sum_of(r, feather), kOverlay, kInvert);
      break;
    }
  }
}

// ---- polygons ---------------------------------------------------------------------------------------

template <class Base>
kresult polygon_effect<Base>::HandleTool(ticks t, object* tool) {
  return this->OnPointTool(t, tool, 0);
}

template <class Base>
void polygon_effect<Base>::DrawOverlay(pixelimage* preview, ticks t, object* tool) {
  this->DrawPointList(preview, t, tool, true);
}

template <class Base>
int32_t polygon_effect<Base>::Corners(ticks t, intpoint*** out) {
  QX7EAPoint** items = nullptr;
  const int32_t n = this->ListPoints(this->ToContentTime(t), &items, nullptr);
  corners.clear();
  for (int32_t i = 0; i < n; i++) corners.push_back(&items[i]->ScaledPoint());
  *out = corners.data();
  return static_cast<int32_t>(corners.size());
}

template class shape_effect<plain_video_effect>;
template class shape_effect<viff_container>;
template class polygon_effect<plain_video_effect>;
template class polygon_effect<viff_container>;
