// The one size check of every image buffer: sides capped, the byte count computed in 64 bits.
#pragma once

#include <cstdint>

#include "sos/ktext/kresult.h"

// Largest width or height of any image the library holds.
constexpr int64_t max_image_side = 16384;

// VX_OK with *bytes (when given) = w × h × bytes_per_pixel when 1 <= w, h <= max_image_side;
// VX_NOMEM otherwise: a request that cannot be held, reported as running out of memory before any
// size arithmetic can overflow.
[[nodiscard]] inline kresult check_image_size(int64_t w, int64_t h, uint64_t* bytes = nullptr,
                                int64_t bytes_per_pixel = 4) {
  if (w < 1 || h < 1 || w > max_image_side || h > max_image_side || bytes_per_pixel < 1 || bytes_per_pixel > 16) {
    return VX_NOMEM;
  }
  if (bytes) *bytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * static_cast<uint64_t>(bytes_per_pixel);
  return VX_OK;
}

// Whether `data` bytes of coded data could decode to `raw` bytes, for a coding that yields at most
// `ratio` bytes for each byte it reads (0: no such bound is known). A header declares the size of the
// picture before its data: one the rest of the file could never fill is refused before anything is
// allocated for it, while the ratios are each coding's best case, so that no valid file is refused.
inline bool data_can_hold(uint64_t raw, uint64_t data, uint64_t ratio) { return ratio == 0 || raw / ratio <= data; }

// Deflate's best case: a 258-byte match costs at least two bits once the codes are set up.
constexpr uint64_t deflate_max_ratio = 1032;

// A budget of pixels for the images this thread reads from files, beyond the side limits (0: none).
// A viewer sets one around its decode, so that a picture too large to show is refused from its header,
// before its pixels (or a decoder's buffers for them) are held.
inline thread_local int64_t file_image_pixel_budget = 0;
// Set when a file image was refused for the budget; cleared by the code that set the budget.
inline thread_local bool file_image_over_budget = false;

// check_image_size for an image read from a file: also VX_NOMEM when w × h passes this thread's budget.
[[nodiscard]] inline kresult check_file_image_size(int64_t w, int64_t h) {
  if (check_image_size(w, h) != VX_OK) return VX_NOMEM;
  if (file_image_pixel_budget > 0 && w * h > file_image_pixel_budget) {
    file_image_over_budget = true;
    return VX_NOMEM;
  }
  return VX_OK;
}

// Holds a pixel budget for file images on this thread while it lives.
class file_image_budget_scope {
 public:
  explicit file_image_budget_scope(int64_t pixels) : saved_(file_image_pixel_budget) {
    file_image_pixel_budget = pixels;
    file_image_over_budget = false;
  }
  ~file_image_budget_scope() { file_image_pixel_budget = saved_; }
  file_image_budget_scope(const file_image_budget_scope&) = delete;
  file_image_budget_scope& operator=(const file_image_budget_scope&) = delete;

 private:
  int64_t saved_;
};
