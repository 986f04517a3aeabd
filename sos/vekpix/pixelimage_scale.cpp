// pixelimage: the weight-list scalers, the box fallback scalers and the supersampled affine draw.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "sos/vekpix/blend.h"
#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/geometry.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/renderbands.h"
#include "sos/vekpix/scaleweights.h"

namespace {

using line_fn = void (*)(const argb*, int, unsigned, argb*, int, const uint32_t*, bool);

// Each line is resampled on its own: bands of rows (or columns) run on every core.
void rows_pass(const pixelimage* from, pixelimage* to, const uint32_t* list, bool enlarge, line_fn fn) {
  renderbands::ForPixelRows(from->height, std::max(from->width, to->width), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      fn(from->Row(y), 1, static_cast<unsigned>(from->width), to->Row(y), 1, list, enlarge);
  });
}

void columns_pass(const pixelimage* from, pixelimage* to, const uint32_t* list, bool enlarge, line_fn fn) {
  renderbands::ForPixelRows(from->width, std::max(from->height, to->height), [&](int x0, int x1) {
    for (int x = x0; x < x1; ++x)
      fn(from->pixels + x, from->stride, static_cast<unsigned>(from->height), to->pixels + x, to->stride, list,
         enlarge);
  });
}

// The same passes over decoded taps: a row at a time in both directions (the column pass makes a
// whole output row from its source rows, reading memory in order), with the same sums, quotients and
// blends as the list walk. Blended results go through a small buffer on the stack, a piece of the
// row at a time.
constexpr int kBlendPiece = 256;

void blend_piece(const argb* results, argb* out, int n) {
  for (int x = 0; x < n; ++x) {
    const argb p = results[x];
    if (argb_alpha(p) != 0) blend_pixel_opaque(&p, reinterpret_cast<uint8_t*>(out + x), static_cast<int>(argb_alpha(p)));
  }
}

void rows_pass_taps(const pixelimage* from, pixelimage* to, const scale_taps& t, bool blend) {
  const int n = t.outputs();
  renderbands::ForPixelRows(from->height, std::max(from->width, to->width), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      argb* out = to->Row(y);
      if (!blend) {
        resample_taps_row(t, from->Row(y), 0, n, out);
        continue;
      }
      argb piece[kBlendPiece];
      for (int x = 0; x < n; x += kBlendPiece) {
        const int m = std::min(kBlendPiece, n - x);
        resample_taps_row(t, from->Row(y), x, x + m, piece);
        blend_piece(piece, out + x, m);
      }
    }
  });
}

void columns_pass_taps(const pixelimage* from, pixelimage* to, const scale_taps& t, bool blend) {
  const int n = from->width;
  renderbands::ForPixelRows(t.outputs(), n, [&](int j0, int j1) {
    for (int j = j0; j < j1; ++j) {
      argb* out = to->Row(j);
      if (!blend) {
        resample_taps_column_row(t, j, from->pixels, from->stride, 0, n, out);
        continue;
      }
      argb piece[kBlendPiece];
      for (int x = 0; x < n; x += kBlendPiece) {
        const int m = std::min(kBlendPiece, n - x);
        resample_taps_column_row(t, j, from->pixels, from->stride, x, x + m, piece);
        blend_piece(piece, out + x, m);
      }
    }
  });
}

template <bool Blend>
void box_scale(const pixelimage* from, pixelimage* dst) {
  const int64_t W = from->width, H = from->height, DW = dst->width, DH = dst->height;
  renderbands::ForPixelRows(dst->height, std::max(from->width, dst->width), [&](int i0, int i1) {
  for (int64_t i = i0; i < i1; ++i) {
    const int64_t r0 = std::min(i * H / DH, H - 1);
    const int64_t r1 = std::min((i + 1) * H / DH - 1, H - 1);
    argb* out = dst->Row(static_cast<int>(i));
    for (int64_t j = 0; j < DW; ++j) {
      const int64_t c0 = std::min(j * W / DW, W - 1);
      const int64_t c1 = std::min((j + 1) * W / DW - 1, W - 1);
      const int64_t count = std::max<int64_t>(r1 - r0 + 1, 0) * std::max<int64_t>(c1 - c0 + 1, 0);
      if (count <= 1) {
        out[j] = from->Row(static_cast<int>(r0))[c0];
        continue;
      }
      uint64_t b = 0, g = 0, r = 0, a = 0;
      for (int64_t y = r0; y <= r1; ++y) {
        const argb* row = from->Row(static_cast<int>(y));
        for (int64_t x = c0; x <= c1; ++x) {
          b += argb_blue(row[x]);
          g += argb_green(row[x]);
          r += argb_red(row[x]);
          a += argb_alpha(row[x]);
        }
      }
      if (Blend && a == 0) continue;
      const uint64_t n = static_cast<uint64_t>(count);
      out[j] = static_cast<argb>((a / n) << 24 | (r / n) << 16 | (g / n) << 8 | (b / n));
    }
  }
  });
}

}  // namespace

void pixelimage::BoxScaleTo(pixelimage* dst) const {
  if (dst) box_scale<false>(this, dst);
}

void pixelimage::BoxScaleBlendTo(pixelimage* dst) const {
  if (dst) box_scale<true>(this, dst);
}

void pixelimage::ScaleTo(pixelimage* dst, pixelimage* scratch, heapbuffer* weights) const {
  ScaleWith(dst, scratch, weights, false);
}

void pixelimage::ScaleBlendTo(pixelimage* dst, pixelimage* scratch, heapbuffer* weights) const {
  ScaleWith(dst, scratch, weights, true);
}

void pixelimage::ScaleWith(pixelimage* dst, pixelimage* scratch, heapbuffer* weights, bool blend) const {
  if (!dst) return;
  const int W = width, H = height, DW = dst->width, DH = dst->height;
  const line_fn last = blend ? resample_blend_line : resample_line;
  if (W == DW && H == DH) {
    if (blend)
      BlendOver(dst);
    else
      CopyPixels(dst);
    return;
  }
  heapbuffer own_weights;
  heapbuffer* wb = weights ? weights : &own_weights;
  const uint32_t* l0 = nullptr;
  const uint32_t* l1 = nullptr;
  bool e0 = false, e1 = false;
  auto fallback = [&](const pixelimage* from) {
    if (blend)
      from->BoxScaleBlendTo(dst);
    else
      from->BoxScaleTo(dst);
  };
  if (W == DW || H == DH) {
    const bool vertical = W == DW;
    if (!cached_scale_weights(wb, vertical ? H : W, vertical ? DH : DW, 0, 0, &l0, &e0, nullptr, nullptr)) {
      fallback(this);
      return;
    }
    const scale_taps t = cached_scale_taps(wb, 0);
    if (t.outputs() != (vertical ? DH : DW)) {
      if (vertical)
        columns_pass(this, dst, l0, e0, last);
      else
        rows_pass(this, dst, l0, e0, last);
    } else if (vertical) {
      columns_pass_taps(this, dst, t, blend);
    } else {
      rows_pass_taps(this, dst, t, blend);
    }
    return;
  }
  const bool rows_first = DW < W;
  pixelimage own_scratch;
  pixelimage* sc = scratch ? scratch : &own_scratch;
  const bool lists = rows_first ? cached_scale_weights(wb, W, DW, H, DH, &l0, &e0, &l1, &e1)
                                : cached_scale_weights(wb, H, DH, W, DW, &l0, &e0, &l1, &e1);
  if (!lists || (rows_first ? sc->Allocate(DW, H) : sc->Allocate(W, DH)) != 0) {
    fallback(this);
    return;
  }
  const scale_taps t0 = cached_scale_taps(wb, 0), t1 = cached_scale_taps(wb, 1);
  const bool taps = t0.outputs() == (rows_first ? DW : DH) && t1.outputs() == (rows_first ? DH : DW);
  if (taps && rows_first) {
    rows_pass_taps(this, sc, t0, false);
    columns_pass_taps(sc, dst, t1, blend);
  } else if (taps) {
    columns_pass_taps(this, sc, t0, false);
    rows_pass_taps(sc, dst, t1, blend);
  } else if (rows_first) {
    rows_pass(this, sc, l0, e0, resample_line);
    columns_pass(sc, dst, l1, e1, last);
  } else {
    columns_pass(this, sc, l0, e0, resample_line);
    rows_pass(sc, dst, l1, e1, last);
  }
}

namespace {

// Source coordinate of a sub-sample with tiling: non-finite or far-off values count as missing.
inline bool tile_coordinate(double v, int size, int* out) {
  if (!std::isfinite(v) || std::fabs(v) >= 9.0e15) return false;
  int64_t t = static_cast<int64_t>(v) % size;
  if (t < 0) t += size;
  *out = static_cast<int>(t);
  return true;
}

inline bool clip_coordinate(double v, int size, int* out) {
  if (!(v > -1.0 && v < static_cast<double>(size))) return false;  // NaN fails too
  const int t = static_cast<int>(v);
  if (t < 0 || t >= size) return false;
  *out = t;
  return true;
}

inline int clamp255(int v) { return std::clamp(v, 0, 255); }

// The alpha of a layer of alpha a laid over a pixel of alpha p: a + p (255 − a) / 255 (0 .. 255).
inline uint32_t alpha_over(uint32_t a, uint32_t p) { return a + p * (255 - a) / 255; }
inline argb with_alpha(argb c, uint32_t a) { return (c & 0x00FFFFFFu) | a << 24; }

// The plain blend of sample s over pixel d, weighted by s's alpha plus alpha_add (0 .. 255); with
// `over`, the result's alpha is that of the drawn layer over d's instead of the blend's.
inline argb plain_blend_over(argb s, argb d, int alpha_add, bool over) {
  const uint32_t a = static_cast<uint32_t>(clamp255(static_cast<int>(argb_alpha(s)) + alpha_add));
  const argb b = blend_word(s, d, a);
  return over ? with_alpha(b, alpha_over(a, argb_alpha(d))) : b;
}

// The target area a sub-sample landing in the source can fall on: the source rectangle widened by
// more than any rounding of the per-sample mapping (the polar rotation, the division, large offsets),
// mapped onto the target and widened again by its own rounding. Pixels outside it provably receive
// no sample. When no safe bound exists every pixel is visited.
struct cover_area {
  bool all = true;
  double x[4] = {}, y[4] = {};  // corners in order around the area
  double slack = 0;
  int box[4] = {};  // columns [box[0], box[2]) and rows [box[1], box[3])

  // False when the area misses the target.
  bool Set(double angle, double sx, double sy, double dcx, double dcy, double scx, double scy, int sw, int sh, int tw,
           int th) {
    all = true;
    box[0] = 0;
    box[1] = 0;
    box[2] = tw;
    box[3] = th;
    // Coordinates a sample may have, relative to the source's reference point, before clipping.
    const double a0 = -1 - scx, a1 = sw - scx, b0 = -1 - scy, b1 = sh - scy;
    const double reach = std::max(std::fabs(a0), std::fabs(a1)) + std::max(std::fabs(b0), std::fabs(b1));
    const double spread = std::fabs(dcx) + std::fabs(dcy) + tw + th + 2;
    const double m =
        2 + reach * (1e-6 + std::fabs(angle) * 1e-15) + spread * 1e-15 / std::min(std::fabs(sx), std::fabs(sy));
    if (!(reach < 1e12) || !(m < 1e12) || !(std::fabs(angle) < 1e9)) return true;
    slack = 2 + 1e-12 * (std::fabs(dcx) + std::fabs(dcy) + (std::fabs(sx) + std::fabs(sy)) * (reach + m));
    if (!(slack < 1e9)) return true;
    const double ca = std::cos(angle), sa = std::sin(angle);
    const double ua[4] = {a0 - m, a1 + m, a1 + m, a0 - m}, vb[4] = {b0 - m, b0 - m, b1 + m, b1 + m};
    double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
    for (int i = 0; i < 4; ++i) {
      // Undo the rotation, then the scale and the offset.
      x[i] = dcx + sx * (ua[i] * ca + vb[i] * sa);
      y[i] = dcy + sy * (vb[i] * ca - ua[i] * sa);
      x0 = std::min(x0, x[i]);
      x1 = std::max(x1, x[i]);
      y0 = std::min(y0, y[i]);
      y1 = std::max(y1, y[i]);
    }
    all = false;
    box[0] = First(x0, tw);
    box[2] = Last(x1, tw);
    box[1] = First(y0, th);
    box[3] = Last(y1, th);
    return box[0] < box[2] && box[1] < box[3];
  }

  // Sub-samples of pixel c lie strictly between c and c + 1.
  int First(double lo, int size) const {
    return static_cast<int>(std::clamp(std::floor(lo - slack) - 1, 0.0, double(size)));
  }
  int Last(double hi, int size) const {
    return static_cast<int>(std::clamp(std::ceil(hi + slack) + 1, 0.0, double(size)));
  }

  // Columns [*c0, *c1) of row r within the area (the area is convex: its part within the row's band
  // spans the ends of its edges clipped to the band).
  void RowSpan(int r, int* c0, int* c1) const {
    *c0 = box[0];
    *c1 = box[2];
    if (all) return;
    const double lo = r - slack, hi = r + 1 + slack;
    double x0 = HUGE_VAL, x1 = -HUGE_VAL;
    for (int i = 0; i < 4; ++i) {
      double xa = x[i], ya = y[i], xb = x[(i + 1) % 4], yb = y[(i + 1) % 4];
      if (ya > yb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
      }
      if (yb < lo || ya > hi) continue;
      double ta = 0, tb = 1;
      if (yb > ya) {
        ta = std::clamp((lo - ya) / (yb - ya), 0.0, 1.0);
        tb = std::clamp((hi - ya) / (yb - ya), 0.0, 1.0);
      }
      const double p = xa + (xb - xa) * ta, q = xa + (xb - xa) * tb;
      x0 = std::min({x0, p, q});
      x1 = std::max({x1, p, q});
    }
    if (x0 > x1) {
      *c1 = *c0;
      return;
    }
    *c0 = std::max(*c0, First(x0, box[2]));
    *c1 = std::min(*c1, Last(x1, box[2]));
  }
};

// a modulo m within 0 .. m - 1.
template <class T>
inline T wrapped(T a, T m) {
  const T r = a % m;
  return r < 0 ? r + m : r;
}

// The tiled source index of a coordinate u in fixed point of the given fraction bits (its fraction
// clear of 0) from the sum of its two parts, each wrapped modulo wrap = size << bits: as
// tile_coordinate, the truncation of u modulo the size, where the truncation of a negative u is its
// floor plus 1.
template <int Bits, class T>
inline int tile_index(T wrapped_sum, T u, T wrap, int size) {
  if (wrapped_sum >= wrap) wrapped_sum -= wrap;
  const int i = static_cast<int>(wrapped_sum >> Bits) + (u < 0 ? 1 : 0);
  return i == size ? 0 : i;
}

// Whether v lies within tol of an integer (or is too large to tell): truncation, clipping and tiling
// all change only at integers, so a value farther off picks the same source pixel as any value
// within tol of it.
inline bool near_integer(double v, double tol) {
  if (!(std::fabs(v) < 1e15)) return true;
  const double f = std::fabs(v - static_cast<double>(static_cast<int64_t>(v)));
  return f <= tol || f >= 1 - tol;
}

// Source index for clipping of a coordinate u known to lie within tol of the exact one: the index,
// -1 when the exact one is surely outside the source, or -2 when u is too close to a pixel edge to tell.
inline int clip_index_near(double u, double tol, int size) {
  if (!(std::fabs(u) < 1e9)) return -2;
  if (u <= -1 - tol || u >= size + tol) return -1;
  const int t = static_cast<int>(u);
  const double f = std::fabs(u - t);
  if (f <= tol || f >= 1 - tol) return -2;
  return t;
}

// The sums of a target pixel's sub-samples: blue and red, and green and alpha, in two 16-bit lanes each
// (sums stay below 2^16), and the number of samples that hit the source.
struct sample_sums {
  uint32_t rb = 0, ag = 0, count = 0;
  void Add(argb s) {
    rb += s & 0x00FF00FFu;
    ag += (s >> 8) & 0x00FF00FFu;
    ++count;
  }
};

// Rotated sub-samples in 16.16 fixed point for the vector path: a sample's source coordinate is its
// column part (per column and sub-sample column) plus its row part (per row and sub-sample row),
// both truncated to 16 fraction bits and below 2^14 in size, so the sum fits 32 bits. The sum lies
// within 2^-15 of the exact sum of the two doubles, and the double sum within 2^-37 of that: a
// fraction at least the margin (the samples' tolerance plus 2^-14) from a pixel edge has the same
// floor as the double sum, which the edge tests would accept.
constexpr int kFixed32Bits = 16;
constexpr double kFixed32One = 65536.0;
constexpr double kFixed32Limit = 16384.0;     // 2^14
constexpr double kFixed32Slack = 1.0 / 16384;  // 2^-14
// Vector lanes per target pixel: the sub-sample columns rounded up to a whole number of 8-lane groups.
constexpr int kVectorLanes = 16;
// Below this many sub-samples a row the scalar path is as quick.
constexpr int kVectorMinSamples = 4;
// How many pixels ahead the block path asks for its source rows.
constexpr int kPrefetchAhead = 4;

struct fixed32_rows {
  const int32_t* u;
  const int32_t* v;
  const int32_t* margin;  // per sub-sample row, in 2^-16 units (at least 1)
  const bool* fixed;      // false: every sample of that sub-sample row takes the exact path
};

// The 2.14 parts of the block path (sum_block_samples_avx2): per sub-sample row, each value in all sixteen lanes.
struct fixed14_rows {
  const int16_t* u;        // (row part >> 2) + m14 (see sum_block_samples_avx2)
  const int16_t* v;
  const int16_t* margin2;  // 2 × m14
};

#if defined(__x86_64__)
bool processor_has_avx2() { return __builtin_cpu_supports("avx2"); }
bool processor_has_avx512() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vnni");
}

__attribute__((target("avx2"))) inline uint32_t lane_sum(__m256i v) {
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(s));
}

// The 4 × 4 block of source pixels that every sub-sample of a target pixel falls in, when there is
// one inside the source: each sample's pixel is then picked out of two registers by its place in the
// block instead of being gathered from memory.
struct sample_box {
  const argb* origin = nullptr;  // the block's top left pixel; null: samples are gathered
  int u = 0, v = 0;              // its column and row
};

// Four pixels at p and the four below them.
__attribute__((target("avx2"))) inline __m256i four_pixel_rows(const argb* p, int stride) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + stride));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}

// Adds the n × n sub-samples of one target pixel to sums, eight sub-sample columns at a time: cu and
// cv are the pixel's column parts (kVectorLanes, the first n used). A sample whose fraction lies
// within the margin of a pixel edge is handed to exact(k, l, sums), as are the samples of a sub-sample
// row without fixed parts; the others are read where the exact path would read them. Floors -1 ..
// size - 1 are inside (coordinates in (-1, 0) truncate to 0), others miss. With a box every sample
// of a fixed row lies in it.
template <bool Box, class Exact>
__attribute__((target("avx2"))) void sum_samples_avx2(const int32_t* cu, const int32_t* cv, int n,
                                                      const fixed32_rows& rows, const argb* src, int stride, int sw,
                                                      int sh, const sample_box& box, Exact& exact,
                                                      sample_sums* sums) {
  const int groups = n > 8 ? 2 : 1;
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i col_u[2], col_v[2], valid[2];
  for (int g = 0; g < groups; ++g) {
    col_u[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cu + 8 * g));
    col_v[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cv + 8 * g));
    valid[g] = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - 8 * g), lane);
  }
  const __m256i fraction = _mm256_set1_epi32((1 << kFixed32Bits) - 1);
  const __m256i below_inside = _mm256_set1_epi32(-2);
  const __m256i width = _mm256_set1_epi32(sw), height = _mm256_set1_epi32(sh), row_step = _mm256_set1_epi32(stride);
  const __m256i byte_pairs = _mm256_set1_epi32(0x00FF00FF);
  const __m256i zero = _mm256_setzero_si256();
  __m256i box_top = zero, box_bottom = zero, box_base = zero;
  if constexpr (Box) {
    box_top = four_pixel_rows(box.origin, stride);                 // rows 0 and 1 of the block: places 0 .. 7
    box_bottom = four_pixel_rows(box.origin + 2 * stride, stride);  // rows 2 and 3: places 8 .. 15
    box_base = _mm256_set1_epi32(4 * box.v + box.u);
  }
  __m256i rb = zero, ag = zero, count = zero;
  unsigned edges[15];  // per sub-sample row, the columns left to the exact path
  for (int l = 0; l < n; ++l) {
    edges[l] = 0;
    if (!rows.fixed[l]) continue;
    const __m256i ru = _mm256_set1_epi32(rows.u[l]), rv = _mm256_set1_epi32(rows.v[l]);
    // Safe fractions lie in [m, 2^16 - m].
    const __m256i low = _mm256_set1_epi32(rows.margin[l] - 1);
    const __m256i high = _mm256_set1_epi32((1 << kFixed32Bits) - rows.margin[l] + 1);
    for (int g = 0; g < groups; ++g) {
      const __m256i u = _mm256_add_epi32(col_u[g], ru), v = _mm256_add_epi32(col_v[g], rv);
      const __m256i fu = _mm256_and_si256(u, fraction), fv = _mm256_and_si256(v, fraction);
      const __m256i safe = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_min_epi32(fu, fv), low),
                                            _mm256_cmpgt_epi32(high, _mm256_max_epi32(fu, fv)));
      const __m256i iu = _mm256_srai_epi32(u, kFixed32Bits), iv = _mm256_srai_epi32(v, kFixed32Bits);
      __m256i take, p;
      if constexpr (Box) {
        take = _mm256_and_si256(safe, valid[g]);
        const __m256i place = _mm256_sub_epi32(_mm256_add_epi32(_mm256_slli_epi32(iv, 2), iu), box_base);
        const __m256i top = _mm256_permutevar8x32_epi32(box_top, place);
        const __m256i bottom = _mm256_permutevar8x32_epi32(box_bottom, place);
        const __m256 lower_half = _mm256_castsi256_ps(_mm256_slli_epi32(place, 28));  // place 8 .. 15
        p = _mm256_and_si256(
            _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(top), _mm256_castsi256_ps(bottom), lower_half)),
            take);
      } else {
        const __m256i inside =
            _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_min_epi32(iu, iv), below_inside),
                             _mm256_and_si256(_mm256_cmpgt_epi32(width, iu), _mm256_cmpgt_epi32(height, iv)));
        take = _mm256_and_si256(_mm256_and_si256(safe, inside), valid[g]);
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_max_epi32(iv, zero), row_step),
                                            _mm256_max_epi32(iu, zero));
        p = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(src), at, take, 4);
      }
      rb = _mm256_add_epi32(rb, _mm256_and_si256(p, byte_pairs));
      ag = _mm256_add_epi32(ag, _mm256_and_si256(_mm256_srli_epi32(p, 8), byte_pairs));
      count = _mm256_sub_epi32(count, take);
      edges[l] |= static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(safe, valid[g]))))
                  << (8 * g);
    }
  }
  sums->rb += lane_sum(rb);
  sums->ag += lane_sum(ag);
  sums->count += lane_sum(count);
  // The sums are exact integers: the left-over samples may come after the others.
  for (int l = 0; l < n; ++l) {
    if (!rows.fixed[l]) {
      for (int k = 0; k < n; ++k) exact(k, l, sums);
      continue;
    }
    for (unsigned e = edges[l]; e != 0; e &= e - 1) exact(__builtin_ctz(e), l, sums);
  }
}

// The block's channels as byte tables (blue, green, red, alpha), each byte at its pixel's place in the
// block (4 × row + column).
__attribute__((target("avx2"), always_inline)) inline void block_channel_tables(const sample_box& box, int stride,
                                                                              __m128i* tables) {
  // Each row as its four blues, greens, reds and alphas, then the rows' words of one channel together.
  const __m128i split = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  __m128i r[4];
  for (int i = 0; i < 4; ++i)
    r[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(box.origin + i * stride)), split);
  const __m128i bg01 = _mm_unpacklo_epi32(r[0], r[1]), ra01 = _mm_unpackhi_epi32(r[0], r[1]);
  const __m128i bg23 = _mm_unpacklo_epi32(r[2], r[3]), ra23 = _mm_unpackhi_epi32(r[2], r[3]);
  tables[0] = _mm_unpacklo_epi64(bg01, bg23);
  tables[1] = _mm_unpackhi_epi64(bg01, bg23);
  tables[2] = _mm_unpacklo_epi64(ra01, ra23);
  tables[3] = _mm_unpackhi_epi64(ra01, ra23);
}

// The look-up indices of one sub-sample row of the block path (below): each valid lane's place in the
// block (4 × row + column), 0x80 (which looks up 0) where the lane is not taken; *edges gets one bit (of
// two) per lane left to the exact path.
__attribute__((target("avx2"), always_inline)) inline __m256i block_row_places(__m256i au, __m256i av, __m256i valid,
                                                                              const fixed14_rows& rows, int l,
                                                                              uint32_t* edges) {
  const __m256i fraction = _mm256_set1_epi16(0x3FFF), miss = _mm256_set1_epi16(0x80);
  // The coordinates plus m14 (the row parts carry it).
  const __m256i u = _mm256_add_epi16(au, _mm256_load_si256(reinterpret_cast<const __m256i*>(rows.u + 16 * l)));
  const __m256i v = _mm256_add_epi16(av, _mm256_load_si256(reinterpret_cast<const __m256i*>(rows.v + 16 * l)));
  const __m256i m2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(rows.margin2 + 16 * l));
  // (f + m14) mod 2^14 below 2 m14: f within m14 of an edge (one safe value counted out too). A safe
  // coordinate plus m14 has the coordinate's floor, so the place comes from it as well.
  const __m256i hu = _mm256_and_si256(u, fraction);
  const __m256i hv = _mm256_and_si256(v, fraction);
  const __m256i unsafe = _mm256_cmpgt_epi16(m2, _mm256_min_epi16(hu, hv));
  const __m256i take = _mm256_andnot_si256(unsafe, valid);
  const __m256i place =
      _mm256_or_si256(_mm256_srli_epi16(u, 14), _mm256_and_si256(_mm256_srli_epi16(v, 12), _mm256_set1_epi16(0xC)));
  *edges = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(unsafe, valid))) & 0x55555555u;
  return _mm256_or_si256(place, _mm256_andnot_si256(take, miss));
}

// The block case of sum_samples_avx2 when every sub-sample row has fixed parts, a whole sub-sample row
// (up to sixteen samples) at a time in 16-bit lanes. A coordinate is taken relative to the block in
// 2.14 fixed point as (column part >> 2) + (row part >> 2) − the block's corner, modulo 2^16: that is
// the 16.16 coordinate shifted down by 2, or one unit below it. When its fraction lies at least
// m14 = (m + 10) / 4 from a pixel edge, the 16.16 coordinate has the same floor and a fraction in
// [m, 2^16 − m], so the sample reads the pixel the 16.16 path reads; the others (and a coordinate one
// unit below 0, whose fraction is all ones) go to exact(k, l, sums). A lane's place in the block
// looks its pixel's channels up in four byte tables, two sub-sample rows at a time, and the bytes are
// summed eight at a time (the lanes come out of order, which the sums do not see). cu and cv hold the
// pixel's 2.14 column parts (sixteen lanes, the first n used).
template <class Exact>
__attribute__((target("avx2"))) void sum_block_samples_avx2(const int16_t* cu, const int16_t* cv, int n,
                                                            const fixed14_rows& rows, const sample_box& box,
                                                            int stride, Exact& exact, sample_sums* sums) {
  const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m256i valid = _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<int16_t>(n)), lane);
  const __m256i au = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cu)),
                                      _mm256_set1_epi16(static_cast<int16_t>(box.u << 14)));
  const __m256i av = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cv)),
                                      _mm256_set1_epi16(static_cast<int16_t>(box.v << 14)));
  __m128i tables[4];
  block_channel_tables(box, stride, tables);
  const __m256i blue = _mm256_broadcastsi128_si256(tables[0]), green = _mm256_broadcastsi128_si256(tables[1]);
  const __m256i red = _mm256_broadcastsi128_si256(tables[2]), alpha = _mm256_broadcastsi128_si256(tables[3]);
  const __m256i zero = _mm256_setzero_si256();
  __m256i sb = zero, sg = zero, sr = zero, sa = zero;
  uint32_t edges[16] = {};  // per sub-sample row, one bit (of two) per lane left to the exact path
  int l = 0;
  for (; l < n; l += 2) {
    const __m256i a = block_row_places(au, av, valid, rows, l, &edges[l]);
    const __m256i b = l + 1 < n ? block_row_places(au, av, valid, rows, l + 1, &edges[l + 1]) : _mm256_set1_epi16(0x80);
    const __m256i places = _mm256_packus_epi16(a, b);
    sb = _mm256_add_epi64(sb, _mm256_sad_epu8(_mm256_shuffle_epi8(blue, places), zero));
    sg = _mm256_add_epi64(sg, _mm256_sad_epu8(_mm256_shuffle_epi8(green, places), zero));
    sr = _mm256_add_epi64(sr, _mm256_sad_epu8(_mm256_shuffle_epi8(red, places), zero));
    sa = _mm256_add_epi64(sa, _mm256_sad_epu8(_mm256_shuffle_epi8(alpha, places), zero));
  }
  // Four channel sums of below 2^16 each: into the two 32-bit words (blue, red) and (green, alpha).
  const __m256i brga = _mm256_or_si256(_mm256_or_si256(sb, _mm256_slli_epi64(sr, 16)),
                                       _mm256_or_si256(_mm256_slli_epi64(sg, 32), _mm256_slli_epi64(sa, 48)));
  int left = 0;
  for (int i = 0; i < n; ++i) left += __builtin_popcount(edges[i]);
  const __m128i t = _mm_add_epi64(_mm256_castsi256_si128(brga), _mm256_extracti128_si256(brga, 1));
  const uint64_t all = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_add_epi64(t, _mm_unpackhi_epi64(t, t))));
  sums->rb += static_cast<uint32_t>(all & 0xFFFFu) | static_cast<uint32_t>((all >> 16) & 0xFFFFu) << 16;
  sums->ag += static_cast<uint32_t>((all >> 32) & 0xFFFFu) | static_cast<uint32_t>(all >> 48) << 16;
  sums->count += static_cast<uint32_t>(n * n - left);
  for (int i = 0; i < n; ++i)
    for (uint32_t e = edges[i]; e != 0; e &= e - 1) exact(__builtin_ctz(e) >> 1, i, sums);
}

// GCC 12's AVX-512 intrinsics start their results from a deliberately undefined value, which it then
// reports as used uninitialized where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
// The block path two sub-sample rows at a time in the 32 lanes of 16 bits of AVX-512 (rows l and l + 1
// in lanes 0 .. 15 and 16 .. 31): the same coordinates, edge tests, places and sums as
// sum_block_samples_avx2. valid marks the lanes of samples; *edges gets their bits left to the exact
// path.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i block_rows_places_avx512(
    __m512i au, __m512i av, uint32_t valid, const fixed14_rows& rows, int l, uint32_t* edges) {
  const __m512i u = _mm512_add_epi16(au, _mm512_loadu_si512(rows.u + 16 * l));
  const __m512i v = _mm512_add_epi16(av, _mm512_loadu_si512(rows.v + 16 * l));
  const __m512i m2 = _mm512_loadu_si512(rows.margin2 + 16 * l);
  const __m512i fraction = _mm512_set1_epi16(0x3FFF);
  const __m512i hu = _mm512_and_si512(u, fraction);
  const __m512i hv = _mm512_and_si512(v, fraction);
  const uint32_t unsafe = static_cast<uint32_t>(_mm512_cmpgt_epi16_mask(m2, _mm512_min_epi16(hu, hv)));
  *edges = unsafe & valid;
  // (u >> 14) | ((v >> 12) & 0xC) in one ternary logic step.
  const __m512i place = _mm512_ternarylogic_epi32(_mm512_srli_epi16(u, 14), _mm512_srli_epi16(v, 12),
                                                  _mm512_set1_epi16(0xC), 0xF8);
  return _mm512_mask_mov_epi16(_mm512_set1_epi16(0x80), static_cast<__mmask32>(valid & ~unsafe), place);
}

// The sum of the sixteen 32-bit lanes modulo 2^32. _mm512_reduce_add_epi32 adds its last two words as
// ints, and the packed channel sums below reach past 2^31 there (a signed overflow).
__attribute__((target("avx512f"), always_inline)) inline uint32_t reduce_add_u32_avx512(__m512i x) {
  return lane_sum(_mm256_add_epi32(_mm512_castsi512_si256(x), _mm512_extracti64x4_epi64(x, 1)));
}

// N is the number of sub-samples a side when known at compile time (the loops then unroll), else 0 and
// n holds it.
template <int N, class Exact>
__attribute__((target("avx512f,avx512bw,avx512vnni"))) void sum_block_samples_avx512(const int16_t* cu,
                                                                                    const int16_t* cv, int n,
                                                                                    const fixed14_rows& rows,
                                                                                    const sample_box& box, int stride,
                                                                                    Exact& exact, sample_sums* sums) {
  if constexpr (N > 0) n = N;
  const __m512i au = _mm512_broadcast_i64x4(_mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cu)),
                                                             _mm256_set1_epi16(static_cast<int16_t>(box.u << 14))));
  const __m512i av = _mm512_broadcast_i64x4(_mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cv)),
                                                             _mm256_set1_epi16(static_cast<int16_t>(box.v << 14))));
  __m128i tables[4];
  block_channel_tables(box, stride, tables);
  const __m512i blue = _mm512_broadcast_i32x4(tables[0]), green = _mm512_broadcast_i32x4(tables[1]);
  const __m512i red = _mm512_broadcast_i32x4(tables[2]), alpha = _mm512_broadcast_i32x4(tables[3]);
  const __m512i zero = _mm512_setzero_si512(), miss = _mm512_set1_epi16(0x80), ones = _mm512_set1_epi8(1);
  // The looked-up bytes are summed four at a time into 32-bit lanes (a multiply-add by 1).
  __m512i sb = zero, sg = zero, sr = zero, sa = zero;
  const uint32_t lanes = (1u << n) - 1;
  uint32_t edges[8] = {};  // per pair of sub-sample rows, the lanes left to the exact path
  uint32_t any_edge = 0;
#pragma GCC unroll 4
  for (int l = 0; l < n; l += 4) {
    const uint32_t valid_a = lanes | (l + 1 < n ? lanes << 16 : 0u);
    const __m512i a = block_rows_places_avx512(au, av, valid_a, rows, l, &edges[l / 2]);
    any_edge |= edges[l / 2];
    __m512i b = miss;
    if (l + 2 < n) {
      const uint32_t valid_b = lanes | (l + 3 < n ? lanes << 16 : 0u);
      b = block_rows_places_avx512(au, av, valid_b, rows, l + 2, &edges[l / 2 + 1]);
      any_edge |= edges[l / 2 + 1];
    }
    const __m512i places = _mm512_packus_epi16(a, b);
    sb = _mm512_dpbusd_epi32(sb, _mm512_shuffle_epi8(blue, places), ones);
    sg = _mm512_dpbusd_epi32(sg, _mm512_shuffle_epi8(green, places), ones);
    sr = _mm512_dpbusd_epi32(sr, _mm512_shuffle_epi8(red, places), ones);
    sa = _mm512_dpbusd_epi32(sa, _mm512_shuffle_epi8(alpha, places), ones);
  }
  // Every lane's sum stays below 2^16, as does the total: blue and red, green and alpha share lanes.
  sums->rb += reduce_add_u32_avx512(_mm512_or_si512(sb, _mm512_slli_epi32(sr, 16)));
  sums->ag += reduce_add_u32_avx512(_mm512_or_si512(sg, _mm512_slli_epi32(sa, 16)));
  if (any_edge == 0) {
    sums->count += static_cast<uint32_t>(n * n);
    return;
  }
  int left = 0;
  for (uint32_t e : edges) left += __builtin_popcount(e);
  sums->count += static_cast<uint32_t>(n * n - left);
  for (int p = 0; p < 8; ++p)
    for (uint32_t e = edges[p]; e != 0; e &= e - 1) {
      const int bit = __builtin_ctz(e);
      exact(bit & 15, 2 * p + (bit >> 4), sums);
    }
}
#pragma GCC diagnostic pop

// The parts of one sub-sample a pixel when tiling: per column and for the row, each part wrapped
// modulo its wrap (the source's size in 16.16).
struct tile_parts {
  const int32_t* cu;
  const int32_t* cv;
  int32_t ru, rv, wrap_u, wrap_v;
};

// As tile_index, eight lanes: the wrapped sums wu and wv, the unwrapped coordinates u and v.
__attribute__((target("avx2"))) inline __m256i tile_index8(__m256i wrapped_sum, __m256i u, __m256i wrap, __m256i size) {
  wrapped_sum = _mm256_sub_epi32(wrapped_sum, _mm256_and_si256(_mm256_cmpgt_epi32(wrapped_sum, _mm256_sub_epi32(wrap, _mm256_set1_epi32(1))), wrap));
  // A negative u counts one more: its mask is -1.
  const __m256i i = _mm256_sub_epi32(_mm256_srai_epi32(wrapped_sum, kFixed32Bits), _mm256_cmpgt_epi32(_mm256_setzero_si256(), u));
  return _mm256_andnot_si256(_mm256_cmpeq_epi32(i, size), i);
}

// One sub-sample per target pixel, eight pixels at a time: for each of the count columns (parts cu,
// cv; arrays padded to a multiple of 8) the source pixel in out and all ones in hit, or 0 in hit when
// the sample misses. A sample within the margin of a pixel edge is handed to exact(i), which gives
// the pixel's offset in the source or -1. With Tile the source repeats: the pixel comes from the
// wrapped parts and every sample hits.
template <bool Tile, class Exact>
__attribute__((target("avx2"))) void single_samples_avx2(const int32_t* cu, const int32_t* cv, int count, int32_t ru,
                                                         int32_t rv, int32_t margin, const argb* src, int stride,
                                                         int sw, int sh, const tile_parts& tiles, Exact& exact,
                                                         argb* out, int32_t* hit) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i fraction = _mm256_set1_epi32((1 << kFixed32Bits) - 1);
  const __m256i below_inside = _mm256_set1_epi32(-2);
  const __m256i width = _mm256_set1_epi32(sw), height = _mm256_set1_epi32(sh), row_step = _mm256_set1_epi32(stride);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i row_u = _mm256_set1_epi32(ru), row_v = _mm256_set1_epi32(rv);
  const __m256i low = _mm256_set1_epi32(margin - 1), high = _mm256_set1_epi32((1 << kFixed32Bits) - margin + 1);
  for (int i = 0; i < count; i += 8) {
    const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lane);
    const __m256i u = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cu + i)), row_u);
    const __m256i v = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cv + i)), row_v);
    const __m256i fu = _mm256_and_si256(u, fraction), fv = _mm256_and_si256(v, fraction);
    const __m256i safe = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_min_epi32(fu, fv), low),
                                          _mm256_cmpgt_epi32(high, _mm256_max_epi32(fu, fv)));
    __m256i take, at;
    if constexpr (Tile) {
      const __m256i wu = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(tiles.cu + i)),
                                          _mm256_set1_epi32(tiles.ru));
      const __m256i wv = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(tiles.cv + i)),
                                          _mm256_set1_epi32(tiles.rv));
      const __m256i iu = tile_index8(wu, u, _mm256_set1_epi32(tiles.wrap_u), width);
      const __m256i iv = tile_index8(wv, v, _mm256_set1_epi32(tiles.wrap_v), height);
      take = _mm256_and_si256(safe, valid);
      at = _mm256_add_epi32(_mm256_mullo_epi32(iv, row_step), iu);
    } else {
      const __m256i iu = _mm256_srai_epi32(u, kFixed32Bits), iv = _mm256_srai_epi32(v, kFixed32Bits);
      const __m256i inside =
          _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_min_epi32(iu, iv), below_inside),
                           _mm256_and_si256(_mm256_cmpgt_epi32(width, iu), _mm256_cmpgt_epi32(height, iv)));
      take = _mm256_and_si256(_mm256_and_si256(safe, inside), valid);
      at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_max_epi32(iv, zero), row_step), _mm256_max_epi32(iu, zero));
    }
    const __m256i p = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(src), at, take, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), p);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hit + i), take);
    unsigned edge = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(safe, valid))));
    for (; edge != 0; edge &= edge - 1) {
      const int k = i + __builtin_ctz(edge);
      const ptrdiff_t o = exact(k);
      hit[k] = o >= 0 ? -1 : 0;
      out[k] = o >= 0 ? src[o] : 0;
    }
  }
}

// blend_word of eight samples s over eight pixels p with the alphas a (0 .. 255 in each 32-bit lane):
// the same 16-bit products, two channels at a time.
__attribute__((target("avx2"))) inline __m256i blend_eight_avx2(__m256i s, __m256i p, __m256i a) {
  const __m256i byte_pairs = _mm256_set1_epi32(0x00FF00FF);
  const __m256i high_bytes = _mm256_set1_epi32(static_cast<int>(0xFF00FF00u));
  const __m256i a2 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));  // in both 16-bit halves
  const __m256i na = _mm256_sub_epi32(_mm256_set1_epi32(255), a);
  const __m256i na2 = _mm256_or_si256(na, _mm256_slli_epi32(na, 16));
  const __m256i rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(s, byte_pairs), a2),
                                                        _mm256_mullo_epi16(_mm256_and_si256(p, byte_pairs), na2)),
                                       8);
  const __m256i ag = _mm256_and_si256(
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(s, 8), byte_pairs), a2),
                       _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(p, 8), byte_pairs), na2)),
      high_bytes);
  return _mm256_or_si256(rb, ag);
}

// The alpha of eight blends out of samples of weight a over the pixels p replaced by the "over"
// composition a + pa (255 − a) / 255, the division a multiply by 32897 and a shift (exact below 2^16).
__attribute__((target("avx2"))) inline __m256i alpha_over_eight_avx2(__m256i out, __m256i p, __m256i a) {
  const __m256i na = _mm256_sub_epi32(_mm256_set1_epi32(255), a);
  const __m256i pa = _mm256_srli_epi32(p, 24);
  const __m256i under = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_mullo_epi32(pa, na), _mm256_set1_epi32(32897)), 23);
  const __m256i alpha = _mm256_slli_epi32(_mm256_add_epi32(a, under), 24);
  return _mm256_or_si256(_mm256_and_si256(out, _mm256_set1_epi32(0x00FFFFFF)), alpha);
}

// The plain blend of count samples over row: where hit, blend_word(s, row, alpha of s + alpha_add
// clamped to 0 .. 255), the same 16-bit products eight pixels at a time; with `over`, the alpha then
// composed as alpha_over(weight, alpha of the pixel).
__attribute__((target("avx2"))) void blend_samples_avx2(const argb* samples, const int32_t* hit, int count,
                                                        int alpha_add, bool over, argb* row) {
  const __m256i add = _mm256_set1_epi32(alpha_add), zero = _mm256_setzero_si256(), full = _mm256_set1_epi32(255);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hit + i));
    if (_mm256_testz_si256(h, h)) continue;
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + i));
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
    const __m256i a = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(_mm256_srli_epi32(s, 24), add), zero), full);
    __m256i out = blend_eight_avx2(s, p, a);
    if (over) out = alpha_over_eight_avx2(out, p, a);
    const __m256i blended = _mm256_blendv_epi8(p, out, h);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), blended);
  }
  for (; i < count; ++i)
    if (hit[i]) row[i] = plain_blend_over(samples[i], row[i], alpha_add, over);
}

// DT_COPY of count samples over row: where hit, the sample replaces the pixel.
__attribute__((target("avx2"))) void copy_samples_avx2(const argb* samples, const int32_t* hit, int count, argb* row) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hit + i));
    __m256i* p = reinterpret_cast<__m256i*>(row + i);
    _mm256_storeu_si256(p, _mm256_blendv_epi8(_mm256_loadu_si256(p),
                                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + i)), h));
  }
  for (; i < count; ++i)
    if (hit[i]) row[i] = samples[i];
}

// The plain blend of count source pixels over row, every one of them drawn: blend_samples_avx2 with
// every sample hit, read straight from the source row. Eight pixels whose alpha (plus alpha_add)
// reaches 255 do not depend on the target: each byte b becomes (b × 255) >> 8, which is b − 1 for
// b > 0, and the target is not read.
__attribute__((target("avx2"))) void blend_row_avx2(const argb* samples, int count, int alpha_add, bool over,
                                                    argb* row) {
  const __m256i add = _mm256_set1_epi32(alpha_add), zero = _mm256_setzero_si256(), full = _mm256_set1_epi32(255);
  const __m256i one = _mm256_set1_epi8(1);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + i));
    const __m256i a = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(_mm256_srli_epi32(s, 24), add), zero), full);
    __m256i* q = reinterpret_cast<__m256i*>(row + i);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, full)) == -1) {
      const __m256i out = _mm256_subs_epu8(s, one);
      // Composed "over", an opaque layer leaves the pixel opaque.
      _mm256_storeu_si256(q, over ? _mm256_or_si256(out, _mm256_set1_epi32(static_cast<int>(0xFF000000u))) : out);
      continue;
    }
    const __m256i p = _mm256_loadu_si256(q);
    const __m256i out = blend_eight_avx2(s, p, a);
    _mm256_storeu_si256(q, over ? alpha_over_eight_avx2(out, p, a) : out);
  }
  for (; i < count; ++i) row[i] = plain_blend_over(samples[i], row[i], alpha_add, over);
}

// DT_FILL_UNDER of count samples over row, as fill_pixel_under eight pixels at a time: where hit,
// k = a_s (255 − a_p) / 255 (the division a multiply by 32897 and a shift, exact below 2^16), each
// colour (s k + p (255 − k)) >> 8 in 16-bit lanes (the sum stays at or below 255²), alpha
// min(a_s + a_p, 255); a pixel with k = 0 (a transparent sample or an opaque pixel) stays.
__attribute__((target("avx2"))) void fill_under_samples_avx2(const argb* samples, const int32_t* hit, int count,
                                                             argb* row) {
  const __m256i byte_pairs = _mm256_set1_epi32(0x00FF00FF), green = _mm256_set1_epi32(0x0000FF00);
  const __m256i full = _mm256_set1_epi32(255), zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hit + i));
    if (_mm256_testz_si256(h, h)) continue;
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + i));
    __m256i* q = reinterpret_cast<__m256i*>(row + i);
    const __m256i p = _mm256_loadu_si256(q);
    const __m256i sa = _mm256_srli_epi32(s, 24), pa = _mm256_srli_epi32(p, 24);
    const __m256i k = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_mullo_epi32(sa, _mm256_sub_epi32(full, pa)),
                                                           _mm256_set1_epi32(32897)),
                                        23);
    const __m256i change = _mm256_andnot_si256(_mm256_cmpeq_epi32(k, zero), h);
    const __m256i k2 = _mm256_or_si256(k, _mm256_slli_epi32(k, 16));
    const __m256i nk = _mm256_sub_epi32(full, k);
    const __m256i nk2 = _mm256_or_si256(nk, _mm256_slli_epi32(nk, 16));
    const __m256i rb = _mm256_and_si256(
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(s, byte_pairs), k2),
                                           _mm256_mullo_epi16(_mm256_and_si256(p, byte_pairs), nk2)),
                          8),
        byte_pairs);
    const __m256i g = _mm256_and_si256(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(s, 8), byte_pairs), k2),
                         _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(p, 8), byte_pairs), nk2)),
        green);
    const __m256i a = _mm256_slli_epi32(_mm256_min_epi32(_mm256_add_epi32(sa, pa), full), 24);
    const __m256i filled = _mm256_or_si256(_mm256_or_si256(rb, g), a);
    _mm256_storeu_si256(q, _mm256_blendv_epi8(p, filled, change));
  }
  for (; i < count; ++i)
    if (hit[i]) fill_pixel_under(samples + i, reinterpret_cast<uint8_t*>(row + i));
}
#else
bool processor_has_avx2() { return false; }
bool processor_has_avx512() { return false; }
#endif

std::atomic<bool>& use_vector_samples() {
  static std::atomic<bool> on{processor_has_avx2()};
  return on;
}

std::atomic<bool>& use_wide_samples() {
  static std::atomic<bool> on{processor_has_avx512()};
  return on;
}

}  // namespace

bool pixelimage::VectorSamples() { return use_vector_samples().load(std::memory_order_relaxed); }

void pixelimage::SetVectorSamples(bool on) {
  use_vector_samples().store(on && processor_has_avx2(), std::memory_order_relaxed);
}

bool pixelimage::WideSamples() { return use_wide_samples().load(std::memory_order_relaxed); }

void pixelimage::SetWideSamples(bool on) {
  use_wide_samples().store(on && processor_has_avx512(), std::memory_order_relaxed);
}

void pixelimage::DrawTransformed(const pixelimage* src, double angle, double x, double y, double sx, double sy,
                                 int alpha_add, int samples, int flags) {
  if (!src) return;
  // A zero or non-finite scale maps every pixel nowhere: nothing is drawn.
  if (!(sx != 0.0) || !(sy != 0.0) || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(angle) ||
      !std::isfinite(x) || !std::isfinite(y))
    return;
  const bool tile = (flags & DT_TILE) != 0;
  const double scx = src->width * 0.5 + src->centre.x;
  const double scy = src->height * 0.5 + src->centre.y;
  const double dcx = width * 0.5 + x;
  const double dcy = height * 0.5 + y;
  // Unturned at its own size and moved by whole pixels, a target pixel covers exactly one source pixel:
  // every sub-sample reads it, their mean is that pixel, and one sample gives the same bytes.
  const bool whole_pixels = angle == 0 && sx == 1 && sy == 1 && !tile && scx - dcx == std::floor(scx - dcx) &&
                            scy - dcy == std::floor(scy - dcy);
  const int n = whole_pixels ? 1 : std::clamp(samples, 1, 15);
  double offs[15];
  for (int k = 0; k < n; ++k) offs[k] = (k + 0.5) / n;
  const int sw = src->width, sh = src->height;
  uint64_t reciprocal[226];  // 2^32 / count, rounded up
  reciprocal[0] = 0;
  for (uint64_t i = 1; i <= static_cast<uint64_t>(n * n); ++i) reciprocal[i] = ((uint64_t{1} << 32) + i - 1) / i;
  cover_area area;
  if (tile) {
    area.box[2] = width;  // tiles cover every pixel
    area.box[3] = height;
  } else if (!area.Set(angle, sx, sy, dcx, dcy, scx, scy, sw, sh, width, height)) {
    return;
  }
  // A rotated sample is placed with the rotation matrix, as a column part plus a row part; the polar
  // rotation decides only the rare samples that land within rounding distance of a pixel edge, so
  // both pick the same source pixel. Unrotated samples pick their source column and row separately.
  const bool rotated = angle != 0;
  const double ca = std::cos(angle), sa = std::sin(angle);
  const double tol_scale = 1e-7 + std::fabs(angle) * 1e-15 + 2e-15;
  const double tol_base = 1e-9 + (std::fabs(scx) + std::fabs(scy)) * 1e-15;
  auto source_column = [&](double u) {
    int iu;
    if (tile) return tile_coordinate(u, sw, &iu) ? iu : -1;
    return clip_coordinate(u, sw, &iu) ? iu : -1;
  };
  auto source_row = [&](double v) {
    int iv;
    if (tile) return tile_coordinate(v, sh, &iv) ? iv : -1;
    return clip_coordinate(v, sh, &iv) ? iv : -1;
  };
  // Per column of a chunk and sub-sample: the unrotated source coordinate, its rotated parts, its
  // share of the tolerance, or (unrotated) the source column. Narrow chunks keep the source pixels
  // that the rows of one chunk read close together.
  //
  // Rotated samples without tiling go through 32.32 fixed point first: the column part plus the row
  // part is an integer add, and when its fraction lies farther than the tolerance (plus the rounding
  // of the fixed point and of the double sum, below 2^-20 while the parts stay under 2^28) from a pixel
  // edge, the double sum has the same floor and the edge tests above would accept it: the sample takes
  // that pixel. Samples nearer an edge take the double path unchanged.
  //
  // Bands of rows run on every core; each band walks its own chunks, so a pixel's value does not
  // depend on the split.
  constexpr int chunk = 64;
  // Below 2^24, sums and differences of half pixels are exact in a double.
  constexpr double kExactLimit = 16777216.0;
  constexpr double kFixedOne = 4294967296.0;   // 2^32
  constexpr double kFixedLimit = 268435456.0;  // 2^28: parts below it keep the sum's rounding under 2^-20
  constexpr double kFixedSlack = 1.0 / 1048576;  // 2^-20
  // Tiled samples take the fixed point too: each part is also kept modulo the source's size (in the
  // same units), so a sample's pixel is the sum of the two wrapped parts, wrapped once more, without a
  // division. The vector path tiles one sample a pixel.
  const bool fixed_point = rotated;
  const bool vector_samples =
      fixed_point && (tile ? n == 1 : (n >= kVectorMinSamples || n == 1)) && VectorSamples();
  const bool wide_samples = vector_samples && WideSamples();
  const int64_t wrap_u = int64_t{sw} << 32, wrap_v = int64_t{sh} << 32;
  const int32_t wrap_u32 = sw << kFixed32Bits, wrap_v32 = sh << kFixed32Bits;
  // One sample a pixel: the samples of a row piece are read first, then blended, which needs a source
  // apart from the target.
  const bool single_vector =
      vector_samples && n == 1 && src->width > 0 && src->height > 0 && width > 0 && height > 0 &&
      renderbands::Disjoint(src->pixels, src->Row(src->height - 1) + src->width, pixels, Row(height - 1) + width);
  const bool plain_mode = (flags & (DT_COPY | DT_ALPHA_MIX | DT_FILL_UNDER | DT_UNDER_PREMULTIPLIED |
                                    DT_ALPHA_FROM_BRIGHTNESS | DT_ALPHA_FROM_DARKNESS)) == 0;
  const bool over = (flags & DT_ALPHA_OVER) != 0;
#if defined(__x86_64__)
  // Unturned at its own size and moved by whole pixels (a clip composited where it lies), target pixel
  // (c, r) takes source pixel (c + ox, r + oy); the column and the row just before the source's first
  // take its first, since a coordinate in (-1, 0) truncates to 0 below. Each target row is then one
  // span of one source row, blended straight from it (or copied, with DT_COPY) with no source column
  // worked out per pixel, and the bytes are those of the run path below. Centres on half pixels keep
  // every coordinate below exact, which the offsets rely on.
  const bool half_pixel_centres = 2 * dcx == std::floor(2 * dcx) && 2 * dcy == std::floor(2 * dcy) &&
                                  std::fabs(dcx) < kExactLimit && std::fabs(dcy) < kExactLimit &&
                                  std::fabs(scx) < kExactLimit && std::fabs(scy) < kExactLimit;
  const bool straight_mode = plain_mode || (flags & ~DT_ALPHA_OVER) == DT_COPY;
  if (whole_pixels && half_pixel_centres && straight_mode && VectorSamples() &&
      renderbands::Disjoint(src->pixels, src->Row(sh - 1) + sw, pixels, Row(height - 1) + width)) {
    const int ox = static_cast<int>(scx - dcx), oy = static_cast<int>(scy - dcy);
    const int r0 = std::max(0, -1 - oy), r1 = std::min(height, sh - oy);
    const int c0 = std::max(0, -1 - ox), c1 = std::min(width, sw - ox);
    if (r0 >= r1 || c0 >= c1) return;
    auto put_span = [&](const argb* from, int count, argb* to) {
      if (plain_mode)
        blend_row_avx2(from, count, alpha_add, over, to);
      else
        std::memcpy(to, from, static_cast<size_t>(count) * sizeof(argb));
    };
    renderbands::ForPixelRows(r1 - r0, c1 - c0, [&](int b0, int b1) {
      for (int r = r0 + b0; r < r0 + b1; ++r) {
        const argb* srow = src->Row(std::max(r + oy, 0));
        argb* row = Row(r);
        int c = c0;
        if (c + ox < 0) put_span(srow, 1, row + c++);
        if (c < c1) put_span(srow + (c + ox), c1 - c, row + c);
      }
    });
    return;
  }
#endif
  // Unrotated, one sample a pixel, plain blend (a clip composited at its own size): a row piece's source
  // pixels are gathered by their columns and blended eight at a time, which needs a source apart from
  // the target as well.
  const bool unrotated_single =
      !rotated && n == 1 && VectorSamples() && src->width > 0 && src->height > 0 && width > 0 &&
      height > 0 && renderbands::Disjoint(src->pixels, src->Row(src->height - 1) + src->width, pixels, Row(height - 1) + width);
  // The plain blend of pixels' means, put a row piece at a time eight pixels at a time once the piece's
  // means are known: the source must lie apart from the target here too.
  const bool blend_pieces =
      plain_mode && VectorSamples() && src->width > 0 && src->height > 0 && width > 0 && height > 0 &&
      renderbands::Disjoint(src->pixels, src->Row(src->height - 1) + src->width, pixels, Row(height - 1) + width);
  const int first_row = area.box[1];
  const argb* const src_pixels = src->pixels;
  const ptrdiff_t src_stride = src->stride;
  auto band = [&](int b0, int b1) {
    double col_q[chunk * 15], col_u[chunk * 15], col_v[chunk * 15], col_t[chunk * 15];
    int64_t col_fu[chunk * 15], col_fv[chunk * 15];
    // Tiling: the fixed parts modulo the source's width and height (in the fixed point's units).
    int64_t col_wu[chunk * 15], col_wv[chunk * 15], row_wu[15], row_wv[15];
    int32_t col_wu32[chunk + 8] = {}, col_wv32[chunk + 8] = {}, row_wu32 = 0, row_wv32 = 0;
    int col_i[chunk * 15];
    double row_q[15], row_u[15], row_v[15], row_t[15];
    int64_t row_fu[15], row_fv[15];
    uint32_t row_m[15];
    bool row_fixed[15];
    int row_i[15];
    // The 16.16 parts of the vector path: kVectorLanes per column (lanes past n unused, left 0).
    int32_t col_u32[chunk * kVectorLanes] = {}, col_v32[chunk * kVectorLanes] = {};
    int32_t row_u32[15], row_v32[15], row_m32[15];
    bool row_fixed32[15];
    const fixed32_rows rows32{row_u32, row_v32, row_m32, row_fixed32};
    // The same parts in 2.14 for the block path: per column its sixteen lanes, per sub-sample row its
    // values in sixteen lanes each.
    alignas(32) int16_t col_u14[chunk * kVectorLanes] = {}, col_v14[chunk * kVectorLanes] = {};
    // (Sixteen rows: the wide path reads the rows in pairs; a row past n is read but not used.)
    alignas(32) int16_t row_u14[16 * 16] = {}, row_v14[16 * 16] = {}, row_m14x2[16 * 16] = {};
    const fixed14_rows rows14{row_u14, row_v14, row_m14x2};
    // Bounds of the 16.16 parts: per column over its sub-samples, per row over its fixed sub-sample
    // rows (a pixel's samples lie within the sums of the bounds).
    int32_t col_lo_u[chunk], col_hi_u[chunk], col_lo_v[chunk], col_hi_v[chunk];
    int32_t row_lo_u = 0, row_hi_u = 0, row_lo_v = 0, row_hi_v = 0;
    // A row piece of one sample a pixel: the samples and whether each hit.
    alignas(32) argb piece[chunk];
    alignas(32) int32_t piece_hit[chunk];
    // Today's double path for one rotated sample: the source pixel's offset, or -1 when it misses.
    auto exact_sample = [&](int j, int l) -> ptrdiff_t {
      double u = col_u[j] + row_u[l];
      double v = col_v[j] + row_v[l];
      const double tol = col_t[j] + row_t[l];
      int iu, iv;
      if (!tile) {
        iu = clip_index_near(u, tol, sw);
        if (iu == -1) return -1;
        iv = iu < 0 ? -2 : clip_index_near(v, tol, sh);
        if (iv == -1) return -1;
      } else {
        iu = iv = near_integer(u, tol) || near_integer(v, tol) ? -2 : 0;
        if (iu == 0) {
          iu = source_column(u);
          iv = source_row(v);
        }
      }
      if (iu == -2 || iv == -2) {
        u = col_q[j];
        v = row_q[l];
        rotate_point(&u, &v, angle);
        iu = source_column(u + scx);
        iv = source_row(v + scy);
      }
      if (iu < 0 || iv < 0) return -1;
      return iv * src_stride + iu;
    };
    for (int cx0 = area.box[0]; cx0 < area.box[2]; cx0 += chunk) {
      const int cx1 = std::min(cx0 + chunk, area.box[2]);
      bool chunk_fixed = fixed_point;
      bool chunk_vector = vector_samples;
      double chunk_tol = 0;
      for (int c = cx0; c < cx1; ++c)
        for (int k = 0; k < n; ++k) {
          const int j = (c - cx0) * n + k;
          const double px = c + offs[k];
          const double qu = (px - dcx) / sx;
          if (rotated) {
            col_q[j] = qu;
            col_u[j] = qu * ca;
            col_v[j] = qu * sa;
            col_t[j] = std::fabs(qu) * tol_scale;
            if (!(std::fabs(col_u[j]) < kFixedLimit && std::fabs(col_v[j]) < kFixedLimit)) chunk_fixed = false;
            if (chunk_fixed) {
              col_fu[j] = static_cast<int64_t>(col_u[j] * kFixedOne);
              col_fv[j] = static_cast<int64_t>(col_v[j] * kFixedOne);
              if (tile) {
                col_wu[j] = wrapped(col_fu[j], wrap_u);
                col_wv[j] = wrapped(col_fv[j], wrap_v);
              }
              chunk_tol = std::max(chunk_tol, col_t[j]);
            }
            if (!(std::fabs(col_u[j]) < kFixed32Limit && std::fabs(col_v[j]) < kFixed32Limit)) chunk_vector = false;
            if (chunk_vector) {
              const int jv = n == 1 ? c - cx0 : (c - cx0) * kVectorLanes + k;
              col_u32[jv] = static_cast<int32_t>(col_u[j] * kFixed32One);
              col_v32[jv] = static_cast<int32_t>(col_v[j] * kFixed32One);
              if (tile) {  // one sample a pixel
                col_wu32[jv] = static_cast<int32_t>(wrapped(col_u32[jv], wrap_u32));
                col_wv32[jv] = static_cast<int32_t>(wrapped(col_v32[jv], wrap_v32));
              }
              if (n > 1) {
                col_u14[jv] = static_cast<int16_t>(col_u32[jv] >> 2);
                col_v14[jv] = static_cast<int16_t>(col_v32[jv] >> 2);
              }
            }
          } else {
            col_i[j] = source_column(qu + scx);
          }
        }
      // Whether the chunk's source columns are one run of whole pixels, side by side.
      bool chunk_run = !rotated && n == 1;
      for (int c = cx0; chunk_run && c < cx1; ++c)
        chunk_run = col_i[c - cx0] >= 0 && col_i[c - cx0] == col_i[0] + (c - cx0);
      if (chunk_vector && n > 1)
        for (int c = cx0; c < cx1; ++c) {
          const int32_t* cu = col_u32 + (c - cx0) * kVectorLanes;
          const int32_t* cv = col_v32 + (c - cx0) * kVectorLanes;
          const int i = c - cx0;
          col_lo_u[i] = *std::min_element(cu, cu + n);
          col_hi_u[i] = *std::max_element(cu, cu + n);
          col_lo_v[i] = *std::min_element(cv, cv + n);
          col_hi_v[i] = *std::max_element(cv, cv + n);
        }
      for (int r = first_row + b0; r < first_row + b1; ++r) {
        int c0, c1;
        area.RowSpan(r, &c0, &c1);
        c0 = std::max(c0, cx0);
        c1 = std::min(c1, cx1);
        if (c0 >= c1) continue;
        bool any_row = rotated;
        for (int l = 0; l < n; ++l) {
          const double py = r + offs[l];
          const double qv = (py - dcy) / sy;
          if (rotated) {
            row_q[l] = qv;
            row_u[l] = scx - qv * sa;
            row_v[l] = scy + qv * ca;
            row_t[l] = std::fabs(qv) * tol_scale + tol_base;
            const double margin = chunk_tol + row_t[l] + kFixedSlack;
            row_fixed[l] = chunk_fixed && std::fabs(row_u[l]) < kFixedLimit && std::fabs(row_v[l]) < kFixedLimit &&
                           margin < 0.25;
            if (row_fixed[l]) {
              row_fu[l] = static_cast<int64_t>(row_u[l] * kFixedOne);
              row_fv[l] = static_cast<int64_t>(row_v[l] * kFixedOne);
              row_m[l] = static_cast<uint32_t>(std::ceil(margin * kFixedOne));
              if (tile) {
                row_wu[l] = wrapped(row_fu[l], wrap_u);
                row_wv[l] = wrapped(row_fv[l], wrap_v);
              }
            }
            const double margin32 = chunk_tol + row_t[l] + kFixed32Slack;
            row_fixed32[l] = chunk_vector && std::fabs(row_u[l]) < kFixed32Limit &&
                             std::fabs(row_v[l]) < kFixed32Limit && margin32 < 0.25;
            if (row_fixed32[l]) {
              row_u32[l] = static_cast<int32_t>(row_u[l] * kFixed32One);
              row_v32[l] = static_cast<int32_t>(row_v[l] * kFixed32One);
              row_m32[l] = std::max(1, static_cast<int32_t>(std::ceil(margin32 * kFixed32One)));
              if (tile && l == 0) {
                row_wu32 = static_cast<int32_t>(wrapped(row_u32[0], wrap_u32));
                row_wv32 = static_cast<int32_t>(wrapped(row_v32[0], wrap_v32));
              }
            }
          } else {
            row_i[l] = source_row(qv + scy);
            any_row = any_row || row_i[l] >= 0;
          }
        }
        if (!any_row) continue;
        argb* row = Row(r);
        // The mode's blend of a pixel's mean s into the target pixel at column c.
        auto put = [&](int c, argb s) {
          uint8_t* p = reinterpret_cast<uint8_t*>(row + c);
          const uint32_t below = p[3];
          // With DT_ALPHA_OVER the blend's alpha is replaced by that of the drawn layer of weight a
          // over the pixel's.
          auto compose = [&](int a) {
            if (over) p[3] = static_cast<uint8_t>(alpha_over(static_cast<uint32_t>(a), below));
          };
          if (flags & DT_COPY) {
            row[c] = s;
          } else if (flags & DT_ALPHA_MIX) {
            const int salpha = static_cast<int>(argb_alpha(s));
            const int t = p[3] + salpha;
            if (t == 0) return;
            const int kk = std::min(salpha * 255 / t, 255);
            p[0] = static_cast<uint8_t>((argb_blue(s) * kk + p[0] * (255 - kk)) >> 8);
            p[1] = static_cast<uint8_t>((argb_green(s) * kk + p[1] * (255 - kk)) >> 8);
            p[2] = static_cast<uint8_t>((argb_red(s) * kk + p[2] * (255 - kk)) >> 8);
            p[3] = static_cast<uint8_t>(salpha);
          } else if (flags & DT_FILL_UNDER) {
            fill_pixel_under(&s, p);
          } else if (flags & DT_UNDER_PREMULTIPLIED) {
            const uint32_t t = static_cast<uint32_t>(clamp255(static_cast<int>(argb_alpha(s)) + alpha_add));
            const argb q = ((t * argb_alpha(s)) >> 8) << 24 | ((argb_red(s) * t) >> 8) << 16 |
                           ((argb_green(s) * t) >> 8) << 8 | ((argb_blue(s) * t) >> 8);
            blend_pixel_under(&q, p);
            // Under: the pixel is the layer over the drawn one.
            if (over) p[3] = static_cast<uint8_t>(alpha_over(below, argb_alpha(q)));
          } else if (flags & DT_ALPHA_FROM_BRIGHTNESS) {
            const int a = clamp255(clamp255((luma_of(s) - 32) * 3) + alpha_add);
            blend_pixel(&s, p, a);
            compose(a);
          } else if (flags & DT_ALPHA_FROM_DARKNESS) {
            const int a = clamp255(clamp255((223 - luma_of(s)) * 3) + alpha_add);
            blend_pixel(&s, p, a);
            compose(a);
          } else {
            row[c] = plain_blend_over(s, row[c], alpha_add, over);
          }
        };
#if defined(__x86_64__)
        // A row piece of one sample a pixel (piece, piece_hit) put in the mode's way: the plain blend,
        // the copy and the fill under eight pixels at a time.
        auto put_piece = [&](int c0, int c1) {
          if (plain_mode) {
            blend_samples_avx2(piece, piece_hit, c1 - c0, alpha_add, over, row + c0);
          } else if (flags & DT_COPY) {
            copy_samples_avx2(piece, piece_hit, c1 - c0, row + c0);
          } else if (!(flags & DT_ALPHA_MIX) && (flags & DT_FILL_UNDER)) {
            fill_under_samples_avx2(piece, piece_hit, c1 - c0, row + c0);
          } else {
            for (int c = c0; c < c1; ++c) {
              if (!piece_hit[c - c0]) continue;
              if ((flags & DT_FILL_UNDER) && argb_alpha(row[c]) == 255) continue;
              put(c, piece[c - c0]);
            }
          }
        };
        if (single_vector && chunk_vector && row_fixed32[0]) {
          auto exact = [&](int i) { return exact_sample(c0 - cx0 + i, 0); };
          const tile_parts tiles{col_wu32 + (c0 - cx0), col_wv32 + (c0 - cx0), row_wu32, row_wv32, wrap_u32, wrap_v32};
          if (tile)
            single_samples_avx2<true>(col_u32 + (c0 - cx0), col_v32 + (c0 - cx0), c1 - c0, row_u32[0], row_v32[0],
                                      row_m32[0], src_pixels, static_cast<int>(src_stride), sw, sh, tiles, exact,
                                      piece, piece_hit);
          else
            single_samples_avx2<false>(col_u32 + (c0 - cx0), col_v32 + (c0 - cx0), c1 - c0, row_u32[0], row_v32[0],
                                       row_m32[0], src_pixels, static_cast<int>(src_stride), sw, sh, tiles, exact,
                                       piece, piece_hit);
          put_piece(c0, c1);
          continue;
        }
        if (unrotated_single) {
          const argb* srow = src->Row(row_i[0]);
          // A run of whole source pixels side by side (a clip where it lies): blended or copied
          // straight from the source row.
          if (chunk_run && (plain_mode || (flags & DT_COPY))) {
            const argb* from = srow + col_i[c0 - cx0];
            if (plain_mode)
              blend_row_avx2(from, c1 - c0, alpha_add, over, row + c0);
            else
              std::memcpy(row + c0, from, static_cast<size_t>(c1 - c0) * sizeof(argb));
            continue;
          }
          for (int c = c0; c < c1; ++c) {
            const int iu = col_i[c - cx0];
            piece_hit[c - c0] = iu >= 0 ? -1 : 0;
            piece[c - c0] = iu >= 0 ? srow[iu] : 0;
          }
          put_piece(c0, c1);
          continue;
        }
        sample_box box;
        bool boxes = false;   // whether a pixel's samples may fit a block
        bool blocks = false;  // whether every sub-sample row has fixed parts (the 2.14 block path)
        if (chunk_vector && n > 1) {
          bool first = true;
          blocks = true;
          for (int l = 0; l < n; ++l) {
            blocks = blocks && row_fixed32[l];
            if (!row_fixed32[l]) continue;
            row_lo_u = first ? row_u32[l] : std::min(row_lo_u, row_u32[l]);
            row_hi_u = first ? row_u32[l] : std::max(row_hi_u, row_u32[l]);
            row_lo_v = first ? row_v32[l] : std::min(row_lo_v, row_v32[l]);
            row_hi_v = first ? row_v32[l] : std::max(row_hi_v, row_v32[l]);
            first = false;
          }
          boxes = !first && sw >= 4 && sh >= 4;
          blocks = blocks && boxes;
          if (blocks)
            for (int l = 0; l < n; ++l) {
              const int16_t m14 = static_cast<int16_t>((row_m32[l] + 10) / 4);  // row_m32 ≤ 2^14
              std::fill_n(row_u14 + 16 * l, 16, static_cast<int16_t>((row_u32[l] >> 2) + m14));
              std::fill_n(row_v14 + 16 * l, 16, static_cast<int16_t>((row_v32[l] >> 2) + m14));
              std::fill_n(row_m14x2 + 16 * l, 16, static_cast<int16_t>(2 * m14));
            }
        }
#endif
        for (int c = c0; c < c1; ++c) {
          uint8_t* p = reinterpret_cast<uint8_t*>(row + c);
          if ((flags & DT_FILL_UNDER) && p[3] == 255) continue;
          if (blend_pieces) piece_hit[c - c0] = 0;
          sample_sums sums;
          const int j0 = (c - cx0) * n;
#if defined(__x86_64__)
          if (chunk_vector && n > 1) {
            auto exact = [&](int k, int l, sample_sums* to) {
              const ptrdiff_t o = exact_sample(j0 + k, l);
              if (o >= 0) to->Add(src_pixels[o]);
            };
            const int i = c - cx0;
            // The source rows a few pixels on are asked for now: a turned layer walks the source
            // across its rows, which the processor does not foresee.
            if (boxes && c + kPrefetchAhead < c1) {
              const int pu = (col_lo_u[i + kPrefetchAhead] + row_lo_u) >> kFixed32Bits;
              const int pv = (col_lo_v[i + kPrefetchAhead] + row_lo_v) >> kFixed32Bits;
              if (pu >= 0 && pv >= 0 && pu < sw && pv + 3 < sh) {
                const argb* at = src_pixels + pv * src_stride + pu;
                for (int k = 0; k < 4; ++k) _mm_prefetch(reinterpret_cast<const char*>(at + k * src_stride), _MM_HINT_T0);
              }
            }
            // Every sample of the fixed rows lies within the sums of the bounds; the parts stay below
            // 2^30, so the sums fit 32 bits.
            const int lo_u = (col_lo_u[i] + row_lo_u) >> kFixed32Bits, hi_u = (col_hi_u[i] + row_hi_u) >> kFixed32Bits;
            const int lo_v = (col_lo_v[i] + row_lo_v) >> kFixed32Bits, hi_v = (col_hi_v[i] + row_hi_v) >> kFixed32Bits;
            const int32_t* cu = col_u32 + i * kVectorLanes;
            const int32_t* cv = col_v32 + i * kVectorLanes;
            if (boxes && lo_u >= 0 && hi_u < sw && hi_u - lo_u <= 3 && lo_v >= 0 && hi_v < sh && hi_v - lo_v <= 3) {
              box.u = std::min(lo_u, sw - 4);
              box.v = std::min(lo_v, sh - 4);
              box.origin = src_pixels + box.v * src_stride + box.u;
              if (blocks && wide_samples && n == 15)
                sum_block_samples_avx512<15>(col_u14 + i * kVectorLanes, col_v14 + i * kVectorLanes, n, rows14, box,
                                             static_cast<int>(src_stride), exact, &sums);
              else if (blocks && wide_samples)
                sum_block_samples_avx512<0>(col_u14 + i * kVectorLanes, col_v14 + i * kVectorLanes, n, rows14, box,
                                         static_cast<int>(src_stride), exact, &sums);
              else if (blocks)
                sum_block_samples_avx2(col_u14 + i * kVectorLanes, col_v14 + i * kVectorLanes, n, rows14, box,
                                       static_cast<int>(src_stride), exact, &sums);
              else
                sum_samples_avx2<true>(cu, cv, n, rows32, src_pixels, static_cast<int>(src_stride), sw, sh, box,
                                       exact, &sums);
            } else {
              sum_samples_avx2<false>(cu, cv, n, rows32, src_pixels, static_cast<int>(src_stride), sw, sh, box, exact,
                                      &sums);
            }
          } else
#endif
          for (int l = 0; l < n; ++l) {
            if (!rotated) {
              if (row_i[l] < 0) continue;
              const argb* srow = src->Row(row_i[l]);
              for (int k = 0; k < n; ++k) {
                const int iu = col_i[j0 + k];
                if (iu >= 0) sums.Add(srow[iu]);
              }
              continue;
            }
            if (!row_fixed[l]) {
              for (int k = 0; k < n; ++k) {
                const ptrdiff_t o = exact_sample(j0 + k, l);
                if (o >= 0) sums.Add(src_pixels[o]);
              }
              continue;
            }
            const int64_t ru = row_fu[l], rv = row_fv[l];
            const uint32_t m = row_m[l], inner = 0u - 2 * m;  // fractions in [m, 2^32 - m] are safe
            for (int k = 0; k < n; ++k) {
              const int64_t U = col_fu[j0 + k] + ru, V = col_fv[j0 + k] + rv;
              if (static_cast<uint32_t>(U) - m > inner || static_cast<uint32_t>(V) - m > inner) {
                const ptrdiff_t o = exact_sample(j0 + k, l);
                if (o >= 0) sums.Add(src_pixels[o]);
                continue;
              }
              if (tile) {
                const int iu = tile_index<32>(col_wu[j0 + k] + row_wu[l], U, wrap_u, sw);
                const int iv = tile_index<32>(col_wv[j0 + k] + row_wv[l], V, wrap_v, sh);
                sums.Add(src_pixels[iv * src_stride + iu]);
                continue;
              }
              // Floors -1 .. size-1 are inside (coordinates in (-1, 0) truncate to 0); others miss.
              const int32_t iu = static_cast<int32_t>(U >> 32), iv = static_cast<int32_t>(V >> 32);
              if (static_cast<uint32_t>(iu + 1) > static_cast<uint32_t>(sw) ||
                  static_cast<uint32_t>(iv + 1) > static_cast<uint32_t>(sh))
                continue;
              sums.Add(src_pixels[std::max(iv, 0) * src_stride + std::max(iu, 0)]);
            }
          }
          const uint32_t rb = sums.rb, ag = sums.ag, count = sums.count;
          const uint32_t sb = rb & 0xFFFFu, sr = rb >> 16, sg = ag & 0xFFFFu, sum_a = ag >> 16;
          if (count == 0) continue;
          // Sums stay below 2^16 and counts at or below 225, where the multiply-shift by the rounded-up
          // reciprocal is the exact quotient.
          const uint64_t inv = reciprocal[count];
          auto quot = [inv](uint32_t v) { return static_cast<uint32_t>((v * inv) >> 32); };
          const argb mean = quot(sum_a) << 24 | quot(sr) << 16 | quot(sg) << 8 | quot(sb);
          if (blend_pieces) {
            piece[c - c0] = mean;
            piece_hit[c - c0] = -1;
            continue;
          }
          put(c, mean);
        }
#if defined(__x86_64__)
        if (blend_pieces) blend_samples_avx2(piece, piece_hit, c1 - c0, alpha_add, over, row + c0);
#endif
      }
    }
  };
  // Rows of many samples are costly: narrow bands spread them evenly. Unturned rows of one sample a
  // pixel are bound by memory, like a copy: they split only as a copy does.
  if (!rotated && n == 1)
    renderbands::ForPixelRows(area.box[3] - area.box[1], area.box[2] - area.box[0], band);
  else
    renderbands::ForRows(area.box[3] - area.box[1], n > 1 ? 2 : 16, band);
}
