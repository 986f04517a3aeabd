// Row kernels of the hot pixel loops: fill, the blends and the running sums of the box filters,
// each in a plain form and, on x86-64, an SSE2 form with the same integer results. pixelimage uses
// pixelrows::best; tests check both forms against the blend rule for every input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sos/vekpix/argb.h"
#include "sos/vekpix/blend.h"
#include "sos/vekpix/colourspace.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pixelrows {

namespace plain {

inline void fill_row(argb* d, size_t n, argb v) {
  for (size_t i = 0; i < n; ++i) d[i] = v;
}

// d = blend_word(s, d, a): all four channels, constant weight.
inline void blend_row(const argb* s, argb* d, size_t n, uint32_t a) {
  for (size_t i = 0; i < n; ++i) d[i] = blend_word(s[i], d[i], a);
}

// d = blend_word_opaque(c, d, a): one colour, constant weight, opaque result.
inline void blend_colour_row(argb c, argb* d, size_t n, uint32_t a) {
  for (size_t i = 0; i < n; ++i) d[i] = blend_word_opaque(c, d[i], a);
}

// d = blend_word_opaque(s, d, alpha of s) where that alpha is not 0.
inline void blend_over_row(const argb* s, argb* d, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = s[i] >> 24;
    if (a != 0) d[i] = blend_word_opaque(s[i], d[i], a);
  }
}

// Each argb word becomes its ayuv word.
inline void rgb_to_ayuv_row(argb* d, size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] = argb_to_ayuv(d[i]);
}

// Each ayuv word becomes its argb word.
inline void ayuv_to_argb_row(argb* d, size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] = ayuv_to_argb(d[i]);
}

// Column sums of the box filters: four 16-bit lanes per column (blue, green, red, alpha), each at
// most 31 × 255. column_update adds the pixels of entering and takes away those of leaving (may be null).
inline void column_update(uint16_t* col, const argb* entering, const argb* leaving, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 4; ++k) {
      col[4 * i + k] = static_cast<uint16_t>(col[4 * i + k] + ((entering[i] >> (8 * k)) & 0xFF) -
                                             (leaving ? ((leaving[i] >> (8 * k)) & 0xFF) : 0));
    }
  }
}

// One output row of a box filter of window width win over the column sums: for each of n outputs,
// finish(word of the four window sums divided by the window's pixel count, alpha sum, centre).
template <class Finish>
void box_row(const uint16_t* col, size_t n, int win, const exact_divider& div, const argb* centres, argb* out,
             Finish finish) {
  uint32_t sum[4] = {0, 0, 0, 0};
  for (int x = 0; x < win; ++x)
    for (int k = 0; k < 4; ++k) sum[k] += col[4 * x + k];
  for (size_t x = 0; x < n; ++x) {
    if (x > 0) {
      for (int k = 0; k < 4; ++k) sum[k] = sum[k] + col[4 * (x + win - 1) + k] - col[4 * (x - 1) + k];
    }
    const argb q = div(sum[0]) | div(sum[1]) << 8 | div(sum[2]) << 16 | div(sum[3]) << 24;
    out[x] = finish(q, sum[3], centres[x]);
  }
}

}  // namespace plain

#if defined(__SSE2__)
namespace sse2 {

inline void fill_row(argb* d, size_t n, argb v) {
  const __m128i vv = _mm_set1_epi32(static_cast<int>(v));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), vv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), vv);
  }
  for (; i < n; ++i) d[i] = v;
}

// (c × w + p × (255 − w)) >> 8 in 16-bit lanes: at most 255 × 255, so nothing overflows.
inline __m128i blend16(__m128i c16, __m128i p16, __m128i w, __m128i nw) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(c16, w), _mm_mullo_epi16(p16, nw)), 8);
}

inline __m128i blend4(__m128i c, __m128i p, __m128i w, __m128i nw) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = blend16(_mm_unpacklo_epi8(c, z), _mm_unpacklo_epi8(p, z), w, nw);
  const __m128i hi = blend16(_mm_unpackhi_epi8(c, z), _mm_unpackhi_epi8(p, z), w, nw);
  return _mm_packus_epi16(lo, hi);
}

inline void blend_row(const argb* s, argb* d, size_t n, uint32_t a) {
  a &= 0xFF;
  const __m128i w = _mm_set1_epi16(static_cast<short>(a));
  const __m128i nw = _mm_set1_epi16(static_cast<short>(255 - a));
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), blend4(c, p, w, nw));
  }
  for (; i < n; ++i) d[i] = blend_word(s[i], d[i], a);
}

inline void blend_colour_row(argb c, argb* d, size_t n, uint32_t a) {
  a &= 0xFF;
  const __m128i w = _mm_set1_epi16(static_cast<short>(a));
  const __m128i nw = _mm_set1_epi16(static_cast<short>(255 - a));
  const __m128i cc = _mm_set1_epi32(static_cast<int>(c));
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(blend4(cc, p, w, nw), opaque));
  }
  for (; i < n; ++i) d[i] = blend_word_opaque(c, d[i], a);
}

inline void blend_over_row(const argb* s, argb* d, size_t n) {
  const __m128i z = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i clo = _mm_unpacklo_epi8(c, z);
    const __m128i chi = _mm_unpackhi_epi8(c, z);
    // Each pixel's alpha (16-bit lane 3 of its four) spread over its four lanes.
    const __m128i wlo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(clo, 0xFF), 0xFF);
    const __m128i whi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(chi, 0xFF), 0xFF);
    const __m128i lo = blend16(clo, _mm_unpacklo_epi8(p, z), wlo, _mm_sub_epi16(full, wlo));
    const __m128i hi = blend16(chi, _mm_unpackhi_epi8(p, z), whi, _mm_sub_epi16(full, whi));
    const __m128i blended = _mm_or_si128(_mm_packus_epi16(lo, hi), opaque);
    // Pixels of alpha 0 keep the destination.
    const __m128i keep = _mm_cmpeq_epi32(_mm_srli_epi32(c, 24), z);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                     _mm_or_si128(_mm_and_si128(keep, p), _mm_andnot_si128(keep, blended)));
  }
  for (; i < n; ++i) {
    const uint32_t a = s[i] >> 24;
    if (a != 0) d[i] = blend_word_opaque(s[i], d[i], a);
  }
}

inline void column_update(uint16_t* col, const argb* entering, const argb* leaving, size_t n) {
  const __m128i z = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + i));
    __m128i lo = _mm_unpacklo_epi8(e, z);
    __m128i hi = _mm_unpackhi_epi8(e, z);
    if (leaving) {
      const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + i));
      lo = _mm_sub_epi16(lo, _mm_unpacklo_epi8(l, z));
      hi = _mm_sub_epi16(hi, _mm_unpackhi_epi8(l, z));
    }
    __m128i* c = reinterpret_cast<__m128i*>(col + 4 * i);
    _mm_storeu_si128(c, _mm_add_epi16(_mm_loadu_si128(c), lo));
    _mm_storeu_si128(c + 1, _mm_add_epi16(_mm_loadu_si128(c + 1), hi));
  }
  plain::column_update(col + 4 * i, entering + i, leaving ? leaving + i : nullptr, n - i);
}

// The luma and chroma formulas evaluated in double lanes with the same operations in the same order
// as the scalar formulas, so every result is bit for bit the same; truncation toward zero, then
// saturation to 0..255 by the packs.
struct yuv_lanes {
  __m128d y, u, v;
};

inline yuv_lanes yuv_formula(__m128d r, __m128d g, __m128d b) {
  const __m128d y = _mm_add_pd(
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(0.257), r), _mm_mul_pd(_mm_set1_pd(0.504), g)),
                 _mm_mul_pd(_mm_set1_pd(0.098), b)),
      _mm_set1_pd(16.0));
  const __m128d u = _mm_add_pd(
      _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(_mm_set1_pd(0.439), b), _mm_mul_pd(_mm_set1_pd(0.291), g)),
                 _mm_mul_pd(_mm_set1_pd(0.148), r)),
      _mm_set1_pd(128.0));
  const __m128d v = _mm_add_pd(
      _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(_mm_set1_pd(0.439), r), _mm_mul_pd(_mm_set1_pd(0.368), g)),
                 _mm_mul_pd(_mm_set1_pd(0.071), b)),
      _mm_set1_pd(128.0));
  return {y, u, v};
}

inline void rgb_to_ayuv_row(argb* d, size_t n) {
  const __m128i m = _mm_set1_epi32(0xFF);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i bi = _mm_and_si128(px, m);
    const __m128i gi = _mm_and_si128(_mm_srli_epi32(px, 8), m);
    const __m128i ri = _mm_and_si128(_mm_srli_epi32(px, 16), m);
    // Pixels 0, 1 and 2, 3 in two double vectors each.
    const yuv_lanes l01 = yuv_formula(_mm_cvtepi32_pd(ri), _mm_cvtepi32_pd(gi), _mm_cvtepi32_pd(bi));
    const yuv_lanes l23 = yuv_formula(_mm_cvtepi32_pd(_mm_shuffle_epi32(ri, 0xEE)),
                                      _mm_cvtepi32_pd(_mm_shuffle_epi32(gi, 0xEE)),
                                      _mm_cvtepi32_pd(_mm_shuffle_epi32(bi, 0xEE)));
    const __m128i y = _mm_unpacklo_epi64(_mm_cvttpd_epi32(l01.y), _mm_cvttpd_epi32(l23.y));
    const __m128i u = _mm_unpacklo_epi64(_mm_cvttpd_epi32(l01.u), _mm_cvttpd_epi32(l23.u));
    const __m128i v = _mm_unpacklo_epi64(_mm_cvttpd_epi32(l01.v), _mm_cvttpd_epi32(l23.v));
    // Saturating packs clamp to 0..255: u and v into bytes 0 and 1, y into byte 2 of each word.
    const __m128i u16 = _mm_packs_epi32(u, y);                  // u0..u3, y0..y3 as int16
    const __m128i v16 = _mm_packs_epi32(v, _mm_setzero_si128());  // v0..v3, 0..0
    const __m128i u8 = _mm_packus_epi16(u16, u16);               // u0..u3, y0..y3 (twice)
    const __m128i v8 = _mm_packus_epi16(v16, v16);               // v0..v3, 0..0
    const __m128i uv = _mm_unpacklo_epi8(u8, v8);                // u0 v0 u1 v1 u2 v2 u3 v3, y0 0 y1 0 ...
    const __m128i ys = _mm_srli_si128(uv, 8);                    // y0 0 y1 0 y2 0 y3 0
    __m128i words = _mm_unpacklo_epi16(uv, ys);  // u v y 0 per word
    words = _mm_or_si128(words, _mm_and_si128(px, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), words);
  }
  plain::rgb_to_ayuv_row(d + i, n - i);
}

// Three int32 lanes of bytes 0..255 each (c0 into byte 0, c1 into byte 1, c2 into byte 2 of each word)
// plus the alpha bytes of px; values are clamped to 0..255 by saturation.
inline __m128i pack_three(__m128i c0, __m128i c1, __m128i c2, __m128i px) {
  const __m128i lo16 = _mm_packs_epi32(c0, c2);                   // c0 x4, c2 x4 as int16
  const __m128i mid16 = _mm_packs_epi32(c1, _mm_setzero_si128());  // c1 x4, 0 x4
  const __m128i lo8 = _mm_packus_epi16(lo16, lo16);
  const __m128i mid8 = _mm_packus_epi16(mid16, mid16);
  const __m128i pairs = _mm_unpacklo_epi8(lo8, mid8);  // c0 c1 per pixel, then c2 0 per pixel
  const __m128i words = _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8));
  return _mm_or_si128(words, _mm_and_si128(px, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
}

inline void ayuv_to_argb_row(argb* d, size_t n) {
  const __m128i m = _mm_set1_epi32(0xFF);
  const __m128i offset = _mm_set1_epi32(128);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i du = _mm_sub_epi32(_mm_and_si128(px, m), offset);
    const __m128i dv = _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(px, 8), m), offset);
    const __m128i yi = _mm_and_si128(_mm_srli_epi32(px, 16), m);
    __m128i rgb[3][2];
    for (int half = 0; half < 2; ++half) {
      const __m128d y = _mm_cvtepi32_pd((half ? _mm_shuffle_epi32(yi, 0xEE) : _mm_shuffle_epi32(yi, 0x44)));
      const __m128d u = _mm_cvtepi32_pd((half ? _mm_shuffle_epi32(du, 0xEE) : _mm_shuffle_epi32(du, 0x44)));
      const __m128d v = _mm_cvtepi32_pd((half ? _mm_shuffle_epi32(dv, 0xEE) : _mm_shuffle_epi32(dv, 0x44)));
      // The same operations in the same order as the scalar formulas.
      rgb[0][half] = _mm_cvttpd_epi32(_mm_add_pd(y, _mm_mul_pd(_mm_set1_pd(1.370705), v)));
      rgb[1][half] = _mm_cvttpd_epi32(
          _mm_sub_pd(_mm_sub_pd(y, _mm_mul_pd(_mm_set1_pd(0.698001), v)), _mm_mul_pd(_mm_set1_pd(0.337633), u)));
      rgb[2][half] = _mm_cvttpd_epi32(_mm_add_pd(y, _mm_mul_pd(_mm_set1_pd(1.732446), u)));
    }
    const __m128i r = _mm_unpacklo_epi64(rgb[0][0], rgb[0][1]);
    const __m128i g = _mm_unpacklo_epi64(rgb[1][0], rgb[1][1]);
    const __m128i b = _mm_unpacklo_epi64(rgb[2][0], rgb[2][1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), pack_three(b, g, r, px));
  }
  plain::ayuv_to_argb_row(d + i, n - i);
}

inline __m128i load_column(const uint16_t* col) {
  return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(col)), _mm_setzero_si128());
}

template <class Finish>
void box_row(const uint16_t* col, size_t n, int win, const exact_divider& div, const argb* centres, argb* out,
             Finish finish) {
  __m128i sum = _mm_setzero_si128();
  for (int x = 0; x < win; ++x) sum = _mm_add_epi32(sum, load_column(col + 4 * x));
  const __m128i mul = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(div.mul)));
  const __m128i high_halves = _mm_set_epi32(-1, 0, -1, 0);
  for (size_t x = 0; x < n; ++x) {
    if (x > 0) {
      sum = _mm_add_epi32(sum, _mm_sub_epi32(load_column(col + 4 * (x + win - 1)), load_column(col + 4 * (x - 1))));
    }
    // floor(sum / count) per lane: (sum × mul) >> 32 with 64-bit products of lanes 0, 2 and 1, 3.
    const __m128i p02 = _mm_mul_epu32(sum, mul);
    const __m128i p13 = _mm_mul_epu32(_mm_srli_epi64(sum, 32), mul);
    const __m128i q = _mm_or_si128(_mm_srli_epi64(p02, 32), _mm_and_si128(p13, high_halves));
    const __m128i q8 = _mm_packus_epi16(_mm_packs_epi32(q, q), _mm_setzero_si128());
    const uint32_t alpha_sum = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(sum, 0xFF)));
    out[x] = finish(static_cast<argb>(_mm_cvtsi128_si32(q8)), alpha_sum, centres[x]);
  }
}

}  // namespace sse2
namespace best = sse2;
#else
namespace best = plain;
#endif

}  // namespace pixelrows
