// pixelimage: whole-image blends and the neighbourhood filters (edge, blur, choke).
#include <algorithm>
#include <cstring>
#include <vector>

#include "sos/vekpix/blend.h"
#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/pixelrows.h"
#include "sos/vekpix/renderbands.h"
#include "sos/ktext/kresult.h"

void pixelimage::BlendColour(const argb* c, int a) {
  if (!c) return;
  const argb cv = *c;
  const uint32_t w = static_cast<uint32_t>(a) & 0xFF;
  renderbands::ForPixelRows(height, width, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) pixelrows::best::blend_colour_row(cv, Row(y), static_cast<size_t>(width), w);
  });
}

void pixelimage::DrawChecker(const argb* c1, const argb* c2, int cell) {
  if (!c1 || !c2) return;
  if (cell <= 0) cell = 8;
  if (cell > 256) cell = 256;
  const argb colours[2] = {*c1, *c2};
  renderbands::ForPixelRows(height, width, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      argb* row = Row(y);
      const int ypar = (y / cell) & 1;
      for (int x = 0; x < width; ++x) {
        const argb c = colours[ypar ^ ((x / cell) & 1)];
        row[x] = blend_word_opaque(c, row[x], c >> 24);
      }
    }
  });
}

void pixelimage::BlendOver(pixelimage* dst) const {
  if (!dst) return;
  // Only the part that lies inside dst is blended.
  const int w = std::min(width, dst->width);
  const int h = std::min(height, dst->height);
  if (w <= 0 || h <= 0) return;
  auto rows = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) pixelrows::best::blend_over_row(Row(y), dst->Row(y), static_cast<size_t>(w));
  };
  if (renderbands::Disjoint(Row(0), Row(h - 1) + w, dst->Row(0), dst->Row(h - 1) + w))
    renderbands::ForPixelRows(h, w, rows);
  else
    rows(0, h);  // views of one image: rows in order
}

kresult pixelimage::BlendInto(pixelimage* dst, int a) const {
  if (!dst) return VX_BADARG;
  if (dst->width != width || dst->height != height) return VX_FAIL;
  const uint32_t w = static_cast<uint32_t>(a) & 0xFF;
  if (width <= 0 || height <= 0) return VX_OK;
  auto rows = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) pixelrows::best::blend_row(Row(y), dst->Row(y), static_cast<size_t>(width), w);
  };
  if (renderbands::Disjoint(Row(0), Row(height - 1) + width, dst->Row(0), dst->Row(height - 1) + width))
    renderbands::ForPixelRows(height, width, rows);
  else
    rows(0, height);  // views of one image: rows in order
  return VX_OK;
}

kresult pixelimage::PrepareNeighbourhood(int r, pixelimage* scratch, uint64_t extra_bytes) const {
  const int64_t sw = static_cast<int64_t>(width) + 2 * r;
  const int64_t sh = static_cast<int64_t>(height) + 2 * r;
  uint64_t bytes = 0;
  if (check_image_size(sw, sh, &bytes) != VX_OK) return VX_FAIL;
  if (extra_bytes && scratch->Reserve(bytes + extra_bytes) != VX_OK) return VX_FAIL;
  if (scratch->Allocate(static_cast<int>(sw), static_cast<int>(sh), nullptr) != VX_OK) return VX_FAIL;
  pixelimage middle;
  middle.ViewOf(scratch);
  const intrect mr(r, r, r + width, r + height);
  if (middle.Crop(&mr) != VX_OK) return VX_FAIL;
  CopyPixels(&middle);
  // The border repeats the nearest edge pixel; corners repeat the corner pixel.
  for (int y = r; y < r + height; ++y) {
    argb* row = scratch->Row(y);
    std::fill_n(row, r, row[r]);
    std::fill_n(row + r + width, r, row[r + width - 1]);
  }
  const size_t row_bytes = static_cast<size_t>(sw) * sizeof(argb);
  for (int y = 0; y < r; ++y) std::memcpy(scratch->Row(y), scratch->Row(r), row_bytes);
  for (int y = r + height; y < sh; ++y) std::memcpy(scratch->Row(y), scratch->Row(r + height - 1), row_bytes);
  return VX_OK;
}

kresult pixelimage::ApplyNeighbourhood(int radius, neighbourhood_fn fn, void* data, pixelimage* scratch) {
  if (!fn) return VX_BADARG;
  const int r = std::clamp(radius, 1, 15);
  pixelimage temp;
  pixelimage* s = (scratch && scratch != this) ? scratch : &temp;
  if (PrepareNeighbourhood(r, s, 0) != VX_OK) return VX_FAIL;
  auto rows = [&](int y0, int y1) {
    pixelimage window;
    window.ViewOf(s);
    window.width = 2 * r + 1;
    window.height = 2 * r + 1;
    window.user = data;
    for (int y = y0; y < y1; ++y) {
      argb* out = Row(y);
      const argb* base = s->Row(y);
      for (int x = 0; x < width; ++x) {
        window.pixels = const_cast<argb*>(base + x);
        out[x] = fn(&window);
      }
    }
  };
  // The library's own window functions only read the window (and the softness the user word points
  // at): their rows split into bands over the cores. Any other function may keep state between
  // calls, so it sees every pixel in row order on the calling thread.
  const bool pure = fn == edge_strength || fn == edge_strength_alpha || fn == window_mean_colour ||
                    fn == window_mean_alpha || fn == window_choke_alpha;
  if (pure)
    renderbands::ForPixelRows(height, width * (2 * r + 1), rows);
  else
    rows(0, height);
  return VX_OK;
}

namespace {

// Four int32 lanes: blue, green, red, alpha.
struct lanes4 {
  int32_t v[4];
};

#if defined(__SSE2__)
inline void add_into(lanes4& a, const lanes4& b) {
  __m128i* pa = reinterpret_cast<__m128i*>(a.v);
  _mm_storeu_si128(pa, _mm_add_epi32(_mm_loadu_si128(pa), _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.v))));
}

inline void sub_from(lanes4& a, const lanes4& b) {
  __m128i* pa = reinterpret_cast<__m128i*>(a.v);
  _mm_storeu_si128(pa, _mm_sub_epi32(_mm_loadu_si128(pa), _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.v))));
}
#else
inline void add_into(lanes4& a, const lanes4& b) {
  for (int k = 0; k < 4; ++k) a.v[k] += b.v[k];
}

inline void sub_from(lanes4& a, const lanes4& b) {
  for (int k = 0; k < 4; ++k) a.v[k] -= b.v[k];
}
#endif

// Room for a band's running sums, n values of T set to zero, kept by each thread from pass to pass: once
// the frame size has been met, the window filters allocate nothing per frame. A band never starts
// another window filter, so a thread uses its room for one band at a time.
template <class T>
T* band_room(size_t n) {
  thread_local std::vector<T> room;
  if (room.size() < n) room.resize(n);
  std::fill_n(room.data(), n, T{});
  return room.data();
}

// |blue| + |green| + |red| of a + b - c - d.
inline int32_t colour_distance(const lanes4& a, const lanes4& b, const lanes4& c, const lanes4& d) {
  int32_t sum = 0;
  for (int k = 0; k < 3; ++k) {
    const int32_t t = a.v[k] + b.v[k] - c.v[k] - d.v[k];
    sum += t < 0 ? -t : t;
  }
  return sum;
}

}  // namespace

// The directional edge operator over every window in a bounded number of steps per pixel. Each pair
// of regions (halves split by the middle row, the middle column, the diagonal and the anti-diagonal)
// differs only by the cells strictly on either side, and with P the prefix sums of a window row
// (P(c) = sum of the cells left of column c) each difference is a sum over the window rows of
// P at two columns minus P(X) + P(X + n):
//   rows:          sum over the rows above the middle of P(X+n) - P(X), minus the same below it;
//   columns:       P(X+h) + P(X+h+1) - P(X) - P(X+n);
//   diagonal:      P(X+y) + P(X+y+1) - P(X) - P(X+n) in window row y;
//   anti-diagonal: P(X+n-1-y) + P(X+n-y) - P(X) - P(X+n) in window row y.
// Column sums of P over the window rows (all, above the middle, below it) move down one row per
// output row, and so do the two sheared sums (shifted by a column): the cost per pixel does not grow
// with the radius. All sums are exact integers, so the result
// equals edge_strength over each window. finish(e, centre) gives the output pixel.
template <class Finish>
kresult pixelimage::EdgeFilter(int radius, pixelimage* scratch, Finish finish) {
  const int r = std::clamp(radius, 1, 15);
  const int n = 2 * r + 1;
  const int h = r;
  pixelimage temp;
  pixelimage* s = (scratch && scratch != this) ? scratch : &temp;
  const int sw = width + 2 * r;
  const size_t cols = static_cast<size_t>(sw) + 1;
  const size_t outs = static_cast<size_t>(width) + 1;
  if (PrepareNeighbourhood(r, s, 0) != VX_OK) return VX_FAIL;
  // d is at most 3 channels × 255 × n × r (strict halves), so d × 3n² < 2^32 for every radius.
  const exact_divider divide(static_cast<uint32_t>(3 * n * n));
  // Each band of output rows starts its own sums from its first window, so the bands run on any
  // thread in any order; the sums are exact, so the bytes do not depend on the split. A band fills
  // n rows before its first output, so bands are at least 4n rows high.
  renderbands::ForRows(height, std::max(4 * n, 32), [&](int y0, int y1) {
    lanes4* ring = band_room<lanes4>((static_cast<size_t>(n) + 3) * cols + 2 * outs);
    lanes4* cp = ring + static_cast<size_t>(n) * cols;
    lanes4* cpt = cp + cols;
    lanes4* cpb = cpt + cols;
    lanes4* sp = cpb + cols;
    lanes4* sa = sp + outs;
    auto prefix = [&](int row) { return ring + static_cast<size_t>(row % n) * cols; };
    auto make_prefix = [&](int row) {
      lanes4* p = prefix(row);
      const argb* src = s->Row(row);
      p[0] = lanes4{{0, 0, 0, 0}};
      for (int c = 0; c < sw; ++c) {
        const argb px = src[c];
        for (int k = 0; k < 4; ++k) p[c + 1].v[k] = p[c].v[k] + static_cast<int32_t>((px >> (8 * k)) & 0xFF);
      }
    };
    auto add_row = [&](lanes4* into, int row) {
      const lanes4* p = prefix(row);
      for (size_t c = 0; c < cols; ++c) add_into(into[c], p[c]);
    };
    auto sub_row = [&](lanes4* from, int row) {
      const lanes4* p = prefix(row);
      for (size_t c = 0; c < cols; ++c) sub_from(from[c], p[c]);
    };
    for (int row = y0; row < y0 + n; ++row) {
      make_prefix(row);
      add_row(cp, row);
      if (row - y0 < h) add_row(cpt, row);
      if (row - y0 > h) add_row(cpb, row);
    }
    for (int y = y0; y < y1; ++y) {
      if (y > y0) {
        // The sheared sums of row y are those of row y - 1 one column over, less the cell of the row
        // that leaves and plus that of the row that enters:
        //   sp_y(x) = sp_{y-1}(x - 1) - P_{y-1}(x - 1) + P_{y+n-1}(x + n - 1),
        //   sa_y(x) = sa_{y-1}(x + 1) - P_{y-1}(x + n) + P_{y+n-1}(x);
        // the one column each has no neighbour for is summed afresh.
        const lanes4* leaving = prefix(y - 1);
        for (size_t x = outs - 1; x >= 1; --x) {
          sp[x] = sp[x - 1];
          sub_from(sp[x], leaving[x - 1]);
        }
        for (size_t x = 0; x + 1 < outs; ++x) {
          sa[x] = sa[x + 1];
          sub_from(sa[x], leaving[x + n]);
        }
        // Row y - 1 leaves (its ring slot is then reused for row y + n - 1, which enters).
        sub_row(cp, y - 1);
        sub_row(cpt, y - 1);
        add_row(cpt, y + h - 1);
        sub_row(cpb, y + h);
        make_prefix(y + n - 1);
        add_row(cp, y + n - 1);
        add_row(cpb, y + n - 1);
        const lanes4* entering = prefix(y + n - 1);
        for (size_t x = 1; x < outs; ++x) add_into(sp[x], entering[x + n - 1]);
        for (size_t x = 0; x + 1 < outs; ++x) add_into(sa[x], entering[x]);
        sp[0] = lanes4{{0, 0, 0, 0}};
        sa[outs - 1] = lanes4{{0, 0, 0, 0}};
        for (int wy = 0; wy < n; ++wy) {
          add_into(sp[0], prefix(y + wy)[wy]);
          add_into(sa[outs - 1], prefix(y + wy)[outs - 1 + static_cast<size_t>(n - 1 - wy)]);
        }
      } else {
        for (int wy = 0; wy < n; ++wy) {
          const lanes4* p = prefix(y + wy);
          const lanes4* pd = p + wy;
          const lanes4* pa = p + (n - 1 - wy);
          for (size_t x = 0; x < outs; ++x) {
            add_into(sp[x], pd[x]);
            add_into(sa[x], pa[x]);
          }
        }
      }
      const argb* centres = s->Row(y + r) + r;
      argb* out = Row(y);
      for (int x = 0; x < width; ++x) {
        const lanes4& f0 = cp[x];
        const lanes4& f1 = cp[x + n];
        int32_t d = colour_distance(cp[x + h], cp[x + h + 1], f0, f1);
        d = std::max(d, colour_distance(cpt[x + n], cpb[x], cpt[x], cpb[x + n]));
        d = std::max(d, colour_distance(sp[x], sp[x + 1], f0, f1));
        d = std::max(d, colour_distance(sa[x], sa[x + 1], f0, f1));
        const uint32_t e = std::min(divide(static_cast<uint32_t>(d)), 255u);
        out[x] = finish(e, centres[x]);
      }
    }
  });
  return VX_OK;
}

int32_t pixelimage::EdgeDetect(int radius, pixelimage* scratch) {
  return EdgeFilter(radius, scratch, [](uint32_t e, argb) { return e * 0x01010101u; });
}

int32_t pixelimage::EdgeToAlpha(int radius, pixelimage* scratch) {
  return EdgeFilter(radius, scratch, [](uint32_t e, argb centre) { return (centre & 0x00FFFFFFu) | e << 24; });
}

// Box sums over the (2r + 1)² window by running sums: a column sum per scratch column that moves
// down one row per output row, and a window sum that moves right one column per pixel, so the cost
// per pixel does not depend on the radius. The sums are exact, so the results equal those of the
// per-pixel window functions whatever the split into bands (each band starts its column sums from
// its own first window). finish(window means as a word, alpha sum, centre) gives each output.
template <class Finish>
kresult pixelimage::BoxFilter(int radius, pixelimage* scratch, Finish finish) {
  const int r = std::clamp(radius, 1, 15);
  const int n = 2 * r + 1;
  pixelimage temp;
  pixelimage* s = (scratch && scratch != this) ? scratch : &temp;
  const size_t sw = static_cast<size_t>(width) + 2 * static_cast<size_t>(r);
  if (PrepareNeighbourhood(r, s, 0) != VX_OK) return VX_FAIL;
  const exact_divider div(static_cast<uint32_t>(n * n));
  renderbands::ForRows(height, std::max(4 * n, 32), [&](int y0, int y1) {
    uint16_t* col = band_room<uint16_t>(sw * 4);  // four 16-bit lanes per scratch column
    for (int y = y0; y < y0 + n; ++y) pixelrows::best::column_update(col, s->Row(y), nullptr, sw);
    for (int y = y0; y < y1; ++y) {
      if (y > y0) pixelrows::best::column_update(col, s->Row(y + n - 1), s->Row(y - 1), sw);
      pixelrows::best::box_row(col, static_cast<size_t>(width), n, div, s->Row(y + r) + r, Row(y), finish);
    }
  });
  return VX_OK;
}

int32_t pixelimage::BlurColour(int radius, pixelimage* scratch) {
  return BoxFilter(radius, scratch,
                   [](argb means, uint32_t, argb centre) { return (centre & 0xFF000000u) | (means & 0x00FFFFFFu); });
}

int32_t pixelimage::BlurAlpha(int radius, pixelimage* scratch) {
  return BoxFilter(radius, scratch,
                   [](argb means, uint32_t, argb centre) { return (centre & 0x00FFFFFFu) | (means & 0xFF000000u); });
}

int32_t pixelimage::ChokeAlpha(int radius, double softness, pixelimage* scratch) {
  const int n = 2 * std::clamp(radius, 1, 15) + 1;
  const choke_rule rule(static_cast<uint32_t>(n * n), softness);
  return BoxFilter(radius, scratch, [rule](argb, uint32_t alpha_sum, argb centre) {
    if ((centre >> 24) == 0) return centre;
    return (centre & 0x00FFFFFFu) | rule(alpha_sum) << 24;
  });
}
