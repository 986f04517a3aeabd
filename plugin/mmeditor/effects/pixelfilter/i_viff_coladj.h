// The colour adjusters: channel offsets in RGB and in YUV, the hue, saturation and luma adjuster, the
// rotations of the colour vector about one axis, the saturation scaler, the tint, and the gradient from
// alpha to two chosen colours. The tint's and the gradient's colour tools are the panels'
// (effect_tools_pixelfilter.cpp).
#pragma once
#include <cstdint>
#include <memory>

#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/effect_params.h"
#include "plugin/mmeditor/effects/frame_scratch.h"

// A pair table (yuv_rows) kept between frames and rebuilt only when its parameters change: each entry is a
// function of them alone. Built on the first frame, so frames allocate nothing.
class pair_table_cache {
 public:
  // The rotation by theta scaled by s, or the scaling by s alone; null without memory.
  const int32_t* Rotation(double theta, double s);
  const int32_t* Scale(double s);

 private:
  const int32_t* Get(bool rotate, double theta, double s);
  std::unique_ptr<int32_t[]> table;
  bool built = false, rotated = false;
  double theta_ = 0, s_ = 0;
};

namespace fx {

// R, G, B and alpha each offset by trunc(variable × 255) and clamped.
struct adjrgb {
  struct params {
    double red, green, blue, alpha;
  };
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch&) const;
};

// Y, U, V and alpha offset likewise between the two conversions.
struct adjyuv {
  struct params {
    double why, you, vee, alpha;
  };
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch&) const;
};

// The rotation variables of the adjusters that turn the colour vector.
struct turn_params {
  double degrees, turns;
};

// Luma shifted and stretched about a centre, chroma turned and scaled.
struct adjhsl {
  struct params : turn_params {
    double saturation, luma_shift, luma_factor, luma_centre;
  };
  struct scratch : frame_scratch {
    pair_table_cache chroma;
  };
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
};

// The colour vector of two channels (at bit places XShift and YShift, each less 128) turned about the
// third channel's axis.
template <int XShift, int YShift>
struct rotplane {
  using params = turn_params;
  struct scratch : frame_scratch {
    pair_table_cache turn;
  };
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
};

// The chroma pair turned.
struct rotyuv {
  using params = turn_params;
  struct scratch : frame_scratch {
    pair_table_cache turn;
  };
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
};

// The chroma pair scaled about 128.
struct saturate {
  struct params {
    double ratio;
  };
  struct scratch : frame_scratch {
    pair_table_cache scale;
  };
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
};

// The colour blended towards a tint by AlphaValue; the result is opaque.
struct tintrgb {
  struct params {
    double red, green, blue, weight;
  };
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch&) const;
};

// Each pixel's colour becomes the blend of the colours "from" and "to" by its own alpha.
struct a2rgbgrad {
  struct params {
    argb from, to;
  };
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch&) const;
};

}  // namespace fx

using viff_adjrgb = effect_class<fx::adjrgb>;
using viff_adjyuv = effect_class<fx::adjyuv>;
using viff_adjhsl = effect_class<fx::adjhsl>;
using viff_rotred = effect_class<fx::rotplane<8, 0>>;     // (G, B)
using viff_rotgreen = effect_class<fx::rotplane<0, 16>>;  // (B, R)
using viff_rotblue = effect_class<fx::rotplane<16, 8>>;   // (R, G)
using viff_rotyuv = effect_class<fx::rotyuv>;
using viff_saturate = effect_class<fx::saturate>;
using viff_tintrgb = effect_class<fx::tintrgb>;
using viff_a2rgbgrad = effect_class<fx::a2rgbgrad>;

// viff_adjrgb, viff_adjyuv, viff_adjhsl, viff_tintrgb (before the quantizers), then viff_rotred,
// viff_rotgreen, viff_rotblue, viff_rotyuv, viff_saturate, under viff_coloradjusters; viff_a2rgbgrad
// under viff_pf_adv. K_OK, or K_FAIL at the first class that cannot be registered.
kresult register_viff_adjuster_classes();
kresult register_viff_rotation_classes();
kresult register_viff_a2rgbgrad_class();
