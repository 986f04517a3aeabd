// The pattern effects' tools: the line repeat's first step, the slants and the scale's tilt, and the
// point repeaters' points with their depth.
#include <cmath>
#include <numbers>

#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/mmeditor/effects/patterns/i_viff_pattwarp.h"
#include "plugin/mmeditor/effects/patterns/i_viff_replin.h"
#include "plugin/mmeditor/effects/patterns/i_viff_reppfronts.h"
#include "plugin/mmeditor/panels/effect_tools_families.h"

namespace {

// "repe": a line giving the distance and the angle of the first step. A line without length (or one that
// does not map) keys nothing.
class replin_tools final : public video_effect_tools {
  static constexpr effect_tool kTools[] = {{"repe", "dragtool_line"}};
  using P = fx::replin::params;

  std::span<const effect_tool> Tools(QX7VideoEffect*) const override { return kTools; }

  kresult Apply(QX7VideoEffect* e, ticks t, int, dragtool* tool) override {
    auto* r = dynamic_cast<viff_replin*>(e);
    intpoint s, end;
    if (!r || map_effect_line(r, t, tool, &s, &end) != K_OK || (s.x == end.x && s.y == end.y)) return K_OK;
    const double dx = static_cast<double>(end.x) - s.x, dy = static_cast<double>(end.y) - s.y;
    r->Key(t, &P::angle, vector_angle(dx, dy) * 180 / std::numbers::pi);
    r->Key(t, &P::distance, std::sqrt(dx * dx + dy * dy));
    return K_OK;
  }
};

// The slant's "vslant" and "hslant" lines, and the scale's "tilt" (the wave has no tools). A line that
// does not map keys nothing.
class pattwarp_tools final : public video_effect_tools {
  static constexpr effect_tool kSlant[] = {{"vslant", "dragtool_line"}, {"hslant", "dragtool_line"}};
  static constexpr effect_tool kRepe[] = {{"tilt", "dragtool_line"}};
  using P = fx::pattwarp::params;

  static viff_pattwarp* warp_of(QX7VideoEffect* e) { return dynamic_cast<viff_pattwarp*>(e); }

  std::span<const effect_tool> Tools(QX7VideoEffect* e) const override {
    const viff_pattwarp* w = warp_of(e);
    if (!w || w->Effect().Kind() == pattern_warp::wave) return {};
    return w->Effect().Kind() == pattern_warp::slant ? std::span<const effect_tool>(kSlant)
                                                     : std::span<const effect_tool>(kRepe);
  }

  kresult Apply(QX7VideoEffect* e, ticks t, int index, dragtool* tool) override {
    viff_pattwarp* w = warp_of(e);
    intpoint s, end;
    if (!w || map_effect_line(w, t, tool, &s, &end) != K_OK) return K_OK;
    const double dx = static_cast<double>(end.x) - s.x, dy = static_cast<double>(end.y) - s.y;
    if (w->Effect().Kind() == pattern_warp::repe) {
      // The tilt has no variable of this effect to go to: a key is kept only where the variable is
      // declared, and nothing is made for it.
      const char* angle = "qx7_RotationAngle";
      if ((dx != 0 || dy != 0) && w->FindTimedProperty(angle))
        w->SetKeyframe(w->ToContentTime(t), angle, -vector_angle(dx, dy) * 180 / std::numbers::pi);
      return K_OK;
    }
    if (index == 0)
      w->Key(t, &P::vert, dy != 0 ? -dx * w->GetMemberInt("Width", 0) / dy : 0);
    else
      w->Key(t, &P::hori, dx != 0 ? -dy * w->GetMemberInt("Height", 0) / dx : 0);
    return K_OK;
  }
};

// The point repeaters: the point list's tools with point_depth (the panel's hand-over included); the
// points and a cross at the repeat centre on the preview.
class repeat_point_tools final : public video_effect_tools {
  kresult HandleTool(QX7VideoEffect* e, ticks t, object* tool) override {
    return e ? e->OnPointTool(t, tool, 1) : K_FAIL;
  }

  void DrawOverlay(QX7VideoEffect* e, pixelimage* preview, ticks t, object* tool) override {
    auto* r = dynamic_cast<viff_reppfronts*>(e);
    if (!r) return;
    r->DrawPoints(preview, t, tool);
    if (!r->CanDrawOverlay(preview, tool)) return;
    double x = 0, y = 0;
    fx::repeat_centre(r->ParamsAt(t), r->GetMemberInt("Width", 0), r->GetMemberInt("Height", 0), &x, &y);
    draw_cross_marker(preview, r->ScaleXToImage(x, preview), r->ScaleYToImage(y, preview));
  }
};

}  // namespace

void install_patterns_tool_handlers() {
  static replin_tools replin;
  static pattwarp_tools warps;
  static repeat_point_tools points;
  install_effect_tool_handler("viff_replin", &replin);
  for (const char* name : {"viff_pattslant", "viff_pattwave", "viff_pattrepe"}) install_effect_tool_handler(name, &warps);
  for (const char* name : {"viff_reppfronts", "viff_reppoints"}) install_effect_tool_handler(name, &points);
}
