// The colour keyers: they change only the alpha of the work image. The hard keyers clear the alpha of
// every pixel inside a box around a key colour (RGBA or YUVA); the soft keyers set it from the weighted
// distance to a key colour through an adjustable curve (RGB or YUV). They compose keeping the source,
// so that after a render the effect's frame holds the unkeyed picture, which the "colorpick" tool
// samples (the tools are the panels', effect_tools_pixelfilter.cpp).
#pragma once
#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"

namespace fx {

class colour_keyer {
 public:
  // The key's parts in the order of the distance sum (red, green, blue, or Y, U, V), the alpha's (the
  // hard keyers), and the soft keyers' curve.
  struct params {
    double value0, value1, value2, alpha_value;
    double tolerance0, tolerance1, tolerance2, alpha_tolerance;
    double colour_tolerance, power, bend;
  };
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  static constexpr compose_mode composition = compose_mode::keep_source;

  colour_keyer(bool soft_key, bool yuv_space) : soft(soft_key), yuv(yuv_space) {}
  // The crop variables' followers, in their fixed order: the key's values (the hard keyers' AlphaValue
  // after them), its tolerances (AlphaTolerance after them), then the soft keyers' ColorTolerance,
  // qx7_powadj_1 and qx7_powadj_2.
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;

  bool IsSoft() const { return soft; }
  bool IsYuv() const { return yuv; }

 private:
  void HardKey(const params& p, pixelimage* work) const;
  void SoftKey(const params& p, pixelimage* work) const;

  bool soft;
  bool yuv;
};

}  // namespace fx

using viff_colour_keyer = effect_class<fx::colour_keyer>;

// viff_keyrgb, viff_kezrgb, viff_keyyuv, viff_kezyuv under viff_keyers, in that order: K_OK, or K_FAIL
// at the first class that cannot be registered.
kresult register_viff_keyer_classes();
