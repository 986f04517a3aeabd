// Row kernels of the pixel effects, and the banded walk over an image's rows that runs them.
//
// Each kernel changes its rows in place and reads nothing outside them, so bands of rows may run on any
// number of threads and give the same bytes. Kernels that have an SSE2 form give the same results as
// their plain form (tests compare them over every input).
#pragma once
#include <cstddef>
#include <cstdint>

#include "sos/vekpix/argb.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/renderbands.h"

namespace effect_rows {

// f(row pointer, width) for every row of img, in bands.
template <class F>
void for_each_row(pixelimage* img, F&& f) {
  if (!img || img->width < 1 || img->height < 1) return;
  const size_t w = static_cast<size_t>(img->width);
  renderbands::ForPixelRows(img->height, img->width, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) f(img->Row(y), w);
  });
}

// The common part of src copied into dst (top left corners together), in bands.
void copy_image(const pixelimage& src, pixelimage* dst);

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
