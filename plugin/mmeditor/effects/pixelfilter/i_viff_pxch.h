// The per-channel filters: one fixed operation on one channel each, in six groups under viff_pixelchan:
// negatives, a colour channel or YUV part into alpha, alpha into colour channels, alpha swapped with a
// colour channel, a channel's range stretched to 0..255, and a channel scaled about a centre.
#pragma once
#include <cstddef>
#include <cstdint>

#include "plugin/mmeditor/effects/i_viff_plain.h"

namespace pxch_rows {
void negate_alpha(argb* d, size_t n);
void negate_red(argb* d, size_t n);
void negate_green(argb* d, size_t n);
void negate_blue(argb* d, size_t n);
void negate_luma(argb* d, size_t n);
// (U − 128, V − 128) turned by π.
void negate_hue(argb* d, size_t n);
// The chroma length L becomes 128 − L within 0..127 (pixels without chroma stay).
void negate_saturation(argb* d, size_t n);
void luma_to_alpha(argb* d, size_t n);
void u_to_alpha(argb* d, size_t n);
void v_to_alpha(argb* d, size_t n);
void saturation_to_alpha(argb* d, size_t n);
void red_to_alpha(argb* d, size_t n);
void green_to_alpha(argb* d, size_t n);
void blue_to_alpha(argb* d, size_t n);
void alpha_to_red(argb* d, size_t n);
void alpha_to_green(argb* d, size_t n);
void alpha_to_blue(argb* d, size_t n);
void alpha_to_grey(argb* d, size_t n);
void swap_alpha_red(argb* d, size_t n);
void swap_alpha_green(argb* d, size_t n);
void swap_alpha_blue(argb* d, size_t n);
// Its chroma table (yuv_rows), built once.
const int32_t* saturation_negative_table();
}  // namespace pxch_rows

// A filter that runs one row kernel over the work image; Cost as for effect_rows::for_each_row.
template <void (*Row)(argb*, size_t), int Cost = 1>
class pxch_row_effect : public viff_pixelchan {
 public:
  kresult ProcessFrame(pixelimage* work, ticks, pixelimage*, heapbuffer*) override {
    effect_rows::for_each_row(work, Row, Cost);
    return K_OK;
  }
};

class viff_pxch_na final : public pxch_row_effect<pxch_rows::negate_alpha> {};
class viff_pxch_nr final : public pxch_row_effect<pxch_rows::negate_red> {};
class viff_pxch_ng final : public pxch_row_effect<pxch_rows::negate_green> {};
class viff_pxch_nb final : public pxch_row_effect<pxch_rows::negate_blue> {};
class viff_pxch_ny final : public pxch_row_effect<pxch_rows::negate_luma, effect_rows::kYuvCost> {};
class viff_pxch_nh final : public pxch_row_effect<pxch_rows::negate_hue, effect_rows::kYuvCost> {};
class viff_pxch_ns final : public pxch_row_effect<pxch_rows::negate_saturation, effect_rows::kYuvCost> {};
class viff_y2alpha final : public pxch_row_effect<pxch_rows::luma_to_alpha, effect_rows::kYuvCost> {};
class viff_u2alpha final : public pxch_row_effect<pxch_rows::u_to_alpha, effect_rows::kYuvCost> {};
class viff_v2alpha final : public pxch_row_effect<pxch_rows::v_to_alpha, effect_rows::kYuvCost> {};
class viff_s2alpha final : public pxch_row_effect<pxch_rows::saturation_to_alpha, effect_rows::kYuvCost> {};
class viff_r2alpha final : public pxch_row_effect<pxch_rows::red_to_alpha> {};
class viff_g2alpha final : public pxch_row_effect<pxch_rows::green_to_alpha> {};
class viff_b2alpha final : public pxch_row_effect<pxch_rows::blue_to_alpha> {};
class viff_alpha2r final : public pxch_row_effect<pxch_rows::alpha_to_red> {};
class viff_alpha2g final : public pxch_row_effect<pxch_rows::alpha_to_green> {};
class viff_alpha2b final : public pxch_row_effect<pxch_rows::alpha_to_blue> {};
class viff_alpha2rgb final : public pxch_row_effect<pxch_rows::alpha_to_grey> {};
class viff_swapanr final : public pxch_row_effect<pxch_rows::swap_alpha_red> {};
class viff_swapang final : public pxch_row_effect<pxch_rows::swap_alpha_green> {};
class viff_swapanb final : public pxch_row_effect<pxch_rows::swap_alpha_blue> {};

// The channel at bit place Shift stretched to 0..255 (effect_rows::stretch_channel).
template <int Shift>
class pxch_stretch_effect final : public viff_pixelchan {
 public:
  kresult ProcessFrame(pixelimage* work, ticks, pixelimage*, heapbuffer*) override {
    (void)effect_rows::stretch_channel(work, Shift);
    return K_OK;
  }
};
using viff_pxch_xa = pxch_stretch_effect<24>;
using viff_pxch_xr = pxch_stretch_effect<16>;
using viff_pxch_xg = pxch_stretch_effect<8>;
using viff_pxch_xb = pxch_stretch_effect<0>;

// Y stretched to 0..255 over the image, each pixel then rebuilt from (Y', U, V, A).
class viff_pxch_xy final : public viff_pixelchan {
 public:
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};

// The scaling group: its own instance declares PixChanMulCentre and PixChanMulFactor and leaves the
// frame as it is; each member scales one channel (or Y) about the centre.
class viff_pxch_mul : public viff_pixelchan {
 public:
  kresult DeclareTimeVariables() override;

 protected:
  // v ↦ clamp(trunc(c) + trunc(k × (v − c))) for v = 0..255, c = PixChanMulCentre × 255 and
  // k = PixChanMulFactor at the content time of t; v itself for k = 1.
  void ScaleTable(ticks t, int32_t* table);
};

template <int Shift>
class pxch_scale_effect final : public viff_pxch_mul {
 public:
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage*, heapbuffer*) override;
};
using viff_pxch_ma = pxch_scale_effect<24>;
using viff_pxch_mr = pxch_scale_effect<16>;
using viff_pxch_mg = pxch_scale_effect<8>;
using viff_pxch_mb = pxch_scale_effect<0>;

class viff_pxch_my final : public viff_pxch_mul {
 public:
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};

// The six groups and their members in their fixed order, and the two scaling variables: K_OK, or K_FAIL
// at the first class that cannot be registered (nothing after it is).
kresult register_viff_pxch_classes();
