// The tiled pattern warps: variables, tools and mappings.
#include "plugin/mmeditor/effects/patterns/i_viff_pattwarp.h"

#include <cmath>
#include <new>
#include <numbers>

#include "kernel/a_class.h"
#include "kernel/i_floatmmd.h"
#include "plugin/mmeditor/effects/patterns/mmvpatt_module.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "plugin/mmeditor/effects/warp_map.h"

namespace {

using P = fx::pattwarp::params;
using fx::number;

// Each kind's own variable classes (the wave's under pattwave_vars, the scale's under pattrepe_vars);
// the slant and the wave list theirs on the panel.
constexpr fx::param<P> kSlantVariables[] = {number<P>("pattslant_vert", -32000, 32000, 0, &P::vert),
                                            number<P>("pattslant_hori", -32000, 32000, 0, &P::hori)};
constexpr fx::param<P> kWaveVariables[] = {
    number<P>("pattwave_hamp", 0, 10, 0.1, &P::hamp),       number<P>("pattwave_hfreq", 1, 100, 10, &P::hfreq),
    number<P>("pattwave_hpos", -32000, 32000, 0, &P::hpos), number<P>("pattwave_vamp", 0, 10, 0.1, &P::vamp),
    number<P>("pattwave_vfreq", 1, 100, 10, &P::vfreq),     number<P>("pattwave_vpos", -32000, 32000, 0, &P::vpos)};
constexpr fx::param<P> kRepeVariables[] = {fx::unlisted(number<P>("pattrepe_left", 0.01, 100, 1, &P::left)),
                                           fx::unlisted(number<P>("pattrepe_top", 0.01, 100, 1, &P::top)),
                                           fx::unlisted(number<P>("pattrepe_right", 0.01, 100, 1, &P::right)),
                                           fx::unlisted(number<P>("pattrepe_bottom", 0.01, 100, 1, &P::bottom))};

// The classes of a table, under base.
void register_variables(fx::table<P> rows, const char* base) {
  for (const fx::row& r : rows) register_ranged_float_class(r.name, r.minimum, r.maximum, r.dflt, base);
}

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

namespace fx {

table<pattwarp::params> pattwarp::Table() const {
  switch (kind) {
    case pattern_warp::slant:
      return kSlantVariables;
    case pattern_warp::wave:
      return kWaveVariables;
    case pattern_warp::repe:
      break;
  }
  return kRepeVariables;
}

kresult pattwarp::process(const params& p, pixelimage& frame, scratch& s) const {
  pixelimage* work = &frame;
  pixelimage* scratch = s.image;
  if (!scratch || work->CopyTo(scratch) != VX_OK) return K_FAIL;
  const int w = work->width, h = work->height;
  std::vector<double>& columns = s.columns;
  warp::grid g = warp::substeps_of(s.quality);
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
                      slant_map{double(w), double(h), p.vert, p.hori});
      break;
    case pattern_warp::wave: {
      const double across = wave_length(w, p.hfreq), down = wave_length(h, p.vfreq);
      const double hamp = p.hamp, hpos = p.hpos;
      fill_columns([&](double x) {
        return hamp * (across / std::numbers::pi) * std::sin(2 * std::numbers::pi * (x + hpos) / across);
      });
      warp::run<wrap>(*scratch, work, 0, h, g, every,
                      wave_map{columns.data(), p.vamp, down, p.vpos});
      break;
    }
    case pattern_warp::repe: {
      const double l = at_least(p.left, 0.01), top = at_least(p.top, 0.01);
      const double r = at_least(p.right, 0.01), b = at_least(p.bottom, 0.01);
      const double bx = std::pow(r / l, 1.0 / w), by = std::pow(b / top, 1.0 / h);
      // Without sub-steps one sample a pixel, at the pixel's own corner.
      if (!s.UsesSubsteps()) g = {1, 0, 1};
      fill_columns([&](double x) { return l * std::pow(bx, x); });
      warp::run<wrap>(*scratch, work, 0, h, g, every, repe_map{columns.data(), double(w), double(h), top, by});
      break;
    }
  }
  return K_OK;
}

}  // namespace fx

// ---- registration ----------------------------------------------------------------------------------

namespace {

template <pattern_warp Kind>
object* make_warp() {
  return new (std::nothrow) viff_pattwarp(Kind);
}

}  // namespace

kresult register_viff_pattslant_class() {
  register_variables(kSlantVariables, nullptr);
  a_class* c = register_effect_leaf("viff_pattslant", "keeptilable", make_warp<pattern_warp::slant>);
  if (!c) return K_FAIL;
  c->SetText("vslant", "draw line to indicate vertical slant");
  c->SetText("hslant", "draw line to indicate horizontal slant");
  return K_OK;
}

kresult register_viff_pattwave_class() {
  register_ranged_float_class("pattwave_vars", 0, 0, 0, "floatmmd");
  // The amplitudes, the frequencies, then the positions.
  for (int i : {0, 3, 1, 4, 2, 5}) {
    const fx::row& r = kWaveVariables[i];
    register_ranged_float_class(r.name, r.minimum, r.maximum, r.dflt, "pattwave_vars");
  }
  a_class* c = register_effect_leaf("viff_pattwave", "keeptilable", make_warp<pattern_warp::wave>);
  if (!c) return K_FAIL;
  c->SetText("line", "draw line to indicate vertical slant");
  return K_OK;
}

kresult register_viff_pattrepe_class() {
  register_ranged_float_class("pattrepe_vars", 0, 0, 0, nullptr);
  register_variables(kRepeVariables, "pattrepe_vars");
  a_class* c = register_effect_leaf("viff_pattrepe", "rotile", make_warp<pattern_warp::repe>);
  if (!c) return K_FAIL;
  c->SetText("tilt", "draw vertical line to indicate tilt");
  return K_OK;
}
