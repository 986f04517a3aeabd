// The point repeaters: a copy of the frame drawn at each of the effect's points (QX7EAPoint children),
// scaled by the point's depth, with the parent's source centre on the point. viff_reppfronts draws each
// copy in front of what is there; viff_reppoints only where the frame is not yet opaque, behind it. The
// point tools (with point_depth) and the overlay are the panels' (effect_tools_patterns.cpp).
#pragma once
#include <vector>

#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"

namespace fx {

struct reppfronts {
  // The points, and the parent's source centre at the effect's content time (0 without a parent).
  struct params {
    std::vector<point> points;
    double centre_x, centre_y;
  };
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  static constexpr bool point_depth = true;
  bool behind = false;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
};

// The middle of a frame w × h moved by the parent's source centre: where the copies are centred.
void repeat_centre(const reppfronts::params& p, double w, double h, double* x, double* y);

}  // namespace fx

using viff_reppfronts = effect_class<fx::reppfronts>;

// The scale of a copy at depth z on a frame w wide seen from view distance d: 1 − z / (d × w / 2).
double depth_scale(double z, double d, double w);
