// Error-diffusion dithers that carry the error along each row.
#pragma once
#include <cstdint>

#include "plugin/mmeditor/effects/i_viff_plain.h"

// The dither of every row of img with the kept bits of each channel (alpha in the high byte).
void dither_image(pixelimage* img, uint32_t keep);

template <uint32_t Keep>
class dither_effect : public plain_video_effect {
 public:
  kresult ProcessFrame(pixelimage* work, ticks, pixelimage*, heapbuffer*) override {
    dither_image(work, Keep);
    return K_OK;
  }
};

// Red, green, blue to 4 bits each (alpha kept); 3-3-2 (alpha kept); 2 bits on all four channels.
class viff_dither12bit final : public dither_effect<0xFFF0F0F0u> {};
class viff_dither8bit332 final : public dither_effect<0xFFE0E0C0u> {};
class viff_dither8bit2222 final : public dither_effect<0xC0C0C0C0u> {};

[[nodiscard]] kresult register_viff_dither_classes();
