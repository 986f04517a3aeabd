// Row kernels of the pixel effects: plain forms, and SSE2 forms with the same results on x86-64.
#include "plugin/mmeditor/effects/effect_rows.h"

#include <algorithm>
#include <cstring>

#include "plugin/mmeditor/effects/simd.h"
#include "plugin/mmeditor/effects/yuv_rows.h"
#include "sos/vekpix/blend.h"
#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/pixelrows.h"

namespace effect_rows {

void copy_image(const pixelimage& src, pixelimage* dst) {
  if (!dst) return;
  const int w = std::min(src.width, dst->width), h = std::min(src.height, dst->height);
  // Images that start at the same pixel count as one image and are left alone.
  if (w < 1 || h < 1 || src.pixels == dst->pixels) return;
  const size_t bytes = static_cast<size_t>(w) * sizeof(argb);
  renderbands::ForPixelRows(h, w, [&](int y0, int y1) {
    // memmove allows a source row to overlap its own destination row. Overlap between different
    // rows is not covered, because bands may run in any order.
    for (int y = y0; y < y1; y++) std::memmove(dst->Row(y), src.Row(y), bytes);
  });
}

namespace plain {

void grey_row(argb* d, size_t n) {
  for (size_t i = 0; i < n; i++) {
    // The luma of white is trunc(235.045) = 235, so g fits in a byte and can be shifted into each
    // place without a mask.
    const uint32_t g = static_cast<uint32_t>(luma_of(d[i]));
    d[i] = (d[i] & 0xFF000000u) | g << 16 | g << 8 | g;
  }
}

// With a keep byte of 0xF0, two neighbouring values of 31 give 16 with carry 15, then 31 + 15 =
// 46, which gives 32 with carry 14. A keep byte of 0xFF never produces a carry, so that channel
// passes unchanged.
void dither_row(argb* d, size_t n, uint32_t keep) {
  uint32_t carry[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < n; i++) {
    argb out = 0;
    for (int k = 0; k < 4; k++) {
      const uint32_t m = (keep >> (8 * k)) & 0xFF;
      // The cap keeps a sum from spilling into the next channel; whatever lies above 255 is
      // dropped and not carried on.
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
    // The unaligned load and store matter because d may begin at any pixel, for instance in a
    // cropped view.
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
  // At most seven pixels are left for the single-word loop, and a row shorter than eight is
  // handled here entirely.
  for (; i < n; i++) d[i] &= mask;
}

namespace {

// The luma formula trunc(0.257 R + 0.504 G + 0.098 B + 16) in doubles equals floor(n / 1000) of the
// integer n = 257 R + 504 G + 98 B + 16000 except where n / 1000 is whole and the doubles land just
// below it (366 colours). For given R and G one B at most makes n / 1000 whole (98 B is fixed modulo
// 1000 and B < 500), so the colours that land below are one table entry per (R, G): the B that does, or
// 256 for none.
const uint16_t* luma_exceptions() {
  // The static initialiser runs once even when several bands arrive together, and afterwards the
  // table is only read, so no lock is needed.
  static const uint16_t* table = [] {
    static uint16_t t[1 << 16];
    for (int r = 0; r < 256; r++)
      for (int g = 0; g < 256; g++) {
        uint16_t& e = t[r << 8 | g];
        e = 256;
        // c is what 98 B must add to bring n to a multiple of 1000. For R = 0, G = 2 the rest is
        // 17008, so c = 992 and b = 449 × 496 mod 500 = 204; indeed 17008 + 98 × 204 = 37000.
        const int c = (1000000 - (257 * r + 504 * g + 16000) % 1000) % 1000;  // 98 B = c (mod 1000)
        // 98 B and 1000 are both even, so an odd c has no solution; an even one halves to 49 B = c
        // / 2 (mod 500).
        if (c % 2) continue;
        const int b = (449 * (c / 2)) % 500;  // 49 × 449 = 1 (mod 500)
        if (b > 255) continue;
        const argb p = static_cast<argb>(r) << 16 | static_cast<argb>(g) << 8 | static_cast<argb>(b);
        // Only a colour whose double result really differs is stored. The others keep 256, which
        // no blue byte can equal.
        if (luma_of(p) != (257 * r + 504 * g + 98 * b + 16000) / 1000) e = static_cast<uint16_t>(b);
      }
    return t;
  }();
  return table;
}

}  // namespace

// Divides in integers, then takes one off in the few lanes where the double formula lands below a
// whole number, so the result matches plain::grey_row exactly.
void grey_row_sse2(argb* d, size_t n) {
  const uint16_t* exceptions = luma_exceptions();
  const __m128i low_words = _mm_set1_epi32(0x00FF00FF);
  const __m128i blue_red = _mm_set1_epi32(257 << 16 | 98);  // B in the low half, R in the high half
  const __m128i green = _mm_set1_epi32(504);
  const __m128i offset = _mm_set1_epi32(16000);
  // 33555 does not fit a signed 16-bit lane, so the multiply-high has to be the unsigned one.
  const __m128i divide_125 = _mm_set1_epi32(33555);
  const __m128i thousand = _mm_set1_epi32(1000);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(d + i);
    const __m128i px = _mm_loadu_si128(p);
    // The largest sum, for white, is 859 × 255 + 16000 = 235045. Shifted right by 3 it is 29380;
    // the multiply-high gives 15042, and the shift by 6 gives 235.
    const __m128i sum =
        _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_and_si128(px, low_words), blue_red),
                                    _mm_madd_epi16(_mm_and_si128(_mm_srli_epi32(px, 8), _mm_set1_epi32(0xFF)), green)),
                      offset);
    // floor(n / 1000) = floor(floor(n / 8) / 125), and n / 8 < 2^15 sits in the low half of its lane:
    // the division by 125 is a multiply-high by ceil(2^22 / 125) and a shift (exact for these n).
    __m128i q = _mm_srli_epi32(_mm_mulhi_epu16(_mm_srli_epi32(sum, 3), divide_125), 6);
    // A lane is set where q × 1000 equals the sum, meaning the division left no remainder. Only
    // those lanes can be exceptions, so most groups can skip the table.
    const int whole = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_madd_epi16(q, thousand), sum)));
    if (whole) {
      alignas(16) uint32_t lanes[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), q);
      for (int k = 0; k < 4; k++) {
        if (!(whole >> k & 1)) continue;
        const argb c = d[i + static_cast<size_t>(k)];
        // Bits 8 to 23 of the pixel are R << 8 | G, the same index the table was built with. The
        // pixel is read from d, which still holds the original colour because the store comes
        // later.
        if (exceptions[(c >> 8) & 0xFFFF] == (c & 0xFF)) lanes[k]--;
      }
      q = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    }
    // Multiplying by 0x0101 puts q in the blue and green bytes; 235 × 257 = 60395 still fits 16
    // bits, so nothing reaches red, which the shift fills.
    const __m128i grey = _mm_or_si128(_mm_mullo_epi16(q, _mm_set1_epi32(0x0101)), _mm_slli_epi32(q, 16));
    _mm_storeu_si128(p, _mm_or_si128(grey, _mm_and_si128(px, alpha)));
  }
  plain::grey_row(d + i, n - i);
}

// The target attribute allows AVX2 instructions in this function alone. Calling it on a processor
// without them would fault, so has_avx2() must be true first.
__attribute__((target("avx2"))) void grey_row_avx2(argb* d, size_t n) {
  const uint16_t* exceptions = luma_exceptions();
  const __m256i low_words = _mm256_set1_epi32(0x00FF00FF);
  const __m256i blue_red = _mm256_set1_epi32(257 << 16 | 98);
  const __m256i green = _mm256_set1_epi32(504);
  const __m256i offset = _mm256_set1_epi32(16000);
  const __m256i divide_125 = _mm256_set1_epi32(33555);
  const __m256i thousand = _mm256_set1_epi32(1000);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* p = reinterpret_cast<__m256i*>(d + i);
    const __m256i px = _mm256_loadu_si256(p);
    const __m256i sum = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_and_si256(px, low_words), blue_red),
                         _mm256_madd_epi16(_mm256_and_si256(_mm256_srli_epi32(px, 8), _mm256_set1_epi32(0xFF)), green)),
        offset);
    // The same steps as the SSE2 form, eight lanes at a time.
    __m256i q = _mm256_srli_epi32(_mm256_mulhi_epu16(_mm256_srli_epi32(sum, 3), divide_125), 6);
    const int whole = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_madd_epi16(q, thousand), sum)));
    if (whole) {
      // The aligned load and store of a 256-bit register need this 32-byte alignment.
      alignas(32) uint32_t lanes[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), q);
      for (int k = 0; k < 8; k++) {
        if (!(whole >> k & 1)) continue;
        const argb c = d[i + static_cast<size_t>(k)];
        if (exceptions[(c >> 8) & 0xFFFF] == (c & 0xFF)) lanes[k]--;
      }
      q = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
    }
    const __m256i grey = _mm256_or_si256(_mm256_mullo_epi16(q, _mm256_set1_epi32(0x0101)), _mm256_slli_epi32(q, 16));
    _mm256_storeu_si256(p, _mm256_or_si256(grey, _mm256_and_si256(px, alpha)));
  }
  // Up to seven pixels remain: the SSE2 form takes four of them if it can and passes the rest to
  // the plain form.
  grey_row_sse2(d + i, n - i);
}

bool has_avx2() { return __builtin_cpu_supports("avx2"); }

void grey_row(argb* d, size_t n) {
  // The processor is asked once, on the first call, and the answer is kept for all later rows.
  static const bool avx2 = has_avx2();
  if (avx2)
    grey_row_avx2(d, n);
  else
    grey_row_sse2(d, n);
}

namespace {

// Four rows side by side: lane k of a column vector is the pixel of row k.
inline void transpose4(__m128i& a0, __m128i& a1, __m128i& a2, __m128i& a3) {
  // The transpose is its own inverse, so dither_four uses it both to turn rows into columns and to
  // turn them back.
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

// Each pixel needs the carry of the one to its left, so a single row cannot be done four pixels at
// a time. Four independent rows can, with one carry lane for each.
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
    // The columns must go in order from left to right, since each step reads the carry the
    // previous one left.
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
  // The carry continues from the loop above, so the last one to three columns join on without a
  // break in the diffusion.
  for (; x < n; x++) {
    // _mm_set_epi32 takes its highest lane first, so r0 is given last to land in lane 0, where the
    // main loop keeps it.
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

// Six rows make one group of four and two single rows. The rows must not overlap, because a group
// loads pixels from all four before it stores any.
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

void blend_weights_row(const argb* s, argb* d, size_t n, const uint32_t* w) {
  size_t i = 0;
#if defined(__SSE2__)
  // Four pixels at a time in 16-bit lanes, as blend_word: (c w + p (255 − w)) >> 8 per channel, at most
  // 255 × 255, so nothing overflows; each pixel's weight in its four lanes.
  const __m128i z = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  for (; i + 4 <= n; i += 4) {
    const __m128i w32 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
    // The weights are at most 255, so the signed pack leaves them unchanged. The unpacks then
    // repeat each one four times, once per channel: wlo serves pixels 0 and 1, whi pixels 2 and 3.
    const __m128i w16 = _mm_unpacklo_epi16(_mm_packs_epi32(w32, w32), _mm_packs_epi32(w32, w32));
    const __m128i wlo = _mm_unpacklo_epi32(w16, w16), whi = _mm_unpackhi_epi32(w16, w16);
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i* q = reinterpret_cast<__m128i*>(d + i);
    const __m128i p = _mm_loadu_si128(q);
    // With c = 200, p = 100 and weight 128 this is (25600 + 12700) >> 8 = 149. Sums can pass
    // 32767, so the shift must be the logical one.
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(c, z), wlo),
                                                    _mm_mullo_epi16(_mm_unpacklo_epi8(p, z), _mm_sub_epi16(full, wlo))),
                                      8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(c, z), whi),
                                                    _mm_mullo_epi16(_mm_unpackhi_epi8(p, z), _mm_sub_epi16(full, whi))),
                                      8);
    _mm_storeu_si128(q, _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; i++) d[i] = blend_word(s[i], d[i], w[i]);
}

// A failed exchange reloads seen, so the loop retries only while lo is still the smaller, and a
// band can never undo another's better value. The two ends change separately, so they form a pair
// only once all bands have folded.
void range_fold::Fold(int32_t lo, int32_t hi) {
  int32_t seen = lo_.load();
  while (lo < seen && !lo_.compare_exchange_weak(seen, lo)) {
  }
  seen = hi_.load();
  while (hi > seen && !hi_.compare_exchange_weak(seen, hi)) {
  }
}

void channel_range_row(const argb* d, size_t n, int shift, int32_t* lo, int32_t* hi) {
  size_t i = 0;
#if defined(__SSE2__)
  // Smallest and largest of every byte place, then the channel's places.
  __m128i small = _mm_set1_epi8(-1), large = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    small = _mm_min_epu8(small, p);
    large = _mm_max_epu8(large, p);
  }
  // Each lane holds the extremes of every fourth pixel, so all four are folded. If no group of
  // four ran, they are still 255 and 0 and change nothing.
  alignas(16) uint32_t s[4], l[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(s), small);
  _mm_store_si128(reinterpret_cast<__m128i*>(l), large);
  for (int k = 0; k < 4; k++) {
    *lo = std::min(*lo, static_cast<int32_t>((s[k] >> shift) & 0xFF));
    *hi = std::max(*hi, static_cast<int32_t>((l[k] >> shift) & 0xFF));
  }
#endif
  for (; i < n; i++) {
    const int32_t v = static_cast<int32_t>((d[i] >> shift) & 0xFF);
    *lo = std::min(*lo, v);
    *hi = std::max(*hi, v);
  }
}

bool stretch_channel(pixelimage* img, int shift) {
  if (!img || img->width < 1 || img->height < 1 || shift < 0 || shift > 24 || shift % 8) return false;
  // The range starts inside out, so the first band's values replace both ends.
  range_fold range(255, 0);
  const size_t w = static_cast<size_t>(img->width);
  renderbands::ForPixelRows(img->height, img->width, [&](int y0, int y1) {
    int32_t lo = 255, hi = 0;
    for (int y = y0; y < y1; y++) channel_range_row(img->Row(y), w, shift, &lo, &hi);
    range.Fold(lo, hi);
  });
  // The ends are read only after the pass over all rows, because the table needs the extremes of
  // the whole image.
  const int32_t m = range.Lo(), big = range.Hi();
  // A flat channel would divide by zero below, and a full one would map every value to itself.
  if (m >= big || (m == 0 && big == 255)) return false;
  int32_t table[256];
  // With m = 50 and big = 150, the value 100 becomes 50 × 255 / 100 = 127. Entries outside m..big
  // are clamped, though no pixel of this channel uses them.
  for (int32_t v = 0; v < 256; v++) table[v] = std::clamp((v - m) * 255 / (big - m), 0, 255);
  for_each_row(img, [&](argb* row, size_t n) { yuv_rows::channel_table_row(row, n, shift, table); });
  return true;
}

void negate_luma_row(argb* d, size_t n) {
  yuv_rows::yuv_map invert;
  // XOR with 255 is 255 − Y, so a Y of 16 becomes 239.
  invert.y_xor = 255;
  yuv_rows::map_row(d, n, invert);
}

void mask_yuv_row(argb* d, size_t n, uint32_t mask) {
  // The row holds ayuv words until the last step turns them back, so the three calls must stay in
  // this order. A mask of 0xFFF0F0F0 keeps alpha whole and the top four bits of Y, V and U.
  pixelrows::best::rgb_to_ayuv_row(d, n);
  and_row(d, n, mask);
  pixelrows::best::ayuv_to_argb_row(d, n);
}

}  // namespace effect_rows
