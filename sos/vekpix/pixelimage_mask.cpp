// pixelimage: alpha masks from shapes and from channels, and the neighbour statistics of a mask.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/geometry.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/renderbands.h"

namespace {

inline void put_alpha(argb* p, int a) { *p = (*p & 0x00FFFFFFu) | static_cast<argb>(a) << 24; }

// The ramp shared by the round shapes: inside (v ≤ a) 255, at or beyond b 0, linear between.
inline int ramp(double v, double a, double b) {
  if (v >= b) return 0;
  if (v <= a) return 255;
  const double m = (v - a) / (b - a) * -255 + 255;
  if (!(m > 0)) return 0;  // NaN too
  return m >= 255 ? 255 : static_cast<int>(m);
}

// Integer span [lo, hi] of pixels that may lie within reach of [c1, c2] (c1 ≤ c2 expected), clipped
// to 0..size − 1; false when none does. Pixels outside the span are certainly outside the shape.
bool span_of(double c1, double c2, double reach, int size, int* lo, int* hi) {
  const double l = std::floor(c1 - reach) - 1;
  const double h = std::ceil(c2 + reach) + 1;
  if (!std::isfinite(l) || !std::isfinite(h)) {
    // Unbounded or unknown reach: every pixel is tested (NaN values fall outside in the ramp).
    *lo = 0;
    *hi = size - 1;
    return true;
  }
  if (h < 0 || l > size - 1) return false;
  *lo = static_cast<int>(std::max(l, 0.0));
  *hi = static_cast<int>(std::min(h, static_cast<double>(size - 1)));
  return *lo <= *hi;
}

struct box {
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
};

// Writes the outside value everywhere, then value(x, y) inside the box; rows in bands on every core
// (value must only read).
template <class Value>
void mask_in_box(pixelimage* img, const box& b, bool invert, Value value) {
  const int outside = invert ? 255 : 0;
  renderbands::ForPixelRows(img->height, img->width, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      argb* row = img->Row(y);
      if (y < b.y0 || y > b.y1) {
        for (int x = 0; x < img->width; ++x) put_alpha(row + x, outside);
        continue;
      }
      for (int x = 0; x < b.x0; ++x) put_alpha(row + x, outside);
      for (int x = b.x0; x <= b.x1; ++x) {
        const int m = value(static_cast<double>(x), static_cast<double>(y));
        put_alpha(row + x, invert ? 255 - m : m);
      }
      for (int x = std::max(b.x1 + 1, 0); x < img->width; ++x) put_alpha(row + x, outside);
    }
  });
}

void mask_outside(pixelimage* img, bool invert) { mask_in_box(img, box{}, invert, [](double, double) { return 0; }); }

}  // namespace

void pixelimage::MaskCircle(double cx, double cy, double r, double feather, bool invert) {
  const double a = r, b = r + feather;
  box bx;
  if (!(r >= 0.5) || !span_of(cx, cx, std::max(a, b), width, &bx.x0, &bx.x1) ||
      !span_of(cy, cy, std::max(a, b), height, &bx.y0, &bx.y1)) {
    mask_outside(this, invert);
    return;
  }
  mask_in_box(this, bx, invert, [&](double x, double y) { return ramp(std::hypot(x - cx, y - cy), a, b); });
}

void pixelimage::MaskEllipse(double f1x, double f1y, double f2x, double f2y, double size, double feather,
                             bool invert) {
  const double a = std::hypot(f2x - f1x, f2y - f1y) + size, b = a + feather;
  box b1, b2;
  const double reach = std::max(a, b);
  if (!(a >= 0.5) || !span_of(f1x, f1x, reach, width, &b1.x0, &b1.x1) ||
      !span_of(f1y, f1y, reach, height, &b1.y0, &b1.y1) || !span_of(f2x, f2x, reach, width, &b2.x0, &b2.x1) ||
      !span_of(f2y, f2y, reach, height, &b2.y0, &b2.y1)) {
    mask_outside(this, invert);
    return;
  }
  // A point whose distance sum is below the reach is within the reach of both foci.
  const box bx{std::max(b1.x0, b2.x0), std::min(b1.x1, b2.x1), std::max(b1.y0, b2.y0), std::min(b1.y1, b2.y1)};
  mask_in_box(this, bx, invert, [&](double x, double y) {
    return ramp(std::hypot(x - f1x, y - f1y) + std::hypot(x - f2x, y - f2y), a, b);
  });
}

void pixelimage::MaskCapsule(double x1, double y1, double x2, double y2, double radius, double feather, bool invert) {
  const double a = radius, b = radius + feather;
  box bx;
  const double reach = std::max(a, b);
  if (!(radius >= 0.1) || !span_of(std::min(x1, x2), std::max(x1, x2), reach, width, &bx.x0, &bx.x1) ||
      !span_of(std::min(y1, y2), std::max(y1, y2), reach, height, &bx.y0, &bx.y1)) {
    mask_outside(this, invert);
    return;
  }
  mask_in_box(this, bx, invert,
              [&](double x, double y) { return ramp(point_segment_distance(x, y, x1, y1, x2, y2), a, b); });
}

void pixelimage::MaskSoftRect(double x1, double y1, double x2, double y2, double feather, bool invert) {
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const double hw = (x2 - x1) / 2, hh = (y2 - y1) / 2;
  const double d = std::hypot(x1 - cx, y1 - cy);
  box bx;
  if (!(x2 - x1 >= 0.5) || !(y2 - y1 >= 0.5) || !(d >= 0.5)) {
    mask_outside(this, invert);
    return;
  }
  const double t = std::min(feather, d);
  auto value = [t](double dist, double half) {
    if (!(t >= 0.5)) return dist <= half ? 255.0 : 0.0;
    return (dist - (half + t)) / (half - (half + t)) * 255;
  };
  const double reach = std::max(t, 0.0);
  if (!span_of(cx - hw, cx + hw, reach, width, &bx.x0, &bx.x1) ||
      !span_of(cy - hh, cy + hh, reach, height, &bx.y0, &bx.y1)) {
    mask_outside(this, invert);
    return;
  }
  mask_in_box(this, bx, invert, [&](double x, double y) {
    const double m = std::min(value(std::fabs(cy - y), hh), value(std::fabs(x - cx), hw));
    if (!(m > 0)) return 0;
    return m >= 255 ? 255 : static_cast<int>(m);
  });
}

kresult pixelimage::MaskPolygon(intpoint** points, int count, pixelimage* scratch, bool invert, bool* wrote) {
  if (wrote) *wrote = false;
  if (!points || count < 3 || !scratch) return VX_OK;
  for (int i = 0; i < count; ++i)
    if (!points[i]) return VX_OK;
  if (scratch->width != width || scratch->height != height) {
    const kresult err = scratch->Allocate(width, height);
    if (err != VX_OK) return err;
  }
  const argb clear = black_alpha(0);
  scratch->Fill(&clear);
  int minx = points[0]->x, maxx = minx, miny = points[0]->y, maxy = miny;
  int last_dir = 0;
  for (int i = 0; i < count; ++i) {
    const intpoint* p = points[i];
    const intpoint* q = points[(i + 1) % count];
    minx = std::min(minx, p->x);
    maxx = std::max(maxx, p->x);
    miny = std::min(miny, p->y);
    maxy = std::max(maxy, p->y);
    if (p->y != q->y) last_dir = p->y < q->y ? 1 : -1;
  }
  if (miny == maxy || minx == maxx || last_dir == 0) return VX_OK;
  const bool can_mark = scratch->width >= 2 && scratch->height >= 2;
  int prev = last_dir;
  for (int i = 0; i < count && can_mark; ++i) {
    const int64_t x1 = points[i]->x, y1 = points[i]->y;
    const int64_t x2 = points[(i + 1) % count]->x, y2 = points[(i + 1) % count]->y;
    if (y1 == y2) continue;
    const int s = y1 < y2 ? 1 : -1;
    const int64_t first = prev == s ? y1 + s : y1;
    // Only the rows inside the image are walked; the others would mark nothing.
    const int64_t lo = std::max<int64_t>(std::min(first, y2), 0);
    const int64_t hi = std::min<int64_t>(std::max(first, y2), height - 1);
    for (int64_t y = lo; y <= hi; ++y) {
      int64_t x = x1 == x2 ? x1 : x1 + (x2 - x1) * (y - y1) / (y2 - y1);
      x = std::clamp<int64_t>(x, 0, width - 1);
      uint8_t* k = reinterpret_cast<uint8_t*>(scratch->Row(static_cast<int>(y)) + x) + 3;
      // 255 steps back to 254: the parity flips as for any crossing and a marked pixel never reads 0.
      *k = *k == 255 ? 254 : static_cast<uint8_t>(*k + 1);
    }
    prev = s;
  }
  const int in = invert ? 0 : 255;
  const int out = invert ? 255 : 0;
  if (wrote) *wrote = true;
  // Each row's parity starts afresh at its left edge, so the rows are filled in bands.
  renderbands::ForPixelRows(height, width, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const argb* counts = scratch->Row(y);
      argb* row = Row(y);
      bool parity = false;
      for (int x = 0; x < width; ++x) {
        const uint32_t k = counts[x] >> 24;
        if (k & 1) parity = !parity;
        put_alpha(row + x, (k != 0 || parity) ? in : out);
      }
    }
  });
  return VX_OK;
}

namespace {

// Maximum, minimum and sum of vals over [i − r, i + r] clipped to the line, for every i, in time
// independent of r and without a branch on the values: the line is cut into blocks of the window's
// length k = 2r + 1, and a window of length k (or one clipped at an end) is covered by the tail of the
// block it starts in and the head of the block it ends in; the sums come from prefix sums.
struct line_stats {
  std::vector<uint8_t> vals, mx, mn, head_max, head_min, tail_max, tail_min;
  std::vector<uint32_t> sum, cnt, prefix;

  void run(int n, int r) {
    for (auto* v : {&mx, &mn, &head_max, &head_min, &tail_max, &tail_min}) v->resize(n);
    sum.resize(n);
    cnt.resize(n);
    prefix.resize(size_t(n) + 1);
    const int64_t k = int64_t{2} * r + 1;
    // Running extremes from each block's start (head) and up to each block's end (tail).
    for (int64_t b = 0; b < n; b += k) {
      const int e = static_cast<int>(std::min<int64_t>(b + k, n));
      uint8_t hx = 0, hn = 255;
      for (int i = static_cast<int>(b); i < e; ++i) {
        head_max[i] = hx = std::max(hx, vals[i]);
        head_min[i] = hn = std::min(hn, vals[i]);
      }
      hx = 0, hn = 255;
      for (int i = e - 1; i >= b; --i) {
        tail_max[i] = hx = std::max(hx, vals[i]);
        tail_min[i] = hn = std::min(hn, vals[i]);
      }
    }
    prefix[0] = 0;
    for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + vals[i];
    for (int i = 0; i < n; ++i) {
      const int lo = static_cast<int>(std::max<int64_t>(int64_t{i} - r, 0));
      const int hi = static_cast<int>(std::min<int64_t>(int64_t{i} + r, n - 1));
      // A window from the line's start lies in the first block, and so does its head; one cut by the
      // line's end may lie in one block, which its tail then covers; any other window spans the tail
      // of its first block and the head of the next.
      if (lo == 0) {
        mx[i] = head_max[hi];
        mn[i] = head_min[hi];
      } else if (hi == n - 1 && lo / k == hi / k) {
        mx[i] = tail_max[lo];
        mn[i] = tail_min[lo];
      } else {
        mx[i] = std::max(tail_max[lo], head_max[hi]);
        mn[i] = std::min(tail_min[lo], head_min[hi]);
      }
      sum[i] = prefix[hi + 1] - prefix[lo];
      cnt[i] = static_cast<uint32_t>(hi - lo + 1);
    }
  }
};

// Each thread keeps its line buffers from frame to frame.
line_stats& thread_line_stats() {
  thread_local line_stats st;
  return st;
}

}  // namespace

kresult pixelimage::AlphaNeighbourStats(double fraction) {
  const int M = std::max(width, height);
  const double fr = fraction * M;
  const int r = std::isnan(fr) ? 0 : static_cast<int>(std::clamp(fr, 0.0, static_cast<double>(M)));
  // Rows in bands, then columns in bands (each band with its own line buffers): a row only reads and
  // writes itself, and so does a column, so the bytes do not depend on the split.
  renderbands::ForPixelRows(height, width, [&](int y0, int y1) {
    line_stats& st = thread_line_stats();
    st.vals.resize(width);
    for (int y = y0; y < y1; ++y) {
      argb* row = Row(y);
      for (int x = 0; x < width; ++x) st.vals[x] = static_cast<uint8_t>(row[x] >> 24);
      st.run(width, r);
      for (int x = 0; x < width; ++x)
        row[x] = (row[x] & 0xFF000000u) | static_cast<argb>(st.mn[x]) << 16 | static_cast<argb>(st.mx[x]) << 8 |
                 (st.sum[x] / st.cnt[x]);
    }
  });
  renderbands::ForPixelRows(width, height, [&](int x0, int x1) {
    line_stats& st = thread_line_stats();
    st.vals.resize(height);
    for (int x = x0; x < x1; ++x) {
      for (int y = 0; y < height; ++y) st.vals[y] = static_cast<uint8_t>(Row(y)[x] >> 24);
      st.run(height, r);
      for (int y = 0; y < height; ++y) {
        argb& p = Row(y)[x];
        const uint32_t g = std::max<uint32_t>(argb_green(p), st.mx[y]);
        const uint32_t rd = std::min<uint32_t>(argb_red(p), st.mn[y]);
        const uint32_t b = (st.sum[y] / st.cnt[y] + argb_blue(p)) / 2;
        p = (p & 0xFF000000u) | rd << 16 | g << 8 | b;
      }
    }
  });
  return VX_OK;
}

template <class Value>
kresult pixelimage::MaskFrom(pixelimage* dst, double fraction, Value value) const {
  if (width < 4 || height < 4 || !dst || dst->Allocate(width, height) != 0) return VX_FAIL;
  auto rows = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const argb* in = Row(y);
      argb* out = dst->Row(y);
      for (int x = 0; x < width; ++x) out[x] = static_cast<argb>(value(in[x]) & 0xFF) << 24;
    }
  };
  if (renderbands::Disjoint(Row(0), Row(height - 1) + width, dst->Row(0), dst->Row(height - 1) + width))
    renderbands::ForPixelRows(height, width, rows);
  else
    rows(0, height);  // dst shares this image's memory: rows in order
  return dst->AlphaNeighbourStats(fraction);
}

int32_t pixelimage::MaskFromLuma(pixelimage* dst, double fraction) const {
  return MaskFrom(dst, fraction, [](argb c) { return luma_of(c); });
}
int32_t pixelimage::MaskFromChromaU(pixelimage* dst, double fraction) const {
  return MaskFrom(dst, fraction, [](argb c) { return chroma_u_of(c); });
}
int32_t pixelimage::MaskFromChromaV(pixelimage* dst, double fraction) const {
  return MaskFrom(dst, fraction, [](argb c) { return chroma_v_of(c); });
}
int32_t pixelimage::MaskFromChroma(pixelimage* dst, double fraction) const {
  return MaskFrom(dst, fraction, [](argb c) { return chroma_of(c); });
}
int32_t pixelimage::MaskFromRed(pixelimage* dst, double fraction) const {
  return MaskFrom(dst, fraction, [](argb c) { return static_cast<int>(argb_red(c)); });
}
int32_t pixelimage::MaskFromGreen(pixelimage* dst, double fraction) const {
  return MaskFrom(dst, fraction, [](argb c) { return static_cast<int>(argb_green(c)); });
}
int32_t pixelimage::MaskFromBlue(pixelimage* dst, double fraction) const {
  return MaskFrom(dst, fraction, [](argb c) { return static_cast<int>(argb_blue(c)); });
}
