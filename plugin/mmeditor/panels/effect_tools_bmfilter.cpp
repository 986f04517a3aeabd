// The bitmap filters' tools: the ellipse masks' foci, the directional wipe's line, the distortions'
// circles and lines, the perspective removal's corners, the angle of the rotating effects and the alpha
// gradient's line.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_alphamod.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_bmf_misc.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_distort.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_remperspect.h"
#include "plugin/mmeditor/effects/patterns/i_viff_pattrms.h"
#include "plugin/mmeditor/panels/effect_tools_families.h"

namespace {

double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// "foci": a line between the focal points of the ellipse masks.
class ellipse_mask_tools final : public video_effect_tools {
  static constexpr effect_tool kTools[] = {{"foci", "dragtool_line"}};
  using P = fx::wipe_ellipse::params;

  static viff_am_ellipse* mask(QX7VideoEffect* e) { return dynamic_cast<viff_am_ellipse*>(e); }
  std::span<const effect_tool> Tools(QX7VideoEffect*) const override { return kTools; }

  kresult Apply(QX7VideoEffect* e, ticks t, int, dragtool* tool) override {
    viff_am_ellipse* m = mask(e);
    intpoint s, end;
    if (!m || map_effect_line(m, t, tool, &s, &end) != K_OK) return K_FAIL;
    m->Key(t, &P::f0x, s.x);
    m->Key(t, &P::f0y, s.y);
    m->Key(t, &P::f1x, end.x);
    m->Key(t, &P::f1y, end.y);
    return K_OK;
  }

  // The line between the foci while "foci" is the preview's tool (and nothing else).
  void DrawOverlay(QX7VideoEffect* e, pixelimage* preview, ticks t, object* tool) override {
    viff_am_ellipse* m = mask(e);
    if (!m || !m->CanDrawOverlay(preview, tool) || !m->own_tools[0] || tool != static_cast<object*>(m->own_tools[0]))
      return;
    const fx::table<P> rows = m->Table();
    m->DrawLineMarker(preview, t, fx::name_of(rows, &P::f0x), fx::name_of(rows, &P::f0y), fx::name_of(rows, &P::f1x),
                      fx::name_of(rows, &P::f1y));
  }
};

// "direction": a line in the direction of the wipe; its length sets the ramp and, drawn away from the
// middle or towards it, the position.
class wipe_tools final : public video_effect_tools {
  static constexpr effect_tool kTools[] = {{"direction", "dragtool_line"}};
  using P = fx::wipe::params;

  std::span<const effect_tool> Tools(QX7VideoEffect*) const override { return kTools; }

  kresult Apply(QX7VideoEffect* e, ticks t, int, dragtool* tool) override {
    auto* w = dynamic_cast<viff_am_wipe*>(e);
    if (!w) return K_FAIL;
    effect_render_hold hold(w);  // the frame is read, then mapped
    int32_t fw = 0, fh = 0;
    if (!w->RenderedSize(&fw, &fh) || fw < 1 || fh < 1) return K_FAIL;
    const double m = std::min(fw, fh);
    intpoint s, end;
    if (drag_line_to_image_points(w, t, tool, &s, &end) != K_OK) return K_FAIL;
    const double dx = static_cast<double>(end.x) - s.x, dy = static_cast<double>(end.y) - s.y;
    // A line without length has no direction: the angle stays as it was.
    if (dx != 0 || dy != 0) w->Key(t, &P::angle, vector_angle(dx, dy) * 180 / std::numbers::pi);
    const double len = std::clamp(std::sqrt(dx * dx + dy * dy), 0.0, m);
    w->Key(t, &P::smoothing, std::min(90 + 10 * len / m, 99.9));
    const intpoint mid(static_cast<int32_t>((int64_t{s.x} + end.x) / 2), static_cast<int32_t>((int64_t{s.y} + end.y) / 2));
    const intpoint centre(fw / 2, fh / 2);
    const int ds = s.DistanceTo(centre), de = end.DistanceTo(centre), dm = mid.DistanceTo(centre);
    // A line pointing away from the centre opens the wipe, one pointing towards it closes it.
    if (ds != de) w->Key(t, &P::position, (ds < de ? 1.5 : -1.5) * dm / m);
    return K_OK;
  }
};

// The distortions: the first tool (a circle, or a line) and the line kinds' reach.
class distortion_tools final : public video_effect_tools {
  using P = fx::distort::params;

  static viff_distortion* distortion_of(QX7VideoEffect* e) { return dynamic_cast<viff_distortion*>(e); }

  std::span<const effect_tool> Tools(QX7VideoEffect* e) const override {
    static const auto tools_of = [](distortion kind) {
      const fx::distort_tool& a = fx::first_distort_tool(kind);
      const fx::distort_tool& b = fx::second_distort_tool(kind);
      std::array<effect_tool, 2> t{effect_tool{a.name, a.tool_class}, effect_tool{b.name, b.tool_class}};
      return t;
    };
    static const std::array<effect_tool, 2> kinds[] = {
        tools_of(distortion::circ1),  tools_of(distortion::circ2),  tools_of(distortion::mouth1),
        tools_of(distortion::mouth2), tools_of(distortion::mouth3), tools_of(distortion::mouth4),
        tools_of(distortion::place1), tools_of(distortion::quad1)};
    const viff_distortion* d = distortion_of(e);
    if (!d) return {};
    const std::array<effect_tool, 2>& t = kinds[static_cast<size_t>(d->Effect().Kind())];
    return std::span<const effect_tool>(t.data(), t[1].name ? 2 : 1);
  }

  kresult Apply(QX7VideoEffect* e, ticks t, int index, dragtool* tool) override {
    viff_distortion* d = distortion_of(e);
    intpoint s, end;
    if (!d || map_effect_line(d, t, tool, &s, &end) != K_OK) return K_FAIL;
    const double dx = static_cast<double>(end.x) - s.x, dy = static_cast<double>(end.y) - s.y;
    if (index == 1) {
      d->Key(t, &P::radius, length(dx, dy));
      return K_OK;
    }
    switch (d->Effect().Kind()) {
      case distortion::circ2:
        // A lobe points along the drawn line.
        d->Key(t, &P::angle, -vector_angle(dx, dy) * 180 / std::numbers::pi);
        [[fallthrough]];
      case distortion::circ1:
      case distortion::mouth1:
      case distortion::mouth2:
        d->Key(t, &P::cx, s.x);
        d->Key(t, &P::cy, s.y);
        d->Key(t, &P::radius, length(dx, dy));
        break;
      default:
        d->Key(t, &P::x0, s.x);
        d->Key(t, &P::y0, s.y);
        d->Key(t, &P::x1, end.x);
        d->Key(t, &P::y1, end.y);
        break;
    }
    return K_OK;
  }

  // The circle, line or ellipse of the effect while its first tool is the preview's tool.
  void DrawOverlay(QX7VideoEffect* e, pixelimage* preview, ticks t, object* tool) override {
    viff_distortion* d = distortion_of(e);
    if (!d || !d->CanDrawOverlay(preview, tool) || !d->own_tools[0] || tool != static_cast<object*>(d->own_tools[0]))
      return;
    const fx::table<P> rows = d->Table();
    auto name = [&](double P::*f) { return fx::name_of(rows, f); };
    switch (d->Effect().Kind()) {
      case distortion::circ1:
      case distortion::circ2:
        d->DrawCircleMarker(preview, t, name(&P::cx), name(&P::cy), name(&P::radius));
        d->DrawPointMarker(preview, t, name(&P::cx), name(&P::cy));
        break;
      case distortion::mouth1:
      case distortion::mouth2:
        d->DrawCircleMarker(preview, t, name(&P::cx), name(&P::cy), name(&P::radius));
        break;
      case distortion::place1:
        d->DrawLineEllipse(preview, t, name(&P::x0), name(&P::y0), name(&P::x1), name(&P::y1), name(&P::enlarge));
        [[fallthrough]];
      default:
        d->DrawLineMarker(preview, t, name(&P::x0), name(&P::y0), name(&P::x1), name(&P::y1));
        break;
    }
  }
};

// The perspective removal's four corner tools: a click places its corner. Any other gesture that maps
// into the frame is taken and changes nothing.
class corner_tools final : public video_effect_tools {
  using P = fx::remperspect::params;

  std::span<const effect_tool> Tools(QX7VideoEffect*) const override {
    static const effect_tool kTools[] = {{fx::kCornerTools[0].name, "dragtool"},
                                         {fx::kCornerTools[1].name, "dragtool"},
                                         {fx::kCornerTools[2].name, "dragtool"},
                                         {fx::kCornerTools[3].name, "dragtool"}};
    return kTools;
  }

  kresult Apply(QX7VideoEffect* e, ticks t, int index, dragtool* tool) override {
    auto* r = dynamic_cast<viff_remperspect*>(e);
    intpoint s, end;
    if (!r || map_effect_line(r, t, tool, &s, &end) != K_OK) return CropTools(e, t, tool);
    const fx::corner_tool& corner = fx::kCornerTools[index];
    r->Key(t, corner.x, static_cast<double>((int64_t{s.x} + end.x) / 2));
    r->Key(t, corner.y, static_cast<double>((int64_t{s.y} + end.y) / 2));
    return K_OK;
  }

  kresult Unclaimed(QX7VideoEffect* e, ticks t, object* tool) override {
    auto* drag = dynamic_cast<dragtool*>(tool);
    intpoint s, end;
    if (drag && tool->IsType("dragtool") && map_effect_line(e, t, drag, &s, &end) == K_OK) return K_OK;
    return CropTools(e, t, tool);
  }

  // The corner crosses while one of the corner tools is the preview's tool.
  void DrawOverlay(QX7VideoEffect* e, pixelimage* preview, ticks t, object* tool) override {
    auto* r = dynamic_cast<viff_remperspect*>(e);
    if (!r || !r->CanDrawOverlay(preview, tool)) return;
    bool ours = false;
    for (int i = 0; i < 4; i++) ours = ours || (r->own_tools[i] && tool == static_cast<object*>(r->own_tools[i]));
    if (!ours) return;
    const fx::table<P> rows = r->Table();
    for (const fx::corner_tool& k : fx::kCornerTools)
      r->DrawPointMarker(preview, t, fx::name_of(rows, k.x), fx::name_of(rows, k.y));
  }
};

// "angle": a line whose direction keys the rotation angle of the rotate-move-scale effects and the
// rotation along the motion. A line without length (or one that does not map) keys nothing.
class angle_tools final : public video_effect_tools {
  static constexpr effect_tool kTools[] = {{"angle", "dragtool_line"}};

  std::span<const effect_tool> Tools(QX7VideoEffect*) const override { return kTools; }

  kresult Apply(QX7VideoEffect* e, ticks t, int, dragtool* tool) override {
    intpoint a, b;
    if (map_effect_line(e, t, tool, &a, &b) != K_OK || (a.x == b.x && a.y == b.y)) return K_OK;
    const double degrees =
        vector_angle(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y) * (-180 / std::numbers::pi);
    if (auto* r = dynamic_cast<viff_rotfwd*>(e))
      r->Key(t, &fx::rotfwd::params::degrees, degrees);
    else
      fx::key(e, fx::placement_table(), t, &fx::placement_params::degrees, degrees);
    return K_OK;
  }
};

// "line": the alpha gradient's two points, from the line's start to its end.
class gradient_line_tools final : public video_effect_tools {
  static constexpr effect_tool kTools[] = {{"line", "dragtool_line"}};
  using P = fx::line_params;

  std::span<const effect_tool> Tools(QX7VideoEffect*) const override { return kTools; }

  kresult Apply(QX7VideoEffect* e, ticks t, int, dragtool* tool) override {
    intpoint a, b;
    if (map_effect_line(e, t, tool, &a, &b) != K_OK) return K_FAIL;
    const fx::table<P> rows = fx::line_table();
    fx::key(e, rows, t, &P::x0, a.x);
    fx::key(e, rows, t, &P::y0, a.y);
    fx::key(e, rows, t, &P::x1, b.x);
    fx::key(e, rows, t, &P::y1, b.y);
    return K_OK;
  }
};

}  // namespace

void install_bmfilter_tool_handlers() {
  static ellipse_mask_tools ellipses;
  static wipe_tools wipe;
  static distortion_tools distortions;
  static corner_tools corners;
  static angle_tools angles;
  static gradient_line_tools gradient;
  install_effect_tool_handler("viff_am_elli", &ellipses);
  install_effect_tool_handler("viff_am_ello", &ellipses);
  install_effect_tool_handler("viff_am_wipe", &wipe);
  install_effect_tool_handler("viff_distort", &distortions);
  install_effect_tool_handler("viff_remperspect", &corners);
  install_effect_tool_handler("viff_effrms", &angles);
  install_effect_tool_handler("viff_rotfwd", &angles);
  install_effect_tool_handler("viff_pattrms", &angles);
  install_effect_tool_handler("viff_alphagrad", &gradient);
}
