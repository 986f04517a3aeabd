// Whole-frame pixel filters without tools: grey, the RGB and luma negatives, three fixed quantizers,
// and the two quantizers whose bits per channel are variables.
#pragma once
#include <cstddef>

#include "plugin/mmeditor/effects/i_viff_plain.h"

namespace pf_dumb_rows {
void invert_alpha(argb* d, size_t n);
void negate_rgb(argb* d, size_t n);
void quantize_444(argb* d, size_t n);
void quantize_332(argb* d, size_t n);
void quantize_222(argb* d, size_t n);
}  // namespace pf_dumb_rows

// The group's own instance inverts alpha (it is abstract: only a test makes one).
class viff_pf_dumb final : public row_effect<pf_dumb_rows::invert_alpha> {};
class viff_desaturate final : public row_effect<effect_rows::grey_row> {};
class viff_negrgb final : public row_effect<pf_dumb_rows::negate_rgb> {};
class viff_negyuv final : public row_effect<effect_rows::negate_luma_row> {};
class viff_quantize12bit final : public row_effect<pf_dumb_rows::quantize_444> {};
class viff_quantize8bit332 final : public row_effect<pf_dumb_rows::quantize_332> {};
class viff_quantize8bit2222 final : public row_effect<pf_dumb_rows::quantize_222> {};

// The kept bits of a channel for a bit variable: the top trunc(bits) bits (0 to 8).
uint32_t channel_bits_mask(double bits);

// Each channel ANDed with the mask of its bit variable (RedBits, GreenBits, BlueBits, AlphaBits).
class viff_quantrgba final : public plain_video_effect {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};

// Y, U, V and alpha of the YUV pair ANDed with the masks of WhyBits, YouBits, VeeBits, AlphaBits.
class viff_quantyuva final : public plain_video_effect {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};

// viff_pf_dumb (abstract), viff_desaturate, viff_negrgb, viff_negyuv, the group viff_quantize (abstract)
// and its three members; K_OK in every case.
[[nodiscard]] kresult register_viff_pf_dumb_classes();
[[nodiscard]] kresult register_viff_quantrgba_class();
[[nodiscard]] kresult register_viff_quantyuva_class();
