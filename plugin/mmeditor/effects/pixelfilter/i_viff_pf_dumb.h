// Whole-frame pixel filters without tools: grey, the RGB and luma negatives, three fixed quantizers,
// and the two quantizers whose bits per channel are variables.
#pragma once
#include <cstddef>

#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"

namespace pf_dumb_rows {
void invert_alpha(argb* d, size_t n);
void negate_rgb(argb* d, size_t n);
void quantize_444(argb* d, size_t n);
void quantize_332(argb* d, size_t n);
void quantize_222(argb* d, size_t n);
}  // namespace pf_dumb_rows

// The group's own instance inverts alpha (it is abstract: only a test makes one).
using viff_pf_dumb = effect_class<fx::row_pass<pf_dumb_rows::invert_alpha>>;
using viff_desaturate = effect_class<fx::row_pass<effect_rows::grey_row>>;
using viff_negrgb = effect_class<fx::row_pass<pf_dumb_rows::negate_rgb>>;
using viff_negyuv = effect_class<fx::row_pass<effect_rows::negate_luma_row>>;
using viff_quantize12bit = effect_class<fx::row_pass<pf_dumb_rows::quantize_444>>;
using viff_quantize8bit332 = effect_class<fx::row_pass<pf_dumb_rows::quantize_332>>;
using viff_quantize8bit2222 = effect_class<fx::row_pass<pf_dumb_rows::quantize_222>>;

// The kept bits of a channel for a bit variable: the top trunc(bits) bits (0 to 8).
uint32_t channel_bits_mask(double bits);

namespace fx {

// Each channel ANDed with the mask of its bit variable (RedBits, GreenBits, BlueBits, AlphaBits).
struct quantrgba {
  struct params {
    double red, green, blue, alpha;
  };
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch&) const;
};

// Y, U, V and alpha of the YUV pair ANDed with the masks of WhyBits, YouBits, VeeBits, AlphaBits.
struct quantyuva {
  struct params {
    double why, you, vee, alpha;
  };
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch&) const;
};

}  // namespace fx

using viff_quantrgba = effect_class<fx::quantrgba>;
using viff_quantyuva = effect_class<fx::quantyuva>;

// viff_pf_dumb (abstract), viff_desaturate, viff_negrgb, viff_negyuv, the group viff_quantize (abstract)
// and its three members; K_OK in every case.
kresult register_viff_pf_dumb_classes();
kresult register_viff_quantrgba_class();
kresult register_viff_quantyuva_class();
