// The one mapping loop of the warping effects (distortions, perspective removal, pattern warps): every
// output pixel is the mean of n × n sample points, each mapped back to a point of an unchanged copy of
// the frame and read there. Only the source point differs from effect to effect.
//
// A source coordinate becomes a pixel index only through clamp_index or wrap_index: the value is
// limited in double before it is truncated (NaN counts as 0), so a huge, infinite or undefined
// variable gives a defined pixel and never an undefined conversion or an endless wrap.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/frame_scratch.h"
#include "plugin/mmeditor/effects/i_viffect.h"
#include "sos/vekpix/blend.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/renderbands.h"

namespace warp {

struct point {
  double x, y;
};

// The sample points of output pixel (j, i): (j + first + a × step, i + first + b × step) for
// a, b = 0 .. n − 1 (n from 1 to 15).
struct grid {
  int n = 1;
  double first = 0.5;
  double step = 1;
};

// The sub-steps of a request's quality (fx::substeps): n within 1..15, samples at (k + 1/2) / n.
inline grid substeps_of(double quality) {
  const fx::substeps s(quality);
  return {s.n, s.half, s.width};
}

// The effect's sub-steps for its request's quality (QX7VideoEffect::PrepareSubsteps).
inline grid substeps_of(QX7VideoEffect* effect) {
  const int n = std::clamp(effect->PrepareSubsteps(), 1, 15);
  return {n, effect->HalfSubstep(), effect->SubstepWidth()};
}

using ::clamp_real;

// How a source point outside the frame is read: the nearest edge pixel, or the frame repeated
// without end (x = −1 reads column width − 1).
enum class edge { clamp, wrap };

inline int clamp_index(double v, int size) { return clamp_to_int(v, 0, size - 1); }

// The truncated value (within ±2^62) modulo size, in 0 .. size − 1.
inline int wrap_index(double v, int size) {
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  int64_t t = 0;                                    // NaN
  if (v > -kLimit && v < kLimit)
    t = static_cast<int64_t>(v);
  else if (v >= kLimit)
    t = int64_t{1} << 62;
  else if (v <= -kLimit)
    t = -(int64_t{1} << 62);
  if (static_cast<uint64_t>(t) < static_cast<uint64_t>(size)) return static_cast<int>(t);  // most samples
  const int64_t r = t % size;
  return static_cast<int>(r < 0 ? r + size : r);
}

template <edge E>
inline int index_of(double v, int size) {
  if constexpr (E == edge::clamp)
    return clamp_index(v, size);
  else
    return wrap_index(v, size);
}

// Every column of every row.
struct all_columns {
  int width;
  void operator()(int, int* x0, int* x1) const {
    *x0 = 0;
    *x1 = width;
  }
};

// The largest s with s² <= m (m >= 0).
inline int64_t isqrt(int64_t m) {
  int64_t s = static_cast<int64_t>(std::sqrt(static_cast<double>(m)));
  while (s > 0 && static_cast<__int128>(s) * s > m) s--;
  while (static_cast<__int128>(s + 1) * (s + 1) <= m) s++;
  return s;
}

// The pixels (j, i) with (cx − j)² + (cy − i)² <= rr, row by row; rows from FirstRow to EndRow.
struct disc_columns {
  int64_t cx, cy, rr;
  int width;
  int64_t Reach() const { return isqrt(rr); }
  int FirstRow() const { return static_cast<int>(std::clamp<int64_t>(cy - Reach(), 0, INT32_MAX)); }
  int EndRow() const { return static_cast<int>(std::clamp<int64_t>(cy + Reach() + 1, 0, INT32_MAX)); }
  void operator()(int i, int* x0, int* x1) const {
    const int64_t dy = cy - i, m = rr - dy * dy;
    if (m < 0) {
      *x0 = *x1 = 0;
      return;
    }
    const int64_t half = isqrt(m);
    *x0 = static_cast<int>(std::clamp<int64_t>(cx - half, 0, width));
    *x1 = static_cast<int>(std::clamp<int64_t>(cx + half + 1, 0, width));
  }
};

// Recomputes rows [y0, y1) of dst from src (the same size, other memory). For each pixel (j, i) that
// columns(i, &x0, &x1) names (columns [x0, x1)), the n × n sample points are mapped by map, read from
// src by the edge rule, and the pixel's four bytes become the sums of the read bytes divided by n²
// (unsigned integer division). map.Row(y) gives the mapper of the sample row at y, called as
// (x, k) -> point with k = j × n + a the index of the sample column (for tables made once a frame).
//
// Rows run in bands on any number of threads; each output pixel depends on src alone, so the bytes
// are the same for every split. Nothing is allocated.
template <edge E, class Columns, class Map>
void run(const pixelimage& src, pixelimage* dst, int y0, int y1, const grid& g, const Columns& columns,
         const Map& map) {
  const int w = src.width, h = src.height;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, h);
  if (!dst || dst->width != w || dst->height != h || y0 >= y1 || g.n < 1 || g.n > 15) return;
  const int n = g.n;
  double offs[15];
  for (int a = 0; a < n; a++) offs[a] = g.first + a * g.step;
  const exact_divider divide(static_cast<uint32_t>(n * n));
  // A band costs w × n² samples a row: bands of at least 32 K samples.
  const int min_rows = std::max(1, (1 << 15) / std::max(1, w * n * n));
  renderbands::ForRows(y1 - y0, min_rows, [&](int b0, int b1) {
    constexpr int kChunk = 256;
    uint32_t rb[kChunk], ag[kChunk];
    for (int i = y0 + b0; i < y0 + b1; i++) {
      int x0 = 0, x1 = 0;
      columns(i, &x0, &x1);
      x0 = std::max(x0, 0);
      x1 = std::min(x1, w);
      if (x0 >= x1) continue;
      argb* out = dst->Row(i);
      if (n == 1) {
        const auto row = map.Row(i + offs[0]);
        for (int j = x0; j < x1; j++) {
          const point p = row(j + offs[0], j);
          out[j] = src.Row(index_of<E>(p.y, h))[index_of<E>(p.x, w)];
        }
        continue;
      }
      for (int c0 = x0; c0 < x1; c0 += kChunk) {
        const int c1 = std::min(c0 + kChunk, x1);
        std::fill(rb, rb + (c1 - c0), 0u);
        std::fill(ag, ag + (c1 - c0), 0u);
        for (int b = 0; b < n; b++) {
          const auto row = map.Row(i + offs[b]);
          for (int j = c0; j < c1; j++) {
            // Two channels a word: at most 225 samples of 255 stay below 2^16.
            uint32_t sum_rb = 0, sum_ag = 0;
            for (int a = 0; a < n; a++) {
              const point p = row(j + offs[a], j * n + a);
              const argb s = src.Row(index_of<E>(p.y, h))[index_of<E>(p.x, w)];
              sum_rb += s & 0x00FF00FFu;
              sum_ag += (s >> 8) & 0x00FF00FFu;
            }
            rb[j - c0] += sum_rb;
            ag[j - c0] += sum_ag;
          }
        }
        for (int j = c0; j < c1; j++) {
          const uint32_t s_rb = rb[j - c0], s_ag = ag[j - c0];
          out[j] = divide(s_ag >> 16) << 24 | divide(s_rb >> 16) << 16 | divide(s_ag & 0xFFFFu) << 8 |
                   divide(s_rb & 0xFFFFu);
        }
      }
    }
  });
}

}  // namespace warp
