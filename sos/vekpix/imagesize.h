// The one size check of every image buffer: sides capped, the byte count computed in 64 bits.
#pragma once

#include <cstdint>

#include "sos/ktext/kresult.h"

// Largest width or height of any image the library holds.
constexpr int64_t max_image_side = 16384;

// VX_OK with *bytes (when given) = w × h × bytes_per_pixel when 1 <= w, h <= max_image_side;
// VX_NOMEM otherwise: a request that cannot be held, reported as running out of memory before any
// size arithmetic can overflow.
inline kresult check_image_size(int64_t w, int64_t h, uint64_t* bytes = nullptr,
                                int64_t bytes_per_pixel = 4) {
  if (w < 1 || h < 1 || w > max_image_side || h > max_image_side || bytes_per_pixel < 1 || bytes_per_pixel > 16) {
    return VX_NOMEM;
  }
  if (bytes) *bytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * static_cast<uint64_t>(bytes_per_pixel);
  return VX_OK;
}
