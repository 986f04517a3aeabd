// pixelimage: the weight-list scalers, the box fallback scalers and the supersampled affine draw.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/geometry.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/scaleweights.h"

namespace {

using line_fn = void (*)(const argb*, int, unsigned, argb*, int, const uint32_t*, bool);

void rows_pass(const pixelimage* from, pixelimage* to, const uint32_t* list, bool enlarge, line_fn fn) {
  for (int y = 0; y < from->height; ++y)
    fn(from->Row(y), 1, static_cast<unsigned>(from->width), to->Row(y), 1, list, enlarge);
}

void columns_pass(const pixelimage* from, pixelimage* to, const uint32_t* list, bool enlarge, line_fn fn) {
  for (int x = 0; x < from->width; ++x)
    fn(from->pixels + x, from->stride, static_cast<unsigned>(from->height), to->pixels + x, to->stride, list, enlarge);
}

template <bool Blend>
void box_scale(const pixelimage* from, pixelimage* dst) {
  const int64_t W = from->width, H = from->height, DW = dst->width, DH = dst->height;
  for (int64_t i = 0; i < DH; ++i) {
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
    if (vertical)
      columns_pass(this, dst, l0, e0, last);
    else
      rows_pass(this, dst, l0, e0, last);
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
  if (rows_first) {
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

// Target pixels a sub-sample landing in the source can fall on, as rows [box[1], box[3]) and columns
// [box[0], box[2]); false when there are none. The source rectangle is widened by more than any
// rounding of the per-sample mapping (the polar rotation, the division, the large offsets) before it
// is mapped onto the target, so pixels outside the box provably receive no sample.
bool covered_box(double angle, double sx, double sy, double dcx, double dcy, double scx, double scy, int sw, int sh,
                 int tw, int th, int box[4]) {
  box[0] = 0;
  box[1] = 0;
  box[2] = tw;
  box[3] = th;
  // Coordinates a sample may have, relative to the source's reference point, before clipping.
  const double a0 = -1 - scx, a1 = sw - scx, b0 = -1 - scy, b1 = sh - scy;
  const double reach = std::max(std::fabs(a0), std::fabs(a1)) + std::max(std::fabs(b0), std::fabs(b1));
  const double spread = std::fabs(dcx) + std::fabs(dcy) + tw + th + 2;
  const double m = 2 + reach * (1e-6 + std::fabs(angle) * 1e-15) +
                   spread * 1e-15 / std::min(std::fabs(sx), std::fabs(sy));
  if (!(reach < 1e12) || !(m < 1e12) || !(std::fabs(angle) < 1e9)) return true;  // no safe box: all pixels
  const double ca = std::cos(angle), sa = std::sin(angle);
  double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
  for (double a : {a0 - m, a1 + m})
    for (double b : {b0 - m, b1 + m}) {
      // Undo the rotation, then the scale and the offset.
      const double X = dcx + sx * (a * ca + b * sa);
      const double Y = dcy + sy * (b * ca - a * sa);
      x0 = std::min(x0, X);
      x1 = std::max(x1, X);
      y0 = std::min(y0, Y);
      y1 = std::max(y1, Y);
    }
  const double slack = 2 + 1e-12 * (std::fabs(dcx) + std::fabs(dcy) + (std::fabs(sx) + std::fabs(sy)) * (reach + m));
  if (!(slack < 1e9)) return true;
  // Sub-samples of pixel c lie strictly between c and c + 1.
  auto first = [&](double lo, int size) { return static_cast<int>(std::clamp(std::floor(lo - slack) - 1, 0.0, double(size))); };
  auto last = [&](double hi, int size) { return static_cast<int>(std::clamp(std::ceil(hi + slack) + 1, 0.0, double(size))); };
  box[0] = first(x0, tw);
  box[2] = last(x1, tw);
  box[1] = first(y0, th);
  box[3] = last(y1, th);
  return box[0] < box[2] && box[1] < box[3];
}

// Whether v lies within tol of an integer (or is too large to tell): truncation, clipping and tiling
// all change only at integers, so a value farther off picks the same source pixel as any value
// within tol of it.
inline bool near_integer(double v, double tol) {
  if (!(std::fabs(v) < 1e15)) return true;
  const double f = std::fabs(v - static_cast<double>(static_cast<int64_t>(v)));
  return f <= tol || f >= 1 - tol;
}

}  // namespace

void pixelimage::DrawTransformed(const pixelimage* src, double angle, double x, double y, double sx, double sy,
                                 int alpha_add, int samples, int flags) {
  if (!src) return;
  // A zero or non-finite scale maps every pixel nowhere: nothing is drawn.
  if (!(sx != 0.0) || !(sy != 0.0) || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(angle) ||
      !std::isfinite(x) || !std::isfinite(y))
    return;
  const int n = std::clamp(samples, 1, 15);
  const bool tile = (flags & 8) != 0;
  const double scx = src->width * 0.5 + src->centre.x;
  const double scy = src->height * 0.5 + src->centre.y;
  const double dcx = width * 0.5 + x;
  const double dcy = height * 0.5 + y;
  double offs[15];
  for (int k = 0; k < n; ++k) offs[k] = (k + 0.5) / n;
  const int sw = src->width, sh = src->height;
  int box[4] = {0, 0, width, height};
  if (!tile && !covered_box(angle, sx, sy, dcx, dcy, scx, scy, sw, sh, width, height, box)) return;
  // A rotated sample is stepped with the rotation matrix; the polar rotation decides only the rare
  // samples that land within rounding distance of a pixel edge, so both pick the same source pixel.
  const bool rotated = angle != 0;
  const double ca = std::cos(angle), sa = std::sin(angle);
  const double tol_scale = 1e-7 + std::fabs(angle) * 1e-15;
  for (int r = box[1]; r < box[3]; ++r) {
    argb* row = Row(r);
    for (int c = box[0]; c < box[2]; ++c) {
      uint8_t* p = reinterpret_cast<uint8_t*>(row + c);
      if ((flags & 4) && p[3] == 255) continue;
      uint32_t sb = 0, sg = 0, sr = 0, sa_ = 0, count = 0;
      for (int l = 0; l < n; ++l) {
        const double py = r + offs[l];
        const double qv = (py - dcy) / sy;
        for (int k = 0; k < n; ++k) {
          const double px = c + offs[k];
          const double qu = (px - dcx) / sx;
          double u, v;
          if (!rotated) {
            u = qu + scx;
            v = qv + scy;
          } else {
            u = (qu * ca - qv * sa) + scx;
            v = (qu * sa + qv * ca) + scy;
            const double tol = (std::fabs(qu) + std::fabs(qv)) * tol_scale + (std::fabs(u) + std::fabs(v)) * 1e-15 + 1e-9;
            if (near_integer(u, tol) || near_integer(v, tol)) {
              u = qu;
              v = qv;
              rotate_point(&u, &v, angle);
              u += scx;
              v += scy;
            }
          }
          int iu, iv;
          if (tile) {
            if (!tile_coordinate(u, sw, &iu) || !tile_coordinate(v, sh, &iv)) continue;
          } else if (!clip_coordinate(u, sw, &iu) || !clip_coordinate(v, sh, &iv)) {
            continue;
          }
          const argb s = src->Row(iv)[iu];
          sb += argb_blue(s);
          sg += argb_green(s);
          sr += argb_red(s);
          sa_ += argb_alpha(s);
          ++count;
        }
      }
      if (count == 0) continue;
      const argb s = (sa_ / count) << 24 | (sr / count) << 16 | (sg / count) << 8 | (sb / count);
      if (flags & 1) {
        row[c] = s;
      } else if (flags & 2) {
        const int salpha = static_cast<int>(argb_alpha(s));
        const int t = p[3] + salpha;
        if (t == 0) continue;
        const int kk = std::min(salpha * 255 / t, 255);
        p[0] = static_cast<uint8_t>((argb_blue(s) * kk + p[0] * (255 - kk)) >> 8);
        p[1] = static_cast<uint8_t>((argb_green(s) * kk + p[1] * (255 - kk)) >> 8);
        p[2] = static_cast<uint8_t>((argb_red(s) * kk + p[2] * (255 - kk)) >> 8);
        p[3] = static_cast<uint8_t>(salpha);
      } else if (flags & 4) {
        fill_pixel_under(&s, p);
      } else if (flags & 0x100) {
        const uint32_t t = static_cast<uint32_t>(clamp255(static_cast<int>(argb_alpha(s)) + alpha_add));
        const argb q = ((t * argb_alpha(s)) >> 8) << 24 | ((argb_red(s) * t) >> 8) << 16 |
                       ((argb_green(s) * t) >> 8) << 8 | ((argb_blue(s) * t) >> 8);
        blend_pixel_under(&q, p);
      } else if (flags & 0x200) {
        blend_pixel(&s, p, clamp255(clamp255((luma_of(s) - 32) * 3) + alpha_add));
      } else if (flags & 0x400) {
        blend_pixel(&s, p, clamp255(clamp255((223 - luma_of(s)) * 3) + alpha_add));
      } else {
        blend_pixel(&s, p, clamp255(static_cast<int>(argb_alpha(s)) + alpha_add));
      }
    }
  }
}
