// The tiled pattern warps: variables, tools and mappings.
#include "plugin/mmeditor/effects/patterns/i_viff_pattwarp.h"

#include <cmath>
#include <new>
#include <numbers>

#include "kernel/a_class.h"
#include "kernel/i_floatmmd.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/mmeditor/effects/effect_tools.h"
#include "plugin/mmeditor/effects/patterns/mmvpatt_module.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "plugin/mmeditor/effects/warp_map.h"

namespace {

constexpr const char* kSlantVariables[] = {"pattslant_vert", "pattslant_hori"};
constexpr const char* kWaveVariables[] = {"pattwave_hamp", "pattwave_hfreq", "pattwave_hpos",
                                          "pattwave_vamp", "pattwave_vfreq", "pattwave_vpos"};
constexpr const char* kRepeVariables[] = {"pattrepe_left", "pattrepe_top", "pattrepe_right", "pattrepe_bottom"};

// Rows shift sideways with their distance from the middle row, then columns up or down with theirs
// from the middle column (the second shift reads the shifted x).
struct slant_map {
  double width, height, vert, hori;
  auto Row(double y) const {
    const double shift = (y - height / 2) * vert / height;
    return [this, y, shift](double x, int) -> warp::point {
      const double xs = x + shift;
      return {xs, y + (xs - width / 2) * hori / width};
    };
  }
};

// Sideways by a sine of the row, up and down by a sine of the column (a table of the sample columns).
struct wave_map {
  const double* down;
  double vamp, vlength, vpos;
  auto Row(double y) const {
    const double shift = vamp * (vlength / std::numbers::pi) * std::sin(2 * std::numbers::pi * (y + vpos) / vlength);
    return [d = down, y, shift](double x, int k) -> warp::point { return {x + shift, y + d[k]}; };
  }
};

// The horizontal scale runs geometrically down the rows, the vertical one across the columns (a table
// of l × bx^x per sample column).
struct repe_map {
  const double* vertical;
  double width, height, top, by;
  auto Row(double y) const {
    const double across = top * std::pow(by, y), dy = y - height / 2;
    return [this, across, dy](double x, int k) -> warp::point {
      return {width / 2 + (x - width / 2) * across, height / 2 + dy * vertical[k]};
    };
  }
};

// A wave count below 1 (or none, or undefined) counts as 1: the wave length divides by it.
double wave_length(double size, double frequency) {
  const int32_t f = clamp_to_int(frequency);
  return size / (f < 1 ? 1 : f);
}

// The scale factors keep their class minimum: the bases divide by them.
double at_least(double v, double minimum) { return v >= minimum ? v : minimum; }

}  // namespace

kresult viff_pattwarp::ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer*) {
  if (!work || !scratch || work->CopyTo(scratch) != VX_OK) return K_FAIL;
  const ticks c = ToContentTime(t);
  auto value = [&](const char* name) { return GetValueAt(c, name); };
  const int w = work->width, h = work->height;
  warp::grid g = warp::substeps_of(this);
  constexpr auto wrap = warp::edge::wrap;
  const warp::all_columns every{w};
  // The table's sample columns are those of the mapping loop.
  auto fill_columns = [&](auto&& f) {
    columns.resize(static_cast<size_t>(w) * g.n);  // grows only
    for (int j = 0; j < w; j++)
      for (int a = 0; a < g.n; a++) columns[static_cast<size_t>(j) * g.n + a] = f(j + (g.first + a * g.step));
  };
  switch (kind) {
    case pattern_warp::slant:
      warp::run<wrap>(*scratch, work, 0, h, g, every,
                      slant_map{double(w), double(h), value("pattslant_vert"), value("pattslant_hori")});
      break;
    case pattern_warp::wave: {
      const double across = wave_length(w, value("pattwave_hfreq")), down = wave_length(h, value("pattwave_vfreq"));
      const double hamp = value("pattwave_hamp"), hpos = value("pattwave_hpos");
      fill_columns([&](double x) {
        return hamp * (across / std::numbers::pi) * std::sin(2 * std::numbers::pi * (x + hpos) / across);
      });
      warp::run<wrap>(*scratch, work, 0, h, g, every,
                      wave_map{columns.data(), value("pattwave_vamp"), down, value("pattwave_vpos")});
      break;
    }
    case pattern_warp::repe: {
      const double l = at_least(value("pattrepe_left"), 0.01), top = at_least(value("pattrepe_top"), 0.01);
      const double r = at_least(value("pattrepe_right"), 0.01), b = at_least(value("pattrepe_bottom"), 0.01);
      const double bx = std::pow(r / l, 1.0 / w), by = std::pow(b / top, 1.0 / h);
      // Without sub-steps one sample a pixel, at the pixel's own corner.
      if (!UsesSubsteps()) g = {1, 0, 1};
      fill_columns([&](double x) { return l * std::pow(bx, x); });
      warp::run<wrap>(*scratch, work, 0, h, g, every, repe_map{columns.data(), double(w), double(h), top, by});
      break;
    }
  }
  return K_OK;
}

kresult viff_pattwarp::DeclareTimeVariables() {
  (void)base::DeclareTimeVariables();
  auto declare = [&](const auto& names, bool listed) {
    for (const char* name : names) {
      (void)GetOrCreateTimedProperty(name);
      if (listed) (void)AddVariableName(name);
    }
  };
  if (kind == pattern_warp::slant) declare(kSlantVariables, true);
  if (kind == pattern_warp::wave) declare(kWaveVariables, true);
  if (kind == pattern_warp::repe) declare(kRepeVariables, false);
  return K_OK;
}

kresult viff_pattwarp::HandleTool(ticks t, object* tool) {
  if (!tool) return K_FAIL;
  if (kind == pattern_warp::wave) return base::HandleTool(t, tool);
  if (is_tool_panel(tool)) {
    (void)base::HandleTool(t, tool);
    first_tool = own_effect_tool(this, tool, "dragtool_line", kind == pattern_warp::slant ? "vslant" : "tilt");
    if (kind == pattern_warp::slant) second_tool = own_effect_tool(this, tool, "dragtool_line", "hslant");
    return K_OK;
  }
  const bool first = first_tool && tool == static_cast<object*>(first_tool);
  const bool second = !first && second_tool && tool == static_cast<object*>(second_tool);
  if (!first && !second) return base::HandleTool(t, tool);
  intpoint s, e;
  if (map_effect_line(this, t, first ? first_tool : second_tool, &s, &e) != K_OK) return K_OK;
  const ticks c = ToContentTime(t);
  const double dx = static_cast<double>(e.x) - s.x, dy = static_cast<double>(e.y) - s.y;
  if (kind == pattern_warp::repe) {
    // The tilt has no variable of this effect to go to: a key is kept only where the variable is
    // declared, and nothing is made for it.
    if ((dx != 0 || dy != 0) && FindTimedProperty("qx7_RotationAngle"))
      (void)SetKeyframe(c, "qx7_RotationAngle", -vector_angle(dx, dy) * 180 / std::numbers::pi);
    return K_OK;
  }
  if (first)
    (void)SetKeyframe(c, "pattslant_vert", dy != 0 ? -dx * GetMemberInt("Width", 0) / dy : 0);
  else
    (void)SetKeyframe(c, "pattslant_hori", dx != 0 ? -dy * GetMemberInt("Height", 0) / dx : 0);
  return K_OK;
}

// ---- registration ----------------------------------------------------------------------------------

namespace {

template <pattern_warp Kind>
object* make_warp() {
  return new (std::nothrow) viff_pattwarp(Kind);
}

}  // namespace

kresult register_viff_pattslant_class() {
  (void)register_ranged_float_class("pattslant_vert", -32000, 32000, 0, nullptr);
  (void)register_ranged_float_class("pattslant_hori", -32000, 32000, 0, nullptr);
  a_class* c = register_effect_leaf("viff_pattslant", "keeptilable", make_warp<pattern_warp::slant>);
  if (!c) return K_FAIL;
  (void)c->SetText("vslant", "draw line to indicate vertical slant");
  (void)c->SetText("hslant", "draw line to indicate horizontal slant");
  return K_OK;
}

kresult register_viff_pattwave_class() {
  (void)register_ranged_float_class("pattwave_vars", 0, 0, 0, "floatmmd");
  for (const char* name : {"pattwave_hamp", "pattwave_vamp"})
    (void)register_ranged_float_class(name, 0, 10, 0.1, "pattwave_vars");
  for (const char* name : {"pattwave_hfreq", "pattwave_vfreq"})
    (void)register_ranged_float_class(name, 1, 100, 10, "pattwave_vars");
  for (const char* name : {"pattwave_hpos", "pattwave_vpos"})
    (void)register_ranged_float_class(name, -32000, 32000, 0, "pattwave_vars");
  a_class* c = register_effect_leaf("viff_pattwave", "keeptilable", make_warp<pattern_warp::wave>);
  if (!c) return K_FAIL;
  (void)c->SetText("line", "draw line to indicate vertical slant");
  return K_OK;
}

kresult register_viff_pattrepe_class() {
  (void)register_ranged_float_class("pattrepe_vars", 0, 0, 0, nullptr);
  for (const char* name : kRepeVariables) (void)register_ranged_float_class(name, 0.01, 100, 1, "pattrepe_vars");
  a_class* c = register_effect_leaf("viff_pattrepe", "rotile", make_warp<pattern_warp::repe>);
  if (!c) return K_FAIL;
  (void)c->SetText("tilt", "draw vertical line to indicate tilt");
  return K_OK;
}
