// The alpha masks and wipes: effects that rewrite only the alpha of their parent's frame, so that the
// parent shows inside a region and is transparent outside it. One variable, wipe_position, runs the
// region from −1 (empty or smallest) to +1 (the whole frame or largest); keyed from −1 to +1 it makes
// a transition. The mask is computed over the whole frame and composed back inside the crop rectangle.
// The ellipse's and the wipe's tools are the panels' (effect_tools_bmfilter.cpp).
#pragma once
#include <cstdint>

#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"

namespace fx {

// wipe_position, read within −1..1 (NaN as 0): a key set beyond the ends (by a tool, by hand or by a
// file) renders as the end it passed.
struct wipe_params {
  double position;
  double Position() const;
};

// The family's own instance: the crop variables and wipe_position; the frame stays as it is.
struct alphamod {
  using params = wipe_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const;
};

// An edge moving across the frame from one side: left (opaque x ≤ d), top (y ≤ d), right (x ≥ d),
// bottom (y ≥ d), d the truncated interpolation between −1 and the far side + 1.
struct wipe_edge {
  enum class side { left, top, right, bottom };
  using params = wipe_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  side from;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch&) const;
};

// A circle about the frame's centre growing from one pixel to beyond the corners, or (shrink) a hole
// closing from beyond the corners; the tests are on integer squared distances.
struct wipe_circle {
  using params = wipe_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  bool shrink;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch&) const;
};

// A soft ellipse by two foci (focus0, focus1) whose edge ramps over qx7_gradient_size of distance sum,
// anti-aliased by the request's sub-steps: opaque inside (viff_am_elli) or outside (viff_am_ello).
struct wipe_ellipse {
  struct params : wipe_params {
    double f0x, f0y, f1x, f1y, gradient;
  };
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  bool outside;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
};

// A soft straight edge swept in any direction (wipe_angle), its ramp steeper as wipe_smoothing falls.
struct wipe {
  struct params : wipe_params {
    double angle, smoothing;
  };
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch&) const;
};

}  // namespace fx

using viff_alphamod = effect_class<fx::alphamod>;
using viff_am_edge = effect_class<fx::wipe_edge>;
using viff_am_circle = effect_class<fx::wipe_circle>;
using viff_am_ellipse = effect_class<fx::wipe_ellipse>;
using viff_am_wipe = effect_class<fx::wipe>;

// wipe_position, viff_alphamod (abstract), the wipe's variables and class, the ellipse masks, the group
// viff_am_simple and its six members: K_FAIL only when viff_alphamod cannot be registered.
kresult register_alphamod_classes();
