// The rule of the pixel-mode containers' weighted mixes, for their tests with and without the kernel.
#pragma once
#include <cstdint>

#include "sos/vekpix/argb.h"

namespace fxtest {

// Each channel (a × w + b × (255 − w)) >> 8, the weights per channel in the order blue, green, red, alpha.
inline argb mix(argb a, argb b, const uint32_t (&w)[4]) {
  argb out = 0;
  for (int k = 0; k < 4; k++)
    out |= ((((a >> (8 * k)) & 0xFF) * w[k] + ((b >> (8 * k)) & 0xFF) * (255 - w[k])) >> 8) << (8 * k);
  return out;
}
inline argb mix(argb a, argb b, uint32_t w) { return mix(a, b, {w, w, w, w}); }

}  // namespace fxtest
