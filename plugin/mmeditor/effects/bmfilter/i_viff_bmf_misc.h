// Bitmap filters of the group viff_bmf_misc: mirror and flip, rotate-move-scale, rotation along the
// parent's motion and an alpha gradient along a line. Their angle and line tools are the panels'
// (effect_tools_bmfilter.cpp).
#pragma once
#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"

// Clears target to transparent black and draws src into it turned, moved and scaled with the
// DrawTransformed flags, the target's reference point at its middle during the draw (its own is put
// back after).
void draw_onto_cleared(pixelimage* target, const pixelimage* src, double angle, double x, double y, double sx,
                       double sy, int samples, int flags);

// The rule of viff_alphagrad (and of the gradient generator): the lines through P0 and P1 at right
// angles to P0 P1, made once a frame, and the alpha of a pixel between them.
class alpha_gradient {
 public:
  alpha_gradient(double p0x, double p0y, double p1x, double p1y);
  uint32_t At(double x, double y) const;
  // The point's distances to the line through P0 and to the line through P1.
  void Distances(double x, double y, double* d0, double* d1) const;
  // |P0 P1| + 0.001.
  double Length() const { return h; }

 private:
  double p0x, p0y, p1x, p1y, ux, uy, vx, vy, h;
};

namespace fx {

// Every row reversed (Horizontal), or rows exchanged top for bottom.
template <bool Horizontal>
struct flip {
  using params = no_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const { return {}; }
  kresult process(const params&, pixelimage& frame, scratch&) const {
    if (Horizontal)
      frame.FlipHorizontal();
    else
      frame.FlipVertical();
    return K_OK;
  }
};

// The standard placement variables (edited on the panel's own rows, none on the effect's list).
struct placement_params {
  double x, y, size_x, size_y, degrees, turns;
};
table<placement_params> placement_table();

// The crop rectangle rotated, moved and scaled onto a cleared parent frame.
struct effrms {
  using params = placement_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  static constexpr compose_mode composition = compose_mode::own;
  static constexpr bool reads_crop = true;
  table<params> Table() const { return placement_table(); }
  kresult compose(const params& p, pixelimage& source, pixelimage& work, scratch& s) const;
};

// The whole frame turned by its own angle less the direction of the parent's motion over 40 ms.
struct rotfwd {
  struct params {
    double degrees, motion_x, motion_y;
  };
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  static constexpr compose_mode composition = compose_mode::own;
  table<params> Table() const;
  kresult compose(const params& p, pixelimage& source, pixelimage& work, scratch& s) const;
};

// The points of a line from P0 to P1.
struct line_params {
  double x0, y0, x1, y1;
};

// Alpha rising from the line through VEPoint0 across to the line through VEPoint1 (both perpendicular
// to P0 P1); colours kept. No crop variables: the whole frame is composed back.
struct alphagrad {
  using params = line_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = false;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch&) const;
};

// The rows of the points P0 and P1 (VEPoint0X ... VEPoint1Y), on the panel's list.
table<line_params> line_table();

}  // namespace fx

using viff_l2r = effect_class<fx::flip<true>>;
using viff_t2b = effect_class<fx::flip<false>>;
using viff_effrms = effect_class<fx::effrms>;
using viff_rotfwd = effect_class<fx::rotfwd>;
using viff_alphagrad = effect_class<fx::alphagrad>;

kresult register_viff_bmf_misc_classes();
