// The per-channel filters: one fixed operation on one channel each, in six groups under viff_pixelchan:
// negatives, a colour channel or YUV part into alpha, alpha into colour channels, alpha swapped with a
// colour channel, a channel's range stretched to 0..255, and a channel scaled about a centre.
#pragma once
#include <cstddef>
#include <cstdint>

#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"
#include "plugin/mmeditor/effects/yuv_rows.h"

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
using pxch_row_effect = effect_class<fx::row_pass<Row, Cost>, viff_pixelchan>;

using viff_pxch_na = pxch_row_effect<pxch_rows::negate_alpha>;
using viff_pxch_nr = pxch_row_effect<pxch_rows::negate_red>;
using viff_pxch_ng = pxch_row_effect<pxch_rows::negate_green>;
using viff_pxch_nb = pxch_row_effect<pxch_rows::negate_blue>;
using viff_pxch_ny = pxch_row_effect<pxch_rows::negate_luma, effect_rows::kYuvCost>;
using viff_pxch_nh = pxch_row_effect<pxch_rows::negate_hue, effect_rows::kYuvCost>;
using viff_pxch_ns = pxch_row_effect<pxch_rows::negate_saturation, effect_rows::kYuvCost>;
using viff_y2alpha = pxch_row_effect<pxch_rows::luma_to_alpha, effect_rows::kYuvCost>;
using viff_u2alpha = pxch_row_effect<pxch_rows::u_to_alpha, effect_rows::kYuvCost>;
using viff_v2alpha = pxch_row_effect<pxch_rows::v_to_alpha, effect_rows::kYuvCost>;
using viff_s2alpha = pxch_row_effect<pxch_rows::saturation_to_alpha, effect_rows::kYuvCost>;
using viff_r2alpha = pxch_row_effect<pxch_rows::red_to_alpha>;
using viff_g2alpha = pxch_row_effect<pxch_rows::green_to_alpha>;
using viff_b2alpha = pxch_row_effect<pxch_rows::blue_to_alpha>;
using viff_alpha2r = pxch_row_effect<pxch_rows::alpha_to_red>;
using viff_alpha2g = pxch_row_effect<pxch_rows::alpha_to_green>;
using viff_alpha2b = pxch_row_effect<pxch_rows::alpha_to_blue>;
using viff_alpha2rgb = pxch_row_effect<pxch_rows::alpha_to_grey>;
using viff_swapanr = pxch_row_effect<pxch_rows::swap_alpha_red>;
using viff_swapang = pxch_row_effect<pxch_rows::swap_alpha_green>;
using viff_swapanb = pxch_row_effect<pxch_rows::swap_alpha_blue>;

namespace fx {

// The channel at bit place Shift stretched to 0..255 (effect_rows::stretch_channel).
template <int Shift>
struct stretch_channel {
  using params = no_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const { return {}; }
  kresult process(const params&, pixelimage& frame, scratch&) const {
    effect_rows::stretch_channel(&frame, Shift);
    return K_OK;
  }
};

// Y stretched to 0..255 over the image, each pixel then rebuilt from (Y', U, V, A).
struct stretch_luma {
  using params = no_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const { return {}; }
  kresult process(const params&, pixelimage& frame, scratch&) const;
};

// The scaling group's variables: a channel v becomes clamp(trunc(c) + trunc(k × (v − c))) with
// c = centre × 255 and k = factor; v itself for k = 1.
struct scale_params {
  double centre, factor;
};
table<scale_params> channel_scale_table();
void scale_table(const scale_params& p, int32_t* table);

// The scaling group's own instance: its variables, the frame left as it is.
struct channel_scale_group {
  using params = scale_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const { return channel_scale_table(); }
};

// One channel (at bit place Shift) scaled about the centre.
template <int Shift>
struct channel_scale {
  using params = scale_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const { return channel_scale_table(); }
  kresult process(const params& p, pixelimage& frame, scratch&) const {
    int32_t table[256];
    scale_table(p, table);
    effect_rows::for_each_row(&frame, [&](argb* row, size_t n) { yuv_rows::channel_table_row(row, n, Shift, table); });
    return K_OK;
  }
};

// Y scaled about the centre, each pixel rebuilt through the YUV pair.
struct luma_scale {
  using params = scale_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const { return channel_scale_table(); }
  kresult process(const params& p, pixelimage& frame, scratch&) const;
};

}  // namespace fx

using viff_pxch_xa = effect_class<fx::stretch_channel<24>, viff_pixelchan>;
using viff_pxch_xr = effect_class<fx::stretch_channel<16>, viff_pixelchan>;
using viff_pxch_xg = effect_class<fx::stretch_channel<8>, viff_pixelchan>;
using viff_pxch_xb = effect_class<fx::stretch_channel<0>, viff_pixelchan>;
using viff_pxch_xy = effect_class<fx::stretch_luma, viff_pixelchan>;
using viff_pxch_mul = effect_class<fx::channel_scale_group, viff_pixelchan>;
using viff_pxch_ma = effect_class<fx::channel_scale<24>, viff_pixelchan>;
using viff_pxch_mr = effect_class<fx::channel_scale<16>, viff_pixelchan>;
using viff_pxch_mg = effect_class<fx::channel_scale<8>, viff_pixelchan>;
using viff_pxch_mb = effect_class<fx::channel_scale<0>, viff_pixelchan>;
using viff_pxch_my = effect_class<fx::luma_scale, viff_pixelchan>;

// The six groups and their members in their fixed order, and the two scaling variables: K_OK, or K_FAIL
// at the first class that cannot be registered (nothing after it is).
kresult register_viff_pxch_classes();
