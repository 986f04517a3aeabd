// Row kernels of the pixel effects: plain forms, and SSE2 forms with the same results on x86-64.
#include "plugin/mmeditor/effects/effect_rows.h"

#include <algorithm>
#include <cstring>

#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/pixelrows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace effect_rows {

void copy_image(const pixelimage& src, pixelimage* dst) {
  if (!dst) return;
  const int w = std::min(src.width, dst->width), h = std::min(src.height, dst->height);
  if (w < 1 || h < 1 || src.pixels == dst->pixels) return;
  const size_t bytes = static_cast<size_t>(w) * sizeof(argb);
  renderbands::ForPixelRows(h, w, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) std::memmove(dst->Row(y), src.Row(y), bytes);
  });
}

namespace plain {

void grey_row(argb* d, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const uint32_t g = static_cast<uint32_t>(luma_of(d[i]));
    d[i] = (d[i] & 0xFF000000u) | g << 16 | g << 8 | g;
  }
}

void dither_row(argb* d, size_t n, uint32_t keep) {
  uint32_t carry[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < n; i++) {
    argb out = 0;
    for (int k = 0; k < 4; k++) {
      const uint32_t m = (keep >> (8 * k)) & 0xFF;
      const uint32_t v = std::min<uint32_t>(((d[i] >> (8 * k)) & 0xFF) + carry[k], 255);
      out |= (v & m) << (8 * k);
      carry[k] = v & (255 - m);
    }
    d[i] = out;
  }
}

}  // namespace plain

#if defined(__SSE2__)

void xor_row(argb* d, size_t n, uint32_t bits) {
  const __m128i b = _mm_set1_epi32(static_cast<int>(bits));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i* p = reinterpret_cast<__m128i*>(d + i);
    _mm_storeu_si128(p, _mm_xor_si128(_mm_loadu_si128(p), b));
    _mm_storeu_si128(p + 1, _mm_xor_si128(_mm_loadu_si128(p + 1), b));
  }
  for (; i < n; i++) d[i] ^= bits;
}

void and_row(argb* d, size_t n, uint32_t mask) {
  const __m128i m = _mm_set1_epi32(static_cast<int>(mask));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i* p = reinterpret_cast<__m128i*>(d + i);
    _mm_storeu_si128(p, _mm_and_si128(_mm_loadu_si128(p), m));
    _mm_storeu_si128(p + 1, _mm_and_si128(_mm_loadu_si128(p + 1), m));
  }
  for (; i < n; i++) d[i] &= mask;
}

namespace {

// The luma formula in double lanes, the operations in the order of the scalar formula, so that every
// result is the scalar one bit for bit.
inline __m128i luma4(__m128i px) {
  const __m128i m = _mm_set1_epi32(0xFF);
  const __m128i bi = _mm_and_si128(px, m);
  const __m128i gi = _mm_and_si128(_mm_srli_epi32(px, 8), m);
  const __m128i ri = _mm_and_si128(_mm_srli_epi32(px, 16), m);
  auto y2 = [](__m128d r, __m128d g, __m128d b) {
    return _mm_cvttpd_epi32(_mm_add_pd(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(0.257), r), _mm_mul_pd(_mm_set1_pd(0.504), g)),
                   _mm_mul_pd(_mm_set1_pd(0.098), b)),
        _mm_set1_pd(16.0)));
  };
  const __m128i lo = y2(_mm_cvtepi32_pd(ri), _mm_cvtepi32_pd(gi), _mm_cvtepi32_pd(bi));
  const __m128i hi = y2(_mm_cvtepi32_pd(_mm_shuffle_epi32(ri, 0xEE)), _mm_cvtepi32_pd(_mm_shuffle_epi32(gi, 0xEE)),
                        _mm_cvtepi32_pd(_mm_shuffle_epi32(bi, 0xEE)));
  return _mm_unpacklo_epi64(lo, hi);  // 16 .. 235: no limits needed
}

}  // namespace

void grey_row(argb* d, size_t n) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(d + i);
    const __m128i px = _mm_loadu_si128(p);
    const __m128i y = luma4(px);
    const __m128i grey = _mm_or_si128(_mm_or_si128(y, _mm_slli_epi32(y, 8)), _mm_slli_epi32(y, 16));
    _mm_storeu_si128(p, _mm_or_si128(grey, _mm_and_si128(px, alpha)));
  }
  plain::grey_row(d + i, n - i);
}

namespace {

// Four rows side by side: lane k of a column vector is the pixel of row k.
inline void transpose4(__m128i& a0, __m128i& a1, __m128i& a2, __m128i& a3) {
  const __m128i t0 = _mm_unpacklo_epi32(a0, a1), t1 = _mm_unpacklo_epi32(a2, a3);
  const __m128i t2 = _mm_unpackhi_epi32(a0, a1), t3 = _mm_unpackhi_epi32(a2, a3);
  a0 = _mm_unpacklo_epi64(t0, t1);
  a1 = _mm_unpackhi_epi64(t0, t1);
  a2 = _mm_unpacklo_epi64(t2, t3);
  a3 = _mm_unpackhi_epi64(t2, t3);
}

// One pixel of four rows: the saturating byte add is min(channel + carry, 255).
inline __m128i dither_step(__m128i column, __m128i& carry, __m128i keep) {
  const __m128i v = _mm_adds_epu8(column, carry);
  carry = _mm_andnot_si128(keep, v);
  return _mm_and_si128(v, keep);
}

void dither_four(argb* r0, argb* r1, argb* r2, argb* r3, size_t n, uint32_t keep_bits) {
  const __m128i keep = _mm_set1_epi32(static_cast<int>(keep_bits));
  __m128i carry = _mm_setzero_si128();
  size_t x = 0;
  for (; x + 4 <= n; x += 4) {
    __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x));
    __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x));
    __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + x));
    __m128i a3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r3 + x));
    transpose4(a0, a1, a2, a3);
    a0 = dither_step(a0, carry, keep);
    a1 = dither_step(a1, carry, keep);
    a2 = dither_step(a2, carry, keep);
    a3 = dither_step(a3, carry, keep);
    transpose4(a0, a1, a2, a3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r0 + x), a0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r1 + x), a1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r2 + x), a2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r3 + x), a3);
  }
  for (; x < n; x++) {
    const __m128i col = _mm_set_epi32(static_cast<int>(r3[x]), static_cast<int>(r2[x]), static_cast<int>(r1[x]),
                                      static_cast<int>(r0[x]));
    const __m128i out = dither_step(col, carry, keep);
    r0[x] = static_cast<argb>(_mm_cvtsi128_si32(out));
    r1[x] = static_cast<argb>(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 0x55)));
    r2[x] = static_cast<argb>(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 0xAA)));
    r3[x] = static_cast<argb>(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 0xFF)));
  }
}

}  // namespace

void dither_rows(argb* const* rows, int count, size_t n, uint32_t keep) {
  int k = 0;
  for (; k + 4 <= count; k += 4) dither_four(rows[k], rows[k + 1], rows[k + 2], rows[k + 3], n, keep);
  for (; k < count; k++) plain::dither_row(rows[k], n, keep);
}

#else

void xor_row(argb* d, size_t n, uint32_t bits) {
  for (size_t i = 0; i < n; i++) d[i] ^= bits;
}
void and_row(argb* d, size_t n, uint32_t mask) {
  for (size_t i = 0; i < n; i++) d[i] &= mask;
}
void grey_row(argb* d, size_t n) { plain::grey_row(d, n); }
void dither_rows(argb* const* rows, int count, size_t n, uint32_t keep) {
  for (int k = 0; k < count; k++) plain::dither_row(rows[k], n, keep);
}

#endif

void negate_luma_row(argb* d, size_t n) {
  pixelrows::best::rgb_to_ayuv_row(d, n);
  xor_row(d, n, 0x00FF0000u);
  pixelrows::best::ayuv_to_argb_row(d, n);
}

void mask_yuv_row(argb* d, size_t n, uint32_t mask) {
  pixelrows::best::rgb_to_ayuv_row(d, n);
  and_row(d, n, mask);
  pixelrows::best::ayuv_to_argb_row(d, n);
}

}  // namespace effect_rows
