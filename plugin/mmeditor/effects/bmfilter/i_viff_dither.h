// Error-diffusion dithers that carry the error along each row.
#pragma once
#include <cstdint>

#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"

// The dither of every row of img with the kept bits of each channel (alpha in the high byte).
void dither_image(pixelimage* img, uint32_t keep);

namespace fx {

template <uint32_t Keep>
struct dither {
  using params = no_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const { return {}; }
  kresult process(const params&, pixelimage& frame, scratch&) const {
    dither_image(&frame, Keep);
    return K_OK;
  }
};

}  // namespace fx

// Red, green, blue to 4 bits each (alpha kept); 3-3-2 (alpha kept); 2 bits on all four channels.
using viff_dither12bit = effect_class<fx::dither<0xFFF0F0F0u>>;
using viff_dither8bit332 = effect_class<fx::dither<0xFFE0E0C0u>>;
using viff_dither8bit2222 = effect_class<fx::dither<0xC0C0C0C0u>>;

kresult register_viff_dither_classes();
