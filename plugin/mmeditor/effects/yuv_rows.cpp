// Row kernels of the YUV effects: plain forms over the support library's conversions, and AVX2 and AVX-512
// forms that give the same bytes.
#include "plugin/mmeditor/effects/yuv_rows.h"

#include <algorithm>
#include <cmath>

#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/simd.h"
#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/geometry.h"
#include "sos/vekpix/renderbands.h"

namespace yuv_rows {

namespace {

inline int32_t clamp_byte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

inline argb map_pixel(argb p, const yuv_map& m) {
  const ayuv w = argb_to_ayuv(p);
  int32_t y = static_cast<int32_t>((w >> 16) & 0xFF);
  int32_t u = static_cast<int32_t>(w & 0xFF);
  int32_t v = static_cast<int32_t>((w >> 8) & 0xFF);
  if (m.y_table) y = m.y_table[y];
  y ^= m.y_xor;
  if (m.uv_table) {
    const int32_t e = m.uv_table[u | v << 8];
    if (e & kKeepPixel) return p;
    u = e & 0xFF;
    v = (e >> 8) & 0xFF;
  } else if (m.uv_turn) {
    u = std::min(256 - u, 255);
    v = std::min(256 - v, 255);
  }
  return ayuv_to_rgb(clamp_byte(y + m.dy), clamp_byte(u + m.du), clamp_byte(v + m.dv),
                     clamp_byte(static_cast<int32_t>(p >> 24) + m.da));
}

}  // namespace

namespace plain {

void map_row(argb* d, size_t n, const yuv_map& map) {
  for (size_t i = 0; i < n; i++) d[i] = map_pixel(d[i], map);
}

void part_to_alpha_row(argb* d, size_t n, int place) {
  for (size_t i = 0; i < n; i++) d[i] = (d[i] & 0x00FFFFFFu) | ((argb_to_ayuv(d[i]) >> place) & 0xFF) << 24;
}

void chroma_to_alpha_row(argb* d, size_t n) {
  for (size_t i = 0; i < n; i++) d[i] = (d[i] & 0x00FFFFFFu) | static_cast<argb>(chroma_of(d[i])) << 24;
}

void luma_range_row(const argb* d, size_t n, int32_t* lo, int32_t* hi) {
  for (size_t i = 0; i < n; i++) {
    const int32_t y = luma_of(d[i]);
    *lo = std::min(*lo, y);
    *hi = std::max(*hi, y);
  }
}

void pair_table_row(argb* d, size_t n, int x_shift, int y_shift, const int32_t* table) {
  const argb keep = ~(0xFFu << x_shift | 0xFFu << y_shift);
  for (size_t i = 0; i < n; i++) {
    const argb p = d[i];
    const argb e = static_cast<argb>(table[((p >> x_shift) & 0xFF) | ((p >> y_shift) & 0xFF) << 8]);
    d[i] = (p & keep) | (e & 0xFF) << x_shift | ((e >> 8) & 0xFF) << y_shift;
  }
}

void channel_table_row(argb* d, size_t n, int shift, const int32_t* table) {
  const argb keep = ~(0xFFu << shift);
  for (size_t i = 0; i < n; i++)
    d[i] = (d[i] & keep) | static_cast<argb>(table[(d[i] >> shift) & 0xFF]) << shift;
}

void alpha_table_row(argb* d, size_t n, const int32_t* table) {
  for (size_t i = 0; i < n; i++) d[i] = (d[i] & 0xFF000000u) | static_cast<argb>(table[d[i] >> 24]);
}

}  // namespace plain

#if defined(__x86_64__)

#define QX7_AVX2 __attribute__((target("avx2")))

namespace {

// Two signed 16-bit factors in one 32-bit lane, for madd: lo times the low half, hi times the high half.
constexpr int pair16(int lo, int hi) {
  return static_cast<int>((static_cast<uint32_t>(lo) & 0xFFFFu) | (static_cast<uint32_t>(hi) & 0xFFFFu) << 16);
}

// The forward formulas as numerators over 1000: Y = 257 R + 504 G + 98 B + 16000, U = 439 B − 291 G −
// 148 R + 128000, V = 439 R − 368 G − 71 B + 128000, each between 16000 and 240000.
struct forward_part {
  int blue_red;  // factors of B (low half) and R (high half)
  int green;
  int offset;
};
constexpr forward_part kLuma = {pair16(98, 257), pair16(504, 0), 16000};
constexpr forward_part kChromaU = {pair16(439, -148), pair16(-291, 0), 128000};
constexpr forward_part kChromaV = {pair16(-71, 439), pair16(-368, 0), 128000};

QX7_AVX2 inline __m256i numerator(__m256i blue_red, __m256i green, const forward_part& f) {
  return _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(blue_red, _mm256_set1_epi32(f.blue_red)),
                                           _mm256_madd_epi16(green, _mm256_set1_epi32(f.green))),
                          _mm256_set1_epi32(f.offset));
}

// floor(n / 1000) for 0 <= n < 2^18: floor(floor(n / 8) / 125), the division by 125 a multiply-high by
// ceil(2^22 / 125) and a shift, exact while floor(n / 8) < 59000.
QX7_AVX2 inline __m256i div1000(__m256i n) {
  return _mm256_srli_epi32(_mm256_mulhi_epu16(_mm256_srli_epi32(n, 3), _mm256_set1_epi32(33555)), 6);
}

// Lanes where q × 1000 = n: the true value is whole and the double formula may land just below it.
QX7_AVX2 inline __m256i whole(__m256i q, __m256i n) {
  return _mm256_cmpeq_epi32(_mm256_madd_epi16(q, _mm256_set1_epi32(1000)), n);
}

// Where a numerator is whole the double formula may land just below it, and the part is one less. For
// given R and G one B at most makes a numerator whole (the factor of B is a unit modulo 1000 up to the
// factor 2 of Y's 98, and B < 500), so each part has a table over (R, G) of the B whose colour lands below,
// or 256 for none: 366 colours for Y, and a few hundred for U and V.
struct below_tables {
  uint16_t part[3][(1 << 16) + 2];  // Y, U, V; two spare entries for the 32-bit gather of the last one
  // The three in one word, 9 bits each (Y, U, V from the lowest): one gather serves all three parts.
  uint32_t joined[1 << 16];
  // Per part, bit q set where some colour of that part's table has the quotient q: a whole lane whose
  // quotient is not in the set needs no look-up. Greys, black and white (whole U and V, quotient 128)
  // never are.
  alignas(32) uint32_t quotients[3][8];
  // Per part, the smallest quotient of the set and the span up to the largest: a whole lane outside needs
  // no look-up either (U's two colours have 53 and 124, V's lie within 21..127, Y's within 50..224).
  int32_t lowest[3], span[3];
};

const below_tables& below() {
  static const below_tables* tables = [] {
    static below_tables t;
    // numerator = base(R, G) + factor × B for the parts Y, U, V.
    const int factor[3] = {98, 439, -71};
    for (int k = 0; k < 3; k++) {
      // The B (0..255) whose factor × B has each residue modulo 1000, or -1.
      int b_of[1000];
      for (int& b : b_of) b = -1;
      for (int b = 0; b < 256; b++) b_of[((factor[k] * b) % 1000 + 1000) % 1000] = b;
      for (int rg = 0; rg < (1 << 16); rg++) {
        const int r = rg >> 8, g = rg & 0xFF;
        const int base = k == 0 ? 257 * r + 504 * g + 16000 : (k == 1 ? -291 * g - 148 * r : 439 * r - 368 * g) + 128000;
        uint16_t& e = t.part[k][rg];
        e = 256;
        const int b = b_of[(1000 - base % 1000) % 1000];
        if (b < 0) continue;
        const argb p = make_argb(r, g, b, 0);
        const int exact = k == 0 ? luma_of(p) : (k == 1 ? chroma_u_of(p) : chroma_v_of(p));
        if (exact != (base + factor[k] * b) / 1000) e = static_cast<uint16_t>(b);
      }
    }
    for (int rg = 0; rg < (1 << 16); rg++)
      for (int k = 0; k < 3; k++)
        if (const int b = t.part[k][rg]; b < 256) {
          const int r = rg >> 8, g = rg & 0xFF;
          const int q = (k == 0 ? 257 * r + 504 * g + 98 * b + 16000
                                : (k == 1 ? 439 * b - 291 * g - 148 * r : 439 * r - 368 * g - 71 * b) + 128000) /
                        1000;
          t.quotients[k][q >> 5] |= 1u << (q & 31);
        }
    for (int k = 0; k < 3; k++) {
      int lo = 256, hi = -1;
      for (int q = 0; q < 256; q++)
        if (t.quotients[k][q >> 5] >> (q & 31) & 1) {
          lo = std::min(lo, q);
          hi = std::max(hi, q);
        }
      // An empty set: 256 above every quotient, so that no lane is within.
      t.lowest[k] = lo;
      t.span[k] = hi < 0 ? 0 : hi - lo;
    }
    for (int rg = 0; rg < (1 << 16); rg++)
      t.joined[rg] = static_cast<uint32_t>(t.part[0][rg]) | static_cast<uint32_t>(t.part[1][rg]) << 9 |
                     static_cast<uint32_t>(t.part[2][rg]) << 18;
    return &t;
  }();
  return *tables;
}

}  // namespace

namespace avx2 {

namespace {

// The whole lanes of a part whose colour is in its table take one less.
QX7_AVX2 inline __m256i fix_part(__m256i q, __m256i whole_lanes, __m256i rg, __m256i blue, const uint16_t* table) {
  const __m256i e = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(table), rg, 2),
                                     _mm256_set1_epi32(0xFFFF));
  return _mm256_add_epi32(q, _mm256_and_si256(whole_lanes, _mm256_cmpeq_epi32(e, blue)));
}

QX7_AVX2 inline __m256i rg_of(__m256i px) {
  return _mm256_and_si256(_mm256_srli_epi32(px, 8), _mm256_set1_epi32(0xFFFF));  // R << 8 | G
}

QX7_AVX2 inline __m256i blue_red_of(__m256i px) { return _mm256_and_si256(px, _mm256_set1_epi32(0x00FF00FF)); }
QX7_AVX2 inline __m256i green_of(__m256i px) {
  return _mm256_and_si256(_mm256_srli_epi32(px, 8), _mm256_set1_epi32(0xFF));
}

// The whole lanes of part k whose quotient lies within the part's listed span: only those may need the
// look-up (greys, for one, have whole U and V but never a listed colour).
QX7_AVX2 inline __m256i within_span8(__m256i whole_lanes, __m256i q, const below_tables& t, int k) {
  const __m256i off = _mm256_sub_epi32(q, _mm256_set1_epi32(t.lowest[k]));
  return _mm256_and_si256(whole_lanes, _mm256_cmpeq_epi32(_mm256_min_epu32(off, _mm256_set1_epi32(t.span[k])), off));
}

// Y, U and V of eight pixels in 32-bit lanes, as rgb_to_ayuv gives them.
QX7_AVX2 inline void forward8(__m256i px, __m256i* y, __m256i* u, __m256i* v) {
  const __m256i br = blue_red_of(px), g = green_of(px);
  const __m256i ny = numerator(br, g, kLuma), nu = numerator(br, g, kChromaU), nv = numerator(br, g, kChromaV);
  *y = div1000(ny);
  *u = div1000(nu);
  *v = div1000(nv);
  const below_tables& t = below();
  const __m256i wy = within_span8(whole(*y, ny), *y, t, 0), wu = within_span8(whole(*u, nu), *u, t, 1),
                wv = within_span8(whole(*v, nv), *v, t, 2);
  const __m256i w = _mm256_or_si256(_mm256_or_si256(wy, wu), wv);
  if (_mm256_testz_si256(w, w)) return;
  const __m256i rg = rg_of(px), b = _mm256_and_si256(px, _mm256_set1_epi32(0xFF));
  *y = fix_part(*y, wy, rg, b, t.part[0]);
  *u = fix_part(*u, wu, rg, b, t.part[1]);
  *v = fix_part(*v, wv, rg, b, t.part[2]);
}

// One part of rgb_to_ayuv (its place in the ayuv word).
QX7_AVX2 inline __m256i forward_part8(__m256i px, int place) {
  const int k = place == 16 ? 0 : (place == 0 ? 1 : 2);
  const forward_part& f = k == 0 ? kLuma : (k == 1 ? kChromaU : kChromaV);
  const __m256i n = numerator(blue_red_of(px), green_of(px), f);
  const __m256i q = div1000(n);
  const below_tables& t = below();
  const __m256i w = within_span8(whole(q, n), q, t, k);
  if (_mm256_testz_si256(w, w)) return q;
  return fix_part(q, w, rg_of(px), _mm256_and_si256(px, _mm256_set1_epi32(0xFF)), t.part[k]);
}

// ayuv_to_rgb of eight (Y, U, V, A) in 32-bit lanes (A within 0..255). With y whole, trunc(y + c × dv)
// is y + floor(c × dv) except where c × dv is whole (only dv = 0, where both are y), and the floors are
// multiplies and shifts that equal them for every chroma pair: R by 1.370705 ≈ 89831 / 2^16, B by
// 1.732446 ≈ 113537 / 2^16, G by −(0.698001 dv + 0.337633 du) ≈ −(1463815 dv + 708068 du) / 2^21. The
// saturating packs clamp to 0..255.
QX7_AVX2 inline __m256i backward8(__m256i y, __m256i u, __m256i v, __m256i a) {
  const __m256i du = _mm256_sub_epi32(u, _mm256_set1_epi32(128));
  const __m256i dv = _mm256_sub_epi32(v, _mm256_set1_epi32(128));
  const __m256i r = _mm256_add_epi32(y, _mm256_srai_epi32(_mm256_mullo_epi32(dv, _mm256_set1_epi32(89831)), 16));
  const __m256i b = _mm256_add_epi32(y, _mm256_srai_epi32(_mm256_mullo_epi32(du, _mm256_set1_epi32(113537)), 16));
  const __m256i g = _mm256_add_epi32(
      y, _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(dv, _mm256_set1_epi32(-1463815)),
                                            _mm256_mullo_epi32(du, _mm256_set1_epi32(-708068))),
                           21));
  // Per 128-bit half: b0..b3 g0..g3 r0..r3 a0..a3 as bytes, then one pixel after another.
  const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(b, g), _mm256_packs_epi32(r, a));
  const __m256i order =
      _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7,
                       11, 15);
  return _mm256_shuffle_epi8(bytes, order);
}

QX7_AVX2 inline __m256i clamp255(__m256i x) {
  return _mm256_min_epi32(_mm256_max_epi32(x, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

QX7_AVX2 inline __m256i lookup(const int32_t* table, __m256i index) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
}

}  // namespace

bool available() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

QX7_AVX2 void rgb_to_ayuv_row(argb* d, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* p = reinterpret_cast<__m256i*>(d + i);
    const __m256i px = _mm256_loadu_si256(p);
    __m256i y, u, v;
    forward8(px, &y, &u, &v);
    const __m256i w = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(y, 16), _mm256_slli_epi32(v, 8)), u);
    _mm256_storeu_si256(p, _mm256_or_si256(w, _mm256_and_si256(px, _mm256_set1_epi32(static_cast<int>(0xFF000000u)))));
  }
  for (; i < n; i++) d[i] = argb_to_ayuv(d[i]);
}

QX7_AVX2 void ayuv_to_argb_row(argb* d, size_t n) {
  const __m256i m = _mm256_set1_epi32(0xFF);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* p = reinterpret_cast<__m256i*>(d + i);
    const __m256i w = _mm256_loadu_si256(p);
    _mm256_storeu_si256(p, backward8(_mm256_and_si256(_mm256_srli_epi32(w, 16), m), _mm256_and_si256(w, m),
                                     _mm256_and_si256(_mm256_srli_epi32(w, 8), m), _mm256_srli_epi32(w, 24)));
  }
  for (; i < n; i++) d[i] = ayuv_to_argb(d[i]);
}

QX7_AVX2 void map_row(argb* d, size_t n, const yuv_map& map) {
  const bool adds = map.dy || map.du || map.dv || map.da;
  const __m256i y_xor = _mm256_set1_epi32(map.y_xor);
  const __m256i dy = _mm256_set1_epi32(map.dy), du = _mm256_set1_epi32(map.du);
  const __m256i dv = _mm256_set1_epi32(map.dv), da = _mm256_set1_epi32(map.da);
  const __m256i m = _mm256_set1_epi32(0xFF), keep_bit = _mm256_set1_epi32(kKeepPixel);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* p = reinterpret_cast<__m256i*>(d + i);
    const __m256i px = _mm256_loadu_si256(p);
    __m256i y, u, v;
    forward8(px, &y, &u, &v);
    __m256i a = _mm256_srli_epi32(px, 24);
    if (map.y_table) y = lookup(map.y_table, y);
    y = _mm256_xor_si256(y, y_xor);
    __m256i keep = _mm256_setzero_si256();
    if (map.uv_table) {
      const __m256i e = lookup(map.uv_table, _mm256_or_si256(u, _mm256_slli_epi32(v, 8)));
      u = _mm256_and_si256(e, m);
      v = _mm256_and_si256(_mm256_srli_epi32(e, 8), m);
      keep = _mm256_cmpeq_epi32(_mm256_and_si256(e, keep_bit), keep_bit);
    } else if (map.uv_turn) {
      u = _mm256_min_epi32(_mm256_sub_epi32(_mm256_set1_epi32(256), u), m);
      v = _mm256_min_epi32(_mm256_sub_epi32(_mm256_set1_epi32(256), v), m);
    }
    if (adds) {
      y = clamp255(_mm256_add_epi32(y, dy));
      u = clamp255(_mm256_add_epi32(u, du));
      v = clamp255(_mm256_add_epi32(v, dv));
      a = clamp255(_mm256_add_epi32(a, da));
    }
    __m256i out = backward8(y, u, v, a);
    if (map.uv_table) out = _mm256_blendv_epi8(out, px, keep);
    _mm256_storeu_si256(p, out);
  }
  plain::map_row(d + i, n - i, map);
}

QX7_AVX2 void part_to_alpha_row(argb* d, size_t n, int place) {
  const __m256i colours = _mm256_set1_epi32(0x00FFFFFF);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* p = reinterpret_cast<__m256i*>(d + i);
    const __m256i px = _mm256_loadu_si256(p);
    _mm256_storeu_si256(p, _mm256_or_si256(_mm256_and_si256(px, colours), _mm256_slli_epi32(forward_part8(px, place), 24)));
  }
  plain::part_to_alpha_row(d + i, n - i, place);
}

// chroma_of from its numerators: with Un = 439 B − 291 G − 148 R and Vn = 439 R − 368 G − 71 B, the
// measure is trunc(2 √(Un² + Vn²) / 1000), which a float root gives within 1e-4 (six roundings of at
// most 2^-24 of the value, three of them under the root, on a measure below 320). The double formula
// differs from it only by its rounding (about 1e-12), so where the float value keeps 2e-4 away from a
// whole number (or is below 2e-4: a measure of 0 cannot round below 0) its truncation is chroma_of's; the
// rare pixels nearer to one (one in 2,000 of random colours) take chroma_of itself.
QX7_AVX2 void chroma_to_alpha_row(argb* d, size_t n) {
  const __m256i m = _mm256_set1_epi32(0xFF), colours = _mm256_set1_epi32(0x00FFFFFF);
  const __m256 scale = _mm256_set1_ps(1.0f / 500), guard = _mm256_set1_ps(2e-4f), upper = _mm256_set1_ps(1 - 2e-4f);
  const __m256 one = _mm256_set1_ps(1.0f);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* p = reinterpret_cast<__m256i*>(d + i);
    const __m256i px = _mm256_loadu_si256(p);
    const __m256i br = blue_red_of(px), g = green_of(px);
    // Un and Vn are below 2^17, so their floats are exact.
    const __m256 un = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_madd_epi16(br, _mm256_set1_epi32(pair16(439, -148))),
                                                          _mm256_madd_epi16(g, _mm256_set1_epi32(pair16(-291, 0)))));
    const __m256 vn = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_madd_epi16(br, _mm256_set1_epi32(pair16(-71, 439))),
                                                          _mm256_madd_epi16(g, _mm256_set1_epi32(pair16(-368, 0)))));
    const __m256 measure = _mm256_mul_ps(_mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(un, un), _mm256_mul_ps(vn, vn))), scale);
    const __m256i k = _mm256_cvttps_epi32(measure);
    const __m256 fraction = _mm256_sub_ps(measure, _mm256_cvtepi32_ps(k));
    const __m256 near = _mm256_or_ps(_mm256_and_ps(_mm256_cmp_ps(fraction, guard, _CMP_LT_OQ), _mm256_cmp_ps(measure, one, _CMP_GE_OQ)),
                                     _mm256_cmp_ps(fraction, upper, _CMP_GT_OQ));
    _mm256_storeu_si256(p, _mm256_or_si256(_mm256_and_si256(px, colours), _mm256_slli_epi32(_mm256_min_epi32(k, m), 24)));
    if (const int lanes = _mm256_movemask_ps(near))
      for (int l = 0; l < 8; l++)
        if (lanes >> l & 1) d[i + l] = (d[i + l] & 0x00FFFFFFu) | static_cast<argb>(chroma_of(d[i + l])) << 24;
  }
  plain::chroma_to_alpha_row(d + i, n - i);
}

QX7_AVX2 void luma_range_row(const argb* d, size_t n, int32_t* lo, int32_t* hi) {
  __m256i vlo = _mm256_set1_epi32(*lo), vhi = _mm256_set1_epi32(*hi);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i y = forward_part8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i)), 16);
    vlo = _mm256_min_epi32(vlo, y);
    vhi = _mm256_max_epi32(vhi, y);
  }
  alignas(32) int32_t l[8], h[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(l), vlo);
  _mm256_store_si256(reinterpret_cast<__m256i*>(h), vhi);
  for (int k = 0; k < 8; k++) {
    *lo = std::min(*lo, l[k]);
    *hi = std::max(*hi, h[k]);
  }
  plain::luma_range_row(d + i, n - i, lo, hi);
}

QX7_AVX2 void pair_table_row(argb* d, size_t n, int x_shift, int y_shift, const int32_t* table) {
  const __m128i xs = _mm_cvtsi32_si128(x_shift), ys = _mm_cvtsi32_si128(y_shift);
  const __m256i m = _mm256_set1_epi32(0xFF);
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(~(0xFFu << x_shift | 0xFFu << y_shift)));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* p = reinterpret_cast<__m256i*>(d + i);
    const __m256i px = _mm256_loadu_si256(p);
    const __m256i index = _mm256_or_si256(_mm256_and_si256(_mm256_srl_epi32(px, xs), m),
                                          _mm256_slli_epi32(_mm256_and_si256(_mm256_srl_epi32(px, ys), m), 8));
    const __m256i e = lookup(table, index);
    const __m256i parts = _mm256_or_si256(_mm256_sll_epi32(_mm256_and_si256(e, m), xs),
                                          _mm256_sll_epi32(_mm256_and_si256(_mm256_srli_epi32(e, 8), m), ys));
    _mm256_storeu_si256(p, _mm256_or_si256(_mm256_and_si256(px, keep), parts));
  }
  plain::pair_table_row(d + i, n - i, x_shift, y_shift, table);
}

QX7_AVX2 void channel_table_row(argb* d, size_t n, int shift, const int32_t* table) {
  const __m128i s = _mm_cvtsi32_si128(shift);
  const __m256i m = _mm256_set1_epi32(0xFF);
  const __m256i keep = _mm256_set1_epi32(static_cast<int>(~(0xFFu << shift)));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* p = reinterpret_cast<__m256i*>(d + i);
    const __m256i px = _mm256_loadu_si256(p);
    const __m256i e = lookup(table, _mm256_and_si256(_mm256_srl_epi32(px, s), m));
    _mm256_storeu_si256(p, _mm256_or_si256(_mm256_and_si256(px, keep), _mm256_sll_epi32(e, s)));
  }
  plain::channel_table_row(d + i, n - i, shift, table);
}

QX7_AVX2 void alpha_table_row(argb* d, size_t n, const int32_t* table) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* p = reinterpret_cast<__m256i*>(d + i);
    const __m256i px = _mm256_loadu_si256(p);
    _mm256_storeu_si256(p, _mm256_or_si256(_mm256_and_si256(px, alpha), lookup(table, _mm256_srli_epi32(px, 24))));
  }
  plain::alpha_table_row(d + i, n - i, table);
}

}  // namespace avx2

// The same kernels sixteen pixels at a time, for the conversion pair's rows (the heaviest).
#define QX7_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace avx512 {

namespace {

QX7_AVX512 inline __m512i numerator(__m512i blue_red, __m512i green, const forward_part& f) {
  return _mm512_add_epi32(_mm512_add_epi32(_mm512_madd_epi16(blue_red, _mm512_set1_epi32(f.blue_red)),
                                           _mm512_madd_epi16(green, _mm512_set1_epi32(f.green))),
                          _mm512_set1_epi32(f.offset));
}

QX7_AVX512 inline __m512i div1000(__m512i n) {
  return _mm512_srli_epi32(_mm512_mulhi_epu16(_mm512_srli_epi32(n, 3), _mm512_set1_epi32(33555)), 6);
}

QX7_AVX512 inline __mmask16 whole(__m512i q, __m512i n) {
  return _mm512_cmpeq_epi32_mask(_mm512_madd_epi16(q, _mm512_set1_epi32(1000)), n);
}

// Of the whole lanes, those whose quotient q is in the part's set: word q / 32 of the set turned right by
// q mod 32 has the lane's bit at the bottom.
QX7_AVX512 inline __mmask16 listed(__mmask16 lanes, __m512i q, const uint32_t* set) {
  const __m512i words = _mm512_permutexvar_epi32(
      _mm512_srli_epi32(q, 5), _mm512_castsi256_si512(_mm256_load_si256(reinterpret_cast<const __m256i*>(set))));
  return _mm512_mask_test_epi32_mask(lanes, _mm512_rorv_epi32(words, q), _mm512_set1_epi32(1));
}

// Whole lanes are rare in most pictures but common in flat or saturated ones, and a gather is slow: only
// the lanes whose quotient is listed look up their colour.
QX7_AVX512 inline __m512i fix_part(__m512i q, __mmask16 lanes, __m512i px, const uint16_t* table, const uint32_t* set) {
  lanes = listed(lanes, q, set);
  if (!lanes) return q;
  const __m512i rg = _mm512_and_si512(_mm512_srli_epi32(px, 8), _mm512_set1_epi32(0xFFFF));
  const __m512i e = _mm512_and_si512(_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, rg, table, 2),
                                     _mm512_set1_epi32(0xFFFF));
  const __mmask16 below_lanes = _mm512_mask_cmpeq_epi32_mask(lanes, e, _mm512_and_si512(px, _mm512_set1_epi32(0xFF)));
  return _mm512_mask_sub_epi32(q, below_lanes, q, _mm512_set1_epi32(1));
}

// The tables are passed in: a call inside the pixel loop would make every vector register live across
// it, and the loop would keep its values on the stack.
// The offset rides in the green lane: G in the low half, 4 in the high half, whose factor is a quarter of
// the offset (4000 for Y, 32000 for U and V), so that each numerator is two multiply-adds and one add.
QX7_AVX512 inline __m512i numerator4(__m512i blue_red, __m512i green4, const forward_part& f) {
  return _mm512_add_epi32(_mm512_madd_epi16(blue_red, _mm512_set1_epi32(f.blue_red)),
                          _mm512_madd_epi16(green4, _mm512_set1_epi32(f.green | (f.offset / 4) << 16)));
}

// The whole lanes of a part whose quotient lies within the part's listed span.
QX7_AVX512 inline __mmask16 within_span(__mmask16 whole_lanes, __m512i q, const below_tables& t, int k) {
  return _mm512_mask_cmple_epu32_mask(whole_lanes, _mm512_sub_epi32(q, _mm512_set1_epi32(t.lowest[k])),
                                      _mm512_set1_epi32(t.span[k]));
}

// G of sixteen pixels with 4 (for the offset) in the high half of each lane, as numerator4 takes it, and
// the numerator of Y.
QX7_AVX512 inline __m512i green4(__m512i px) {
  return _mm512_or_si512(
      _mm512_shuffle_epi8(px, _mm512_broadcast_i32x4(_mm_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1))),
      _mm512_set1_epi32(4 << 16));
}
QX7_AVX512 inline __m512i luma_numerator(__m512i px) {
  return numerator4(_mm512_and_si512(px, _mm512_set1_epi32(0x00FF00FF)), green4(px), kLuma);
}

// The low 16-bit half of each lane from low, the high half from high (a bitwise select by a constant, not
// a blend, which would need a mask register of its own).
QX7_AVX512 inline __m512i high_half_bits() { return _mm512_set1_epi32(static_cast<int>(0xFFFF0000u)); }
QX7_AVX512 inline __m512i halves_of(__m512i low, __m512i high, __m512i high_bits) {
  return _mm512_ternarylogic_epi32(high, low, high_bits, 0xE4);
}

// A constant for a loop, hidden as the masks are: folded, it would be made again in every round.
QX7_AVX512 inline __m512i held(__m512i v) {
  __asm__("" : "+v"(v));
  return v;
}

// The spans of forward16_unchecked's check in 16-bit halves (U's low, V's high; Y's lowest quotient in
// both), made once before a loop: read from the tables inside it, they would be read again after every
// store.
// The byte masks of the newer instructions' loop come with them, hidden from the compiler's constant
// folding: it would otherwise move each from a general register into a mask register again in every
// round of the loop, on the port the permutes and byte moves need.
struct span_halves {
  __m512i y_lowest, uv_lowest, uv_highest;
  __mmask64 low_bytes, high_halves;  // the low byte of each 16-bit half; bytes 2 and 3 of each lane
  __m512i high_bits;                  // the high 16-bit half of each lane
  __mmask64 first_bytes;              // byte 0 of each lane
  __m512i four;                       // 4 in the high half of each lane
};

QX7_AVX512 inline span_halves spans_of(const below_tables& t) {
  __mmask64 low_bytes = 0x5555555555555555ull, high_halves = 0xCCCCCCCCCCCCCCCCull,
            first_bytes = 0x1111111111111111ull;
  __asm__("" : "+k"(low_bytes), "+k"(high_halves), "+k"(first_bytes));
  return {_mm512_set1_epi16(static_cast<short>(t.lowest[0])), _mm512_set1_epi32(pair16(t.lowest[1], t.lowest[2])),
          _mm512_set1_epi32(pair16(t.lowest[1] + t.span[1], t.lowest[2] + t.span[2])), low_bytes, high_halves,
          held(high_half_bits()), first_bytes, held(_mm512_set1_epi32(4 << 16))};
}

// green4 in one operation: G moved into byte 0 of each lane over the constant with the 4.
QX7_AVX512 inline __m512i green4(__m512i px, const span_halves& spans) {
  return _mm512_mask_shuffle_epi8(spans.four, spans.first_bytes, px, _mm512_broadcast_i32x4(_mm_setr_epi32(1, 5, 9, 13)));
}

// Whether a lane of the 16 may have a part whole within its span, from the quotients (Y's in both halves
// of y2, U's and V's in the halves of uv) and the numerators. U or V is whole within its span when
// n = 1000 × (q held within the span): outside the span the held quotient is not q, and 1000 times it is
// not within q's thousand.
QX7_AVX512 inline bool any_whole_in_span(__m512i y2, __m512i uv, __m512i ny, __m512i nu, __m512i nv,
                                         const span_halves& spans) {
  const __m512i huv = _mm512_min_epu16(_mm512_max_epu16(uv, spans.uv_lowest), spans.uv_highest);
  const __m512i hy = _mm512_max_epu16(y2, spans.y_lowest);
  // The lanes where no part is whole within its span, each compare narrowing the last: some lane is whole
  // unless all sixteen remain.
  __mmask16 none = _mm512_cmpneq_epi32_mask(_mm512_madd_epi16(hy, _mm512_set1_epi32(pair16(1000, 0))), ny);
  none = _mm512_mask_cmpneq_epi32_mask(none, _mm512_madd_epi16(huv, _mm512_set1_epi32(pair16(1000, 0))), nu);
  none = _mm512_mask_cmpneq_epi32_mask(none, _mm512_madd_epi16(huv, _mm512_set1_epi32(pair16(0, 1000))), nv);
  return !_kortestc_mask16_u8(none, none);
}

// Y, U and V of sixteen pixels in 16-bit halves, without the look-up of whole lanes: *y2 has Y in both
// halves of each lane, *uv U in the low half and V in the high one. True where Y of some lane is whole, or
// U or V whole with a quotient in its part's span (forward16 then gives the exact parts; elsewhere these
// are exact). Of Y's span only the lowest quotient is checked: black (Y 16) is the one grey with a whole Y,
// common in pictures, and the span's top leaves out few whole lanes. Greys have whole U and V (128),
// above both their spans.
// The quotients are div1000's, one multiply-high for two halves: floor(n / 8) of U in the low half and of
// V in the high one, of Y in both.
QX7_AVX512 inline bool forward16_unchecked(__m512i px, __m512i* y2, __m512i* uv, const span_halves& spans) {
  const __m512i br = _mm512_and_si512(px, _mm512_set1_epi32(0x00FF00FF)), g = green4(px, spans);
  const __m512i ny = numerator4(br, g, kLuma), nu = numerator4(br, g, kChromaU), nv = numerator4(br, g, kChromaV);
  const __m512i ty = _mm512_shuffle_epi8(
      _mm512_srli_epi32(ny, 3),
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13)));
  const __m512i tuv = halves_of(_mm512_srli_epi32(nu, 3), _mm512_slli_epi32(nv, 13), spans.high_bits);
  const __m512i magic = _mm512_set1_epi16(static_cast<short>(33555));
  *y2 = _mm512_srli_epi16(_mm512_mulhi_epu16(ty, magic), 6);
  *uv = _mm512_srli_epi16(_mm512_mulhi_epu16(tuv, magic), 6);
  return any_whole_in_span(*y2, *uv, ny, nu, nv, spans);
}

QX7_AVX512 inline void forward16(__m512i px, __m512i* y, __m512i* u, __m512i* v, const below_tables& t) {
  const __m512i br = _mm512_and_si512(px, _mm512_set1_epi32(0x00FF00FF));
  // G alone in the low half of each lane (byte 1 moved to byte 0, the rest cleared), 4 in the high half.
  const __m512i g = _mm512_or_si512(
      _mm512_shuffle_epi8(px, _mm512_broadcast_i32x4(_mm_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1))),
      _mm512_set1_epi32(4 << 16));
  const __m512i ny = numerator4(br, g, kLuma), nu = numerator4(br, g, kChromaU), nv = numerator4(br, g, kChromaV);
  *y = div1000(ny);
  *u = div1000(nu);
  *v = div1000(nv);
  const __mmask16 wy = whole(*y, ny), wu = whole(*u, nu), wv = whole(*v, nv);
  if (_kortestz_mask16_u8(_kor_mask16(wy, wu), wv)) return;
  const __mmask16 ly = listed(wy, *y, t.quotients[0]), lu = listed(wu, *u, t.quotients[1]),
                  lv = listed(wv, *v, t.quotients[2]);
  const __mmask16 any = ly | lu | lv;
  if (!any) return;
  const __m512i rg = _mm512_and_si512(_mm512_srli_epi32(px, 8), _mm512_set1_epi32(0xFFFF));
  const __m512i b = _mm512_and_si512(px, _mm512_set1_epi32(0xFF));
  const __m512i e = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), any, rg, t.joined, 4);
  const __m512i nine = _mm512_set1_epi32(0x1FF), one = _mm512_set1_epi32(1);
  *y = _mm512_mask_sub_epi32(*y, _mm512_mask_cmpeq_epi32_mask(ly, _mm512_and_si512(e, nine), b), *y, one);
  *u = _mm512_mask_sub_epi32(*u, _mm512_mask_cmpeq_epi32_mask(lu, _mm512_and_si512(_mm512_srli_epi32(e, 9), nine), b),
                             *u, one);
  *v = _mm512_mask_sub_epi32(*v, _mm512_mask_cmpeq_epi32_mask(lv, _mm512_srli_epi32(e, 18), b), *v, one);
}

// ayuv_to_rgb in 16-bit halves: y2 has Y in both halves of each lane, duv U − 128 in the low half and
// V − 128 in the high one (backward16's alpha16 the alpha in the high half; the low half is not read). As
// backward8:
// B is Y + floor(113537 du / 2^16) = Y + 2 du + floor(−17535 du / 2^16) and R is Y + floor(89831 dv / 2^16)
// = Y + dv + floor(24295 dv / 2^16), both from one signed multiply-high of the two halves; G is
// Y + floor(X / 2^21) with X = −708068 du − 1463815 dv = 2^16 H + L, H = −11 du − 22 dv and
// L = 12828 du − 22023 dv, so floor(X / 2^21) = floor((H + floor(L / 2^16)) / 32). The saturating pack
// clamps to 0..255. backward_parts16 gives B and R (blue_red, in the low and the high half of each lane)
// and G (green, in the low half; its high half is not meant to be read).
QX7_AVX512 inline void backward_parts16(__m512i y2, __m512i duv, __m512i* blue_red, __m512i* green) {
  const __m512i high = _mm512_mulhi_epi16(duv, _mm512_set1_epi32(pair16(-17535, 24295)));
  *blue_red = _mm512_add_epi16(_mm512_add_epi16(high, _mm512_mullo_epi16(duv, _mm512_set1_epi32(pair16(2, 1)))), y2);
  const __m512i h = _mm512_madd_epi16(duv, _mm512_set1_epi32(pair16(-11, -22)));
  const __m512i l = _mm512_madd_epi16(duv, _mm512_set1_epi32(pair16(12828, -22023)));
  *green = _mm512_add_epi32(_mm512_srai_epi32(_mm512_add_epi32(h, _mm512_srai_epi32(l, 16)), 5), y2);
}

// The pixels of blue_red and green_alpha (G in the low half of each lane, alpha in the high one), each
// clamped to 0..255 by the saturating pack. Per 128-bit lane the pack gives B0 R0 B1 R1 B2 R2 B3 R3 G0 A0
// G1 A1 G2 A2 G3 A3; a byte shuffle then puts one pixel after another.
QX7_AVX512 inline __m512i interleaved16(__m512i blue_red, __m512i green_alpha) {
  const __m512i bytes = _mm512_packus_epi16(blue_red, green_alpha);
  const __m512i order = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
  return _mm512_shuffle_epi8(bytes, order);
}

QX7_AVX512 inline __m512i backward16(__m512i y2, __m512i duv, __m512i alpha16, __m512i high_bits) {
  __m512i blue_red, green;
  backward_parts16(y2, duv, &blue_red, &green);
  return interleaved16(blue_red, halves_of(green, alpha16, high_bits));
}

// Y in both halves of each lane (y2) and U | V << 16 of exact Y, U and V in 32-bit lanes.
QX7_AVX512 inline __m512i both_halves(__m512i y) { return _mm512_or_si512(y, _mm512_slli_epi32(y, 16)); }
QX7_AVX512 inline __m512i halves(__m512i u, __m512i v) { return _mm512_or_si512(u, _mm512_slli_epi32(v, 16)); }

}  // namespace

bool available() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}

QX7_AVX512 void rgb_to_ayuv_row(argb* d, size_t n) {
  const below_tables& t = below();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i px = _mm512_loadu_si512(d + i);
    __m512i y, u, v;
    forward16(px, &y, &u, &v, t);
    const __m512i w = _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi32(y, 16), _mm512_slli_epi32(v, 8)), u);
    _mm512_storeu_si512(d + i, _mm512_or_si512(w, _mm512_and_si512(px, _mm512_set1_epi32(static_cast<int>(0xFF000000u)))));
  }
  avx2::rgb_to_ayuv_row(d + i, n - i);
}

QX7_AVX512 void ayuv_to_argb_row(argb* d, size_t n) {
  const __m512i y_both =
      _mm512_broadcast_i32x4(_mm_setr_epi8(2, -1, 2, -1, 6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1));
  const __m512i u_v = _mm512_broadcast_i32x4(_mm_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i w = _mm512_loadu_si512(d + i);
    _mm512_storeu_si512(d + i, backward16(_mm512_shuffle_epi8(w, y_both),
                                          _mm512_sub_epi16(_mm512_shuffle_epi8(w, u_v), _mm512_set1_epi16(128)),
                                          _mm512_srli_epi32(w, 8), high_half_bits()));
  }
  avx2::ayuv_to_argb_row(d + i, n - i);
}

namespace {

// The constants of map_row's loop, made once before it: the loop then keeps them in registers. In 16-bit
// halves: Y's in both, U's in the low half and V's in the high one.
struct map_constants {
  __m512i dy, duv, da, keep_bit, high_bits, alpha_bits;
};

// Everything after Y's table and XOR for sixteen pixels (y2 and uv as forward16_unchecked gives them): U
// and V through their table (or turned), the adds, and back to argb. Uv: 0 none, 1 the table, 2 the
// turn by π.
template <class Ops, int Uv, bool Adds>
QX7_AVX512 __attribute__((always_inline)) inline __m512i finish16(__m512i px, __m512i y2, __m512i uv,
                                                                  const map_constants& c, const int32_t* uv_table) {
  const __m512i m = _mm512_set1_epi16(0xFF), zero = _mm512_setzero_si512();
  __mmask16 keep = 0;
  if constexpr (Uv == 1) {
    const __m512i index = _mm512_shuffle_epi8(
        uv, _mm512_broadcast_i32x4(_mm_setr_epi8(0, 2, -1, -1, 4, 6, -1, -1, 8, 10, -1, -1, 12, 14, -1, -1)));
    const __m512i e = _mm512_i32gather_epi32(index, uv_table, 4);
    uv = _mm512_shuffle_epi8(
        e, _mm512_broadcast_i32x4(_mm_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1)));
    keep = _mm512_test_epi32_mask(e, c.keep_bit);
  } else if constexpr (Uv == 2 && Adds) {
    uv = _mm512_min_epu16(_mm512_sub_epi16(_mm512_set1_epi16(256), uv), m);
  }
  __m512i alpha16;
  if constexpr (Adds) {
    y2 = _mm512_min_epi16(_mm512_max_epi16(_mm512_add_epi16(y2, c.dy), zero), m);
    uv = _mm512_min_epi16(_mm512_max_epi16(_mm512_add_epi16(uv, c.duv), zero), m);
    const __m512i a = _mm512_add_epi32(_mm512_srli_epi32(px, 24), c.da);
    alpha16 = _mm512_slli_epi32(_mm512_min_epi32(_mm512_max_epi32(a, zero), _mm512_set1_epi32(255)), 16);
  }
  __m512i duv;
  if constexpr (Uv == 2 && !Adds)  // the turned parts less 128: 128 − u, at most 127
    duv = _mm512_min_epi16(_mm512_sub_epi16(_mm512_set1_epi16(128), uv), _mm512_set1_epi16(127));
  else
    duv = _mm512_sub_epi16(uv, _mm512_set1_epi16(128));
  __m512i blue_red, green, out;
  Ops::backward_parts(y2, duv, &blue_red, &green);
  if constexpr (Adds) {
    out = interleaved16(blue_red, halves_of(green, alpha16, c.high_bits));
  } else {
    // The pixel's own alpha over whatever the pack made of green's high half.
    out = _mm512_ternarylogic_epi32(px, interleaved16(blue_red, green), c.alpha_bits, 0xE4);
  }
  if constexpr (Uv == 1) return _mm512_mask_blend_epi32(keep, out, px);
  return out;
}

// Blocks of sixteen pixels with a whole lane within its part's span, kept with their place to be done
// again exactly after the run of blocks they are in. Every block is written to the next free slot and only
// a noted one keeps it: the loop has no branch on whole lanes, which come at random places (a block in
// forty in a picture of random colours) and would cost a mispredicted branch each.
struct deferred_blocks {
  static constexpr size_t kBlocks = 64;
  alignas(64) argb pixels[kBlocks][16];
  size_t at[kBlocks];
  // count, plus one when noted.
  QX7_AVX512 size_t Note(size_t count, __m512i px, size_t place, bool noted) {
    _mm512_store_si512(pixels[count], px);
    at[count] = place;
    return count + (noted ? 1 : 0);
  }
  QX7_AVX512 __m512i Pixels(size_t k) const { return _mm512_load_si512(pixels[k]); }
};

QX7_AVX512 inline map_constants constants_of(const yuv_map& map) {
  return {_mm512_set1_epi16(static_cast<short>(map.dy)),
          _mm512_set1_epi32(pair16(map.du, map.dv)), _mm512_set1_epi32(map.da), _mm512_set1_epi32(kKeepPixel), held(high_half_bits()),
          held(_mm512_set1_epi32(static_cast<int>(0xFF000000u)))};
}

QX7_AVX512 inline __m512i xor_of(const yuv_map& map) { return _mm512_set1_epi16(static_cast<short>(map.y_xor)); }

// Y's table and XOR of map_row's loop, made from the map inside the function of the loop (so that the
// loop keeps them in registers): neither, the XOR alone, the table looked up by gathers, or the table with
// the XOR in it held in four registers for byte permutes. Each takes and gives Y in both halves of each
// lane.
struct no_y_table {
  QX7_AVX512 explicit no_y_table(const yuv_map&) {}
  QX7_AVX512 __m512i operator()(__m512i y2) const { return y2; }
};

struct xored_y {
  __m512i y_xor;
  QX7_AVX512 explicit xored_y(const yuv_map& map) : y_xor(xor_of(map)) {}
  QX7_AVX512 __m512i operator()(__m512i y2) const { return _mm512_xor_si512(y2, y_xor); }
};

struct gathered_y_table {
  const int32_t* table;
  __m512i y_xor;
  QX7_AVX512 explicit gathered_y_table(const yuv_map& map) : table(map.y_table), y_xor(xor_of(map)) {}
  QX7_AVX512 __m512i operator()(__m512i y2) const {
    const __m512i y = _mm512_i32gather_epi32(_mm512_and_si512(y2, _mm512_set1_epi32(0xFFFF)), table, 4);
    return _mm512_xor_si512(both_halves(y), y_xor);
  }
};

// The byte permutes, the word dot products and the bit-field moves (VBMI and VNNI) of newer processors.
#define QX7_AVX512_MODERN __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vnni")))

// Two byte permutes of 128 entries each, the index's top bit choosing between them. Each permute writes
// only its own bytes and keeps the rest of its index operand: the upper half's first, over the index, then
// the lower half's over what that left, so that no blend and no mask of the result is needed. The high
// byte of each half is 0 and stays in the lower half's bytes: entry 0 of the table, which Y (16..235)
// never reads, is made 0 for it.
struct permuted_y_table {
  __m512i part[4];
  QX7_AVX512_MODERN explicit permuted_y_table(const yuv_map& map) {
    alignas(64) uint8_t bytes[256];
    for (int k = 0; k < 256; k++) bytes[k] = static_cast<uint8_t>(map.y_table[k] ^ map.y_xor);
    bytes[0] = 0;
    for (int k = 0; k < 4; k++) part[k] = _mm512_load_si512(bytes + 64 * k);
  }
  QX7_AVX512_MODERN __m512i operator()(__m512i index) const {
    const __mmask64 upper = _mm512_movepi8_mask(index);
    const __m512i high = _mm512_mask2_permutex2var_epi8(part[2], index, upper, part[3]);
    return _mm512_mask2_permutex2var_epi8(part[0], high, _knot_mask64(upper), part[1]);
  }
};

// The conversions of map_row's loop: AVX-512F and BW alone, or with the newer instructions.
struct base_ops {
  QX7_AVX512 static bool forward(__m512i px, __m512i* y2, __m512i* uv, const span_halves& spans) {
    return forward16_unchecked(px, y2, uv, spans);
  }
  QX7_AVX512 static void backward_parts(__m512i y2, __m512i duv, __m512i* blue_red, __m512i* green) {
    backward_parts16(y2, duv, blue_red, green);
  }
};

// As forward16_unchecked and backward16 with each numerator's second product added by a dot product
// and the 16-bit fields moved by bit-field moves (which leave the multiplier's port to the multiplies).
struct modern_ops {
  // numerator4 with the second product added by the dot product.
  QX7_AVX512_MODERN static __m512i numerator(__m512i blue_red, __m512i green4, const forward_part& f) {
    return _mm512_dpwssd_epi32(_mm512_madd_epi16(blue_red, _mm512_set1_epi32(f.blue_red)), green4,
                               _mm512_set1_epi32(f.green | (f.offset / 4) << 16));
  }
  QX7_AVX512_MODERN static bool forward(__m512i px, __m512i* y2, __m512i* uv, const span_halves& spans) {
    const __m512i br = _mm512_and_si512(px, _mm512_set1_epi32(0x00FF00FF)), g = green4(px, spans);
    const __m512i ny = numerator(br, g, kLuma), nu = numerator(br, g, kChromaU), nv = numerator(br, g, kChromaV);
    // floor(n / 8) (bits 3 to 18 of each lane) into both halves, or U's into the low half and V's into the
    // high one.
    const __m512i eighths = _mm512_set1_epi64(0x2B232B230B030B03);  // bits 3, 11, 3, 11 of each lane
    const __m512i ty = _mm512_multishift_epi64_epi8(eighths, ny);
    const __m512i tuv = _mm512_mask_multishift_epi64_epi8(_mm512_multishift_epi64_epi8(eighths, nu),
                                                           spans.high_halves, eighths, nv);
    // The quotient, bits 6 to 13 of each half of the multiply-high, into the half's low byte.
    const __m512i sixths = _mm512_set1_epi64(0x0036002600160006);
    const __m512i magic = _mm512_set1_epi16(static_cast<short>(33555));
    *y2 = _mm512_maskz_multishift_epi64_epi8(spans.low_bytes, sixths, _mm512_mulhi_epu16(ty, magic));
    *uv = _mm512_maskz_multishift_epi64_epi8(spans.low_bytes, sixths, _mm512_mulhi_epu16(tuv, magic));
    return any_whole_in_span(*y2, *uv, ny, nu, nv, spans);
  }
  QX7_AVX512_MODERN static void backward_parts(__m512i y2, __m512i duv, __m512i* blue_red, __m512i* green) {
    const __m512i high = _mm512_mulhi_epi16(duv, _mm512_set1_epi32(pair16(-17535, 24295)));
    *blue_red = _mm512_add_epi16(_mm512_add_epi16(high, _mm512_mullo_epi16(duv, _mm512_set1_epi32(pair16(2, 1)))), y2);
    const __m512i l = _mm512_madd_epi16(duv, _mm512_set1_epi32(pair16(12828, -22023)));
    const __m512i h = _mm512_dpwssd_epi32(_mm512_srai_epi32(l, 16), duv, _mm512_set1_epi32(pair16(-11, -22)));
    *green = _mm512_add_epi32(_mm512_srai_epi32(h, 5), y2);
  }
};

// map_row for one kind of map, so that the loop holds only what the map uses. Always inlined: its caller
// has the instruction set of Ops and of the look-up and inlines them too, so that the loop has no call.
template <class Ops, class YTable, int Uv, bool Adds>
QX7_AVX512 __attribute__((always_inline)) inline void map_loop(argb* d, size_t n, const yuv_map& map,
                                                              const below_tables& t, const YTable& y_table) {
  const map_constants c = constants_of(map);
  const span_halves spans = spans_of(t);
  deferred_blocks later;
  size_t i = 0;
  while (i + 16 <= n) {
    const size_t end = std::min(n & ~size_t{15}, i + 16 * deferred_blocks::kBlocks);
    size_t count = 0;
    for (; i < end; i += 16) {
      const __m512i px = _mm512_loadu_si512(d + i);
      __m512i y2, uv;
      const bool whole_lanes = Ops::forward(px, &y2, &uv, spans);
      _mm512_storeu_si512(d + i, finish16<Ops, Uv, Adds>(px, y_table(y2), uv, c, map.uv_table));
      count = later.Note(count, px, i, whole_lanes);
    }
    for (size_t k = 0; k < count; k++) {
      const __m512i px = later.Pixels(k);
      __m512i y, u, v;
      forward16(px, &y, &u, &v, t);
      _mm512_storeu_si512(d + later.at[k],
                          finish16<Ops, Uv, Adds>(px, y_table(both_halves(y)), halves(u, v), c, map.uv_table));
    }
  }
  avx2::map_row(d + i, n - i, map);
}

// map_row for one instruction set (its target attribute, its conversions): the chroma kind, then
// whether there are adds. The attribute has to sit on each function that makes the Y table and runs the
// loop, so the two sets are two instances of one macro rather than of one template.
#define QX7_MAP_KIND_ROWS(name, target, Ops)                                     \
  template <class YTable, int Uv>                                                \
  target void name(argb* d, size_t n, const yuv_map& map, const below_tables& t) { \
    const YTable y_table(map);                                                   \
    if (map.dy || map.du || map.dv || map.da)                                    \
      map_loop<Ops, YTable, Uv, true>(d, n, map, t, y_table);                    \
    else                                                                         \
      map_loop<Ops, YTable, Uv, false>(d, n, map, t, y_table);                   \
  }                                                                              \
  template <class YTable>                                                        \
  target void name(argb* d, size_t n, const yuv_map& map, const below_tables& t) { \
    if (map.uv_table)                                                            \
      name<YTable, 1>(d, n, map, t);                                             \
    else if (map.uv_turn)                                                        \
      name<YTable, 2>(d, n, map, t);                                             \
    else                                                                         \
      name<YTable, 0>(d, n, map, t);                                             \
  }

QX7_MAP_KIND_ROWS(map_kind_row, QX7_AVX512, base_ops)
// The same with the newer instructions, Y's table by byte permutes.
QX7_MAP_KIND_ROWS(map_modern_row, QX7_AVX512_MODERN, modern_ops)
#undef QX7_MAP_KIND_ROWS

bool has_modern() {
  static const bool has = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vnni");
  return has;
}

}  // namespace

QX7_AVX512 void map_row(argb* d, size_t n, const yuv_map& map) {
  const below_tables& t = below();
  if (has_modern()) {
    if (map.y_table)
      map_modern_row<permuted_y_table>(d, n, map, t);
    else if (map.y_xor)
      map_modern_row<xored_y>(d, n, map, t);
    else
      map_modern_row<no_y_table>(d, n, map, t);
  } else {
    map_row_gathered(d, n, map);
  }
}

QX7_AVX512 void map_row_gathered(argb* d, size_t n, const yuv_map& map) {
  const below_tables& t = below();
  if (map.y_table)
    map_kind_row<gathered_y_table>(d, n, map, t);
  else if (map.y_xor)
    map_kind_row<xored_y>(d, n, map, t);
  else
    map_kind_row<no_y_table>(d, n, map, t);
}

QX7_AVX512 void part_to_alpha_row(argb* d, size_t n, int place) {
  const int k = place == 16 ? 0 : (place == 0 ? 1 : 2);
  const forward_part& f = k == 0 ? kLuma : (k == 1 ? kChromaU : kChromaV);
  const __m512i colours = _mm512_set1_epi32(0x00FFFFFF);
  const below_tables& t = below();
  const uint16_t* below_table = t.part[k];
  const uint32_t* listed_set = t.quotients[k];
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i px = _mm512_loadu_si512(d + i);
    const __m512i nq = numerator(_mm512_and_si512(px, _mm512_set1_epi32(0x00FF00FF)),
                                 _mm512_and_si512(_mm512_srli_epi32(px, 8), _mm512_set1_epi32(0xFF)), f);
    __m512i q = div1000(nq);
    // Whole lanes outside the span need no look-up: the branch is then rarely taken.
    const __mmask16 w = within_span(whole(q, nq), q, t, k);
    if (w)
      q = fix_part(q, w, px, below_table, listed_set);
    _mm512_storeu_si512(d + i, _mm512_or_si512(_mm512_and_si512(px, colours), _mm512_slli_epi32(q, 24)));
  }
  avx2::part_to_alpha_row(d + i, n - i, place);
}

// As the AVX2 form, sixteen pixels at a time: the float measure, and chroma_of itself where it lies
// within 2e-4 of a whole number.
QX7_AVX512 void chroma_to_alpha_row(argb* d, size_t n) {
  const __m512i m = _mm512_set1_epi32(0xFF), colours = _mm512_set1_epi32(0x00FFFFFF);
  const __m512 scale = _mm512_set1_ps(1.0f / 500), guard = _mm512_set1_ps(2e-4f), upper = _mm512_set1_ps(1 - 2e-4f);
  const __m512 one = _mm512_set1_ps(1.0f);
  // The blocks with lanes near a whole number, done after their run (as map_row's deferred blocks: no
  // branch in the loop).
  constexpr size_t kBlocks = 64;
  size_t at[kBlocks];
  __mmask16 lanes_at[kBlocks];
  size_t i = 0;
  while (i + 16 <= n) {
    const size_t end = std::min(n & ~size_t{15}, i + 16 * kBlocks);
    size_t count = 0;
    for (; i < end; i += 16) {
      const __m512i px = _mm512_loadu_si512(d + i);
      const __m512i br = _mm512_and_si512(px, _mm512_set1_epi32(0x00FF00FF));
      const __m512i g = _mm512_and_si512(_mm512_srli_epi32(px, 8), m);
      // Un and Vn are below 2^17, so their floats are exact.
      const __m512 un = _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_madd_epi16(br, _mm512_set1_epi32(pair16(439, -148))),
                                                            _mm512_madd_epi16(g, _mm512_set1_epi32(pair16(-291, 0)))));
      const __m512 vn = _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_madd_epi16(br, _mm512_set1_epi32(pair16(-71, 439))),
                                                            _mm512_madd_epi16(g, _mm512_set1_epi32(pair16(-368, 0)))));
      const __m512 measure = _mm512_mul_ps(_mm512_sqrt_ps(_mm512_add_ps(_mm512_mul_ps(un, un), _mm512_mul_ps(vn, vn))), scale);
      const __m512i k = _mm512_cvttps_epi32(measure);
      const __m512 fraction = _mm512_sub_ps(measure, _mm512_cvtepi32_ps(k));
      const __mmask16 near = static_cast<__mmask16>(
          (_mm512_cmp_ps_mask(fraction, guard, _CMP_LT_OQ) & _mm512_cmp_ps_mask(measure, one, _CMP_GE_OQ)) |
          _mm512_cmp_ps_mask(fraction, upper, _CMP_GT_OQ));
      _mm512_storeu_si512(d + i, _mm512_or_si512(_mm512_and_si512(px, colours), _mm512_slli_epi32(_mm512_min_epi32(k, m), 24)));
      at[count] = i;
      lanes_at[count] = near;
      count += near != 0 ? 1 : 0;
    }
    for (size_t b = 0; b < count; b++)
      for (unsigned lanes = lanes_at[b]; lanes != 0; lanes &= lanes - 1) {
        const size_t l = at[b] + static_cast<size_t>(__builtin_ctz(lanes));
        d[l] = (d[l] & 0x00FFFFFFu) | static_cast<argb>(chroma_of(d[l])) << 24;
      }
  }
  avx2::chroma_to_alpha_row(d + i, n - i);
}

namespace {

// The row's Y from each pixel's exact Y.
QX7_AVX512 void exact_luma_range(const argb* d, size_t n, int32_t* lo, int32_t* hi, const below_tables& t) {
  __m512i vlo = _mm512_set1_epi32(*lo), vhi = _mm512_set1_epi32(*hi);
  const uint16_t* below_table = t.part[0];
  const uint32_t* listed_set = t.quotients[0];
  for (size_t i = 0; i < n; i += 16) {
    const __m512i px = _mm512_loadu_si512(d + i);
    const __m512i ny = numerator(_mm512_and_si512(px, _mm512_set1_epi32(0x00FF00FF)),
                                 _mm512_and_si512(_mm512_srli_epi32(px, 8), _mm512_set1_epi32(0xFF)), kLuma);
    __m512i y = div1000(ny);
    const __mmask16 w = within_span(whole(y, ny), y, t, 0);
    if (w)
      y = fix_part(y, w, px, below_table, listed_set);
    vlo = _mm512_min_epi32(vlo, y);
    vhi = _mm512_max_epi32(vhi, y);
  }
  *lo = std::min(*lo, _mm512_reduce_min_epi32(vlo));
  *hi = std::max(*hi, _mm512_reduce_max_epi32(vhi));
}

// Whether a whole numerator of Y has a quotient some colour of Y's table has.
bool listed_whole(int32_t numerator, const below_tables& t) {
  const int32_t q = numerator / 1000;
  return q * 1000 == numerator && (t.quotients[0][q >> 5] >> (q & 31) & 1);
}

}  // namespace

// Only the smallest and the largest numerator of Y: Y is floor(n / 1000), one less for a listed colour
// (whose n is whole with a listed quotient). A listed colour above the smallest numerator has a Y of at
// least the smallest one's floor, and one below the largest numerator at most the largest one's; so
// unless an extreme numerator is itself whole and listed, the floors of the two extremes are the range.
// Otherwise the row takes each pixel's exact Y.
QX7_AVX512 void luma_range_row(const argb* d, size_t n, int32_t* lo, int32_t* hi) {
  const below_tables& t = below();
  __m512i nlo = _mm512_set1_epi32(INT32_MAX), nhi = _mm512_setzero_si512();
  const size_t whole_blocks = n & ~size_t{15};
  for (size_t i = 0; i < whole_blocks; i += 16) {
    const __m512i ny = luma_numerator(_mm512_loadu_si512(d + i));
    nlo = _mm512_min_epi32(nlo, ny);
    nhi = _mm512_max_epi32(nhi, ny);
  }
  if (whole_blocks > 0) {
    const int32_t smallest = _mm512_reduce_min_epi32(nlo), largest = _mm512_reduce_max_epi32(nhi);
    if (listed_whole(smallest, t) || listed_whole(largest, t)) {
      exact_luma_range(d, whole_blocks, lo, hi, t);
    } else {
      *lo = std::min(*lo, smallest / 1000);
      *hi = std::max(*hi, largest / 1000);
    }
  }
  avx2::luma_range_row(d + whole_blocks, n - whole_blocks, lo, hi);
}

}  // namespace avx512

#define QX7_DISPATCH(call) (avx2::available() ? avx2::call : plain::call)
#else
#define QX7_DISPATCH(call) plain::call
#endif

#if defined(__x86_64__)
#define QX7_DISPATCH_WIDE(call) (avx512::available() ? avx512::call : QX7_DISPATCH(call))
#else
#define QX7_DISPATCH_WIDE(call) QX7_DISPATCH(call)
#endif

void map_row(argb* d, size_t n, const yuv_map& map) { QX7_DISPATCH_WIDE(map_row(d, n, map)); }
void part_to_alpha_row(argb* d, size_t n, int place) { QX7_DISPATCH_WIDE(part_to_alpha_row(d, n, place)); }
void chroma_to_alpha_row(argb* d, size_t n) { QX7_DISPATCH_WIDE(chroma_to_alpha_row(d, n)); }
void luma_range_row(const argb* d, size_t n, int32_t* lo, int32_t* hi) {
  QX7_DISPATCH_WIDE(luma_range_row(d, n, lo, hi));
}
void pair_table_row(argb* d, size_t n, int x_shift, int y_shift, const int32_t* table) {
  QX7_DISPATCH(pair_table_row(d, n, x_shift, y_shift, table));
}
void channel_table_row(argb* d, size_t n, int shift, const int32_t* table) {
  QX7_DISPATCH(channel_table_row(d, n, shift, table));
}

void alpha_table_row(argb* d, size_t n, const int32_t* table) { QX7_DISPATCH(alpha_table_row(d, n, table)); }

double snap_whole(double v) {
  const double whole = std::nearbyint(v);
  return std::fabs(v - whole) < 1e-9 ? whole : v;
}

void build_rotation_table(int32_t* table, double theta, double s) {
  // 65,536 rotations: in bands, each writing its own rows of the table.
  renderbands::ForRows(256, 32, [&](int b0, int b1) {
    for (int b = b0; b < b1; b++)
      for (int a = 0; a < 256; a++) {
        double x = a - 128, y = b - 128;
        rotate_point(&x, &y, theta);
        x = snap_whole(x);
        y = snap_whole(y);
        table[a | b << 8] = clamp_to_int(s * x + 128, 0, 255) | clamp_to_int(s * y + 128, 0, 255) << 8;
      }
  });
}

void build_scale_table(int32_t* table, double s) {
  int32_t part[256];
  for (int a = 0; a < 256; a++) part[a] = clamp_to_int(s * (a - 128) + 128, 0, 255);
  for (int b = 0; b < 256; b++)
    for (int a = 0; a < 256; a++) table[a | b << 8] = part[a] | part[b] << 8;
}

}  // namespace yuv_rows
