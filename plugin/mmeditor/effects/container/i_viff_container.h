// Containers: effects whose own children do the work. The parent's frame is copied into the container's
// work image, the children are drawn into it, and the container brings the result back into the parent's
// frame in a way of its own. The pixel-mode members mix channel by channel over the whole frame (their
// crop variables, where they have them, are not read).
#pragma once
#include <algorithm>
#include <cstddef>

#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"
#include "plugin/mmeditor/effects/i_viffect.h"
#include "sos/vekpix/renderbands.h"

// The class-level base of every container: the video effect base unchanged.
class viff_container : public QX7VideoEffect {
 public:
  using base = QX7VideoEffect;
};

namespace fx {

// The common part of the source and the work image mixed row by row, in bands: mix(source row, work
// row, width). Nothing when the two share their pixels.
template <class F>
kresult mix_frames(pixelimage& source, const pixelimage& work, F&& mix) {
  // The work image has the source's size (the frame path allocates it so); the common part is mixed.
  const int w = std::min(source.width, work.width), h = std::min(source.height, work.height);
  if (w < 1 || h < 1 || source.pixels == work.pixels) return K_OK;
  renderbands::ForPixelRows(h, w, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) mix(source.Row(y), work.Row(y), static_cast<size_t>(w));
  });
  return K_OK;
}

// A pixel-mode container without variables of its own (its crop variables are not read):
// Mix(source row, work row, width) over the whole frame.
template <void (*Mix)(argb*, const argb*, size_t)>
struct pixel_mode {
  using params = no_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  static constexpr compose_mode composition = compose_mode::own;
  table<params> Table() const { return {}; }
  kresult compose(const params&, pixelimage& source, pixelimage& work, scratch&) const {
    return mix_frames(source, work, Mix);
  }
};

// Each channel c: (w_c × work + (255 − w_c) × source) >> 8 with w_c from RedValue, GreenValue, BlueValue
// and AlphaValue. No crop variables.
struct conmix {
  struct params {
    double red, green, blue, alpha;
  };
  using scratch = frame_scratch;
  static constexpr bool base_variables = false;
  static constexpr compose_mode composition = compose_mode::own;
  table<params> Table() const;
  kresult compose(const params& p, pixelimage& source, pixelimage& work, scratch&) const;
};

// Every channel (work × a + source × (255 − a)) >> 8 with one opacity a from AlphaValue. No crop
// variables.
struct copaq {
  struct params {
    double opacity;
  };
  using scratch = frame_scratch;
  static constexpr bool base_variables = false;
  static constexpr compose_mode composition = compose_mode::own;
  table<params> Table() const;
  kresult compose(const params& p, pixelimage& source, pixelimage& work, scratch&) const;
};

}  // namespace fx

namespace container_rows {
// The source takes the work image's alpha; its colours; the smaller alpha; the larger alpha.
void take_alpha(argb* s, const argb* w, size_t n);
void take_colours(argb* s, const argb* w, size_t n);
void smaller_alpha(argb* s, const argb* w, size_t n);
void larger_alpha(argb* s, const argb* w, size_t n);
// Every channel weighed by the source pixel's own alpha c (the content shows where the frame is
// opaque), or by 255 − c (where it is transparent).
void by_source_alpha(argb* s, const argb* w, size_t n);
void by_inverse_source_alpha(argb* s, const argb* w, size_t n);
}  // namespace container_rows

using viff_calpha = effect_class<fx::pixel_mode<container_rows::take_alpha>, viff_container>;
using viff_calphi = effect_class<fx::pixel_mode<container_rows::take_colours>, viff_container>;
using viff_calphl = effect_class<fx::pixel_mode<container_rows::smaller_alpha>, viff_container>;
using viff_calphm = effect_class<fx::pixel_mode<container_rows::larger_alpha>, viff_container>;
using viff_destblend = effect_class<fx::pixel_mode<container_rows::by_source_alpha>, viff_container>;
using viff_destbleni = effect_class<fx::pixel_mode<container_rows::by_inverse_source_alpha>, viff_container>;
using viff_conmix = effect_class<fx::conmix, viff_container>;
using viff_copaq = effect_class<fx::copaq, viff_container>;

object* viff_container_factory();
// The pixel-mode members in their order under viff_cont_pixelmode: K_OK, or K_FAIL at the first class
// that cannot be registered.
kresult register_viff_pixelmode_classes();
