// Row kernels of the pixel effects, and the banded walk over an image's rows that runs them.
//
// Each kernel changes its rows in place and reads nothing outside them, so bands of rows may run on any
// number of threads and give the same bytes. Kernels that have an SSE2 form give the same results as
// their plain form (tests compare them over every input).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sos/vekpix/argb.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/renderbands.h"

namespace effect_rows {

// A pixel of a pass through the YUV pair (or a square root) costs about this many copies of a pixel: such
// a pass is bound by the processor, not by memory, and takes bands that many times smaller.
constexpr int kYuvCost = 8;

// f(row pointer, width) for every row of img, in bands; cost: what a pixel of f costs in copies of a
// pixel (1 for a pass bound by memory).
template <class F>
void for_each_row(pixelimage* img, F&& f, int cost = 1) {
  if (!img || img->width < 1 || img->height < 1) return;
  const size_t w = static_cast<size_t>(img->width);
  renderbands::ForPixelRows(img->height, img->width * cost, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) f(img->Row(y), w);
  });
}

// The common part of src copied into dst (top left corners together), in bands.
void copy_image(const pixelimage& src, pixelimage* dst);

// d[i] = blend_word(s[i], d[i], w[i]): all four channels, a weight (0..255) per pixel.
void blend_weights_row(const argb* s, argb* d, size_t n, const uint32_t* w);
// Each word XORed with bits (0x00FFFFFF negates the colours, 0xFF000000 inverts alpha).
void xor_row(argb* d, size_t n, uint32_t bits);
// Each word ANDed with mask (keeps the high bits of each channel).
void and_row(argb* d, size_t n, uint32_t mask);
// Red, green and blue become the video-range luma trunc(0.257 R + 0.504 G + 0.098 B + 16); alpha kept.
void grey_row(argb* d, size_t n);
// Through the YUV pair: (Y, U, V, A) of the pixel, Y inverted, back to RGB.
void negate_luma_row(argb* d, size_t n);
// Through the YUV pair: the ayuv word ANDed with mask (alpha, Y, V, U from the high byte down), back.
void mask_yuv_row(argb* d, size_t n, uint32_t mask);

// The channel at bit place shift (0 blue, 8 green, 16 red, 24 alpha) stretched to the full range: with m
// and M its smallest and largest value over the image, every value v becomes (v − m) × 255 / (M − m)
// (truncated). A flat channel (m ≥ M) or one that spans 0..255 already is left as it is. True when the
// image changed. The per-channel stretch filters, the edge filters and the statistics filters share it.
bool stretch_channel(pixelimage* img, int shift);
// The smallest and largest value of the channel at bit place shift in d[0 .. n), folded into *lo, *hi.
void channel_range_row(const argb* d, size_t n, int shift, int32_t* lo, int32_t* hi);

// A smallest and a largest value that bands of a pass fold their own into (in any order: the same result).
class range_fold {
 public:
  range_fold(int32_t lo, int32_t hi) : lo_(lo), hi_(hi) {}
  void Fold(int32_t lo, int32_t hi);
  int32_t Lo() const { return lo_.load(); }
  int32_t Hi() const { return hi_.load(); }

 private:
  std::atomic<int32_t> lo_, hi_;
};

// Error diffusion along rows: each row from left to right with one carry per channel starting at 0;
// v = min(channel + carry, 255), the channel becomes v & keep and the carry v & ~keep (keep: the kept
// bits of each channel, alpha in the high byte). rows[0 .. count) are independent rows of n pixels.
void dither_rows(argb* const* rows, int count, size_t n, uint32_t keep);

// The plain forms, for the tests.
namespace plain {
void grey_row(argb* d, size_t n);
void dither_row(argb* d, size_t n, uint32_t keep);
}  // namespace plain

// The processor's forms of grey_row (where the build and the processor have them), for the tests.
#if defined(__SSE2__)
void grey_row_sse2(argb* d, size_t n);
void grey_row_avx2(argb* d, size_t n);  // only where has_avx2()
bool has_avx2();
#endif

}  // namespace effect_rows
