// viff_remperspect: the four marked corners of an area seen in perspective stretched over the whole
// frame (the bilinear blend of the corners, the last member of viff_distort). Its corner tools are the
// panels' (effect_tools_bmfilter.cpp).
#pragma once
#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"

namespace fx {

struct remperspect {
  // The corners: left top, right top, left bottom, right bottom.
  struct params {
    double lt_x, lt_y, rt_x, rt_y, lb_x, lb_y, rb_x, rb_y;
  };
  using scratch = frame_scratch;
  // The eight corner variables only: no crop, and nothing on the panel's variable list.
  static constexpr bool base_variables = false;
  // The whole parent frame replaced; the work image holds the parent's frame as it was afterwards.
  static constexpr compose_mode composition = compose_mode::own;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
  kresult compose(const params& p, pixelimage& source, pixelimage& work, scratch& s) const;
};

// The corner tools, in the order of the corners: their names, the fields of their corner's point and
// their tooltips.
struct corner_tool {
  const char* name;
  double remperspect::params::*x;
  double remperspect::params::*y;
  const char* text;
};
extern const corner_tool kCornerTools[4];

}  // namespace fx

using viff_remperspect = effect_class<fx::remperspect>;

// Registers viff_remperspect under viff_distort with its tool texts: K_OK or K_FAIL.
kresult register_viff_remperspect_class();
