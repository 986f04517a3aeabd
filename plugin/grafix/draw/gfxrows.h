// Row kernels of the draw modes that blend (the pixel's alpha is kept): a plain form and, on x86-64,
// an SSE2 form with the same integer results. The bitmap's row writers use gfxrows::best; its tests
// compare the row writers with writing every pixel.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sos/vekpix/argb.h"
#include "sos/vekpix/blend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfxrows {

namespace plain {

// d = blend of s over d with s's alpha, red, green and blue only; pixels of s with alpha 0 leave d.
inline void blend_rgb_row(const argb* s, argb* d, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const uint32_t a = s[i] >> 24;
    if (a) d[i] = (blend_word(s[i], d[i], a) & 0x00FFFFFFu) | (d[i] & 0xFF000000u);
  }
}

// d = blend of the colour over d with weight w (1 .. 255), red, green and blue only.
inline void blend_rgb_colour_row(argb c, argb* d, size_t n, uint32_t w) {
  for (size_t i = 0; i < n; i++) d[i] = (blend_word(c, d[i], w) & 0x00FFFFFFu) | (d[i] & 0xFF000000u);
}

}  // namespace plain

#if defined(__SSE2__)
namespace sse2 {

inline __m128i blend16(__m128i c16, __m128i p16, __m128i w, __m128i nw) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(c16, w), _mm_mullo_epi16(p16, nw)), 8);
}

// Four pixels: the blended red, green and blue under each destination pixel's own alpha; source
// pixels of alpha 0 leave theirs.
inline __m128i blend_rgb4(__m128i c, __m128i p) {
  const __m128i z = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i clo = _mm_unpacklo_epi8(c, z);
  const __m128i chi = _mm_unpackhi_epi8(c, z);
  // Each pixel's alpha (16-bit lane 3 of its four) spread over its four lanes.
  const __m128i wlo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(clo, 0xFF), 0xFF);
  const __m128i whi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(chi, 0xFF), 0xFF);
  const __m128i lo = blend16(clo, _mm_unpacklo_epi8(p, z), wlo, _mm_sub_epi16(full, wlo));
  const __m128i hi = blend16(chi, _mm_unpackhi_epi8(p, z), whi, _mm_sub_epi16(full, whi));
  const __m128i blended = _mm_or_si128(_mm_andnot_si128(alpha, _mm_packus_epi16(lo, hi)), _mm_and_si128(alpha, p));
  const __m128i keep = _mm_cmpeq_epi32(_mm_srli_epi32(c, 24), z);
  return _mm_or_si128(_mm_and_si128(keep, p), _mm_andnot_si128(keep, blended));
}

inline void blend_rgb_row(const argb* s, argb* d, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 4));
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), blend_rgb4(c0, p0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), blend_rgb4(c1, p1));
  }
  for (; i + 4 <= n; i += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), blend_rgb4(c, p));
  }
  plain::blend_rgb_row(s + i, d + i, n - i);
}

inline void blend_rgb_colour_row(argb c, argb* d, size_t n, uint32_t w) {
  w &= 0xFF;
  const __m128i z = _mm_setzero_si128();
  const __m128i ww = _mm_set1_epi16(static_cast<short>(w));
  const __m128i nw = _mm_set1_epi16(static_cast<short>(255 - w));
  const __m128i cc = _mm_set1_epi32(static_cast<int>(c));
  const __m128i clo = _mm_unpacklo_epi8(cc, z);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i lo = blend16(clo, _mm_unpacklo_epi8(p, z), ww, nw);
    const __m128i hi = blend16(clo, _mm_unpackhi_epi8(p, z), ww, nw);
    const __m128i blended = _mm_or_si128(_mm_andnot_si128(alpha, _mm_packus_epi16(lo, hi)), _mm_and_si128(alpha, p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), blended);
  }
  plain::blend_rgb_colour_row(c, d + i, n - i, w);
}

}  // namespace sse2
namespace best = sse2;
#else
namespace best = plain;
#endif

}  // namespace gfxrows
