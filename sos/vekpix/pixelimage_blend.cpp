// pixelimage: whole-image blends and the neighbourhood filters (edge, blur, choke).
#include <algorithm>
#include <cstring>

#include "sos/vekpix/blend.h"
#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/status.h"

void pixelimage::BlendColour(const argb* c, int a) {
  if (!c) return;
  const argb cv = *c;
  const uint32_t w = static_cast<uint32_t>(a) & 0xFF;
  for (int y = 0; y < height; ++y) {
    argb* row = Row(y);
    for (int x = 0; x < width; ++x) row[x] = blend_word_opaque(cv, row[x], w);
  }
}

void pixelimage::DrawChecker(const argb* c1, const argb* c2, int cell) {
  if (!c1 || !c2) return;
  if (cell <= 0) cell = 8;
  if (cell > 256) cell = 256;
  const argb colours[2] = {*c1, *c2};
  for (int y = 0; y < height; ++y) {
    argb* row = Row(y);
    const int ypar = (y / cell) & 1;
    for (int x = 0; x < width; ++x) {
      const argb c = colours[ypar ^ ((x / cell) & 1)];
      row[x] = blend_word_opaque(c, row[x], c >> 24);
    }
  }
}

void pixelimage::BlendOver(pixelimage* dst) const {
  if (!dst) return;
  // Only the part that lies inside dst is blended.
  const int w = std::min(width, dst->width);
  const int h = std::min(height, dst->height);
  for (int y = 0; y < h; ++y) {
    const argb* s = Row(y);
    argb* d = dst->Row(y);
    for (int x = 0; x < w; ++x) {
      const argb c = s[x];
      const uint32_t a = c >> 24;
      if (a != 0) d[x] = blend_word_opaque(c, d[x], a);
    }
  }
}

int32_t pixelimage::BlendInto(pixelimage* dst, int a) const {
  if (!dst) return VX_BADARG;
  if (dst->width != width || dst->height != height) return VX_FAIL;
  const uint32_t w = static_cast<uint32_t>(a) & 0xFF;
  for (int y = 0; y < height; ++y) {
    const argb* s = Row(y);
    argb* d = dst->Row(y);
    for (int x = 0; x < width; ++x) d[x] = blend_word(s[x], d[x], w);
  }
  return VX_OK;
}

int32_t pixelimage::PrepareNeighbourhood(int r, pixelimage* scratch, uint64_t extra_bytes) const {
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

int32_t pixelimage::ApplyNeighbourhood(int radius, neighbourhood_fn fn, void* data, pixelimage* scratch) {
  if (!fn) return VX_BADARG;
  const int r = std::clamp(radius, 1, 15);
  pixelimage temp;
  pixelimage* s = (scratch && scratch != this) ? scratch : &temp;
  if (PrepareNeighbourhood(r, s, 0) != VX_OK) return VX_FAIL;
  pixelimage window;
  window.ViewOf(s);
  window.width = 2 * r + 1;
  window.height = 2 * r + 1;
  window.user = data;
  for (int y = 0; y < height; ++y) {
    argb* out = Row(y);
    const argb* base = s->Row(y);
    for (int x = 0; x < width; ++x) {
      window.pixels = const_cast<argb*>(base + x);
      out[x] = fn(&window);
    }
  }
  return VX_OK;
}

int32_t pixelimage::EdgeDetect(int radius, pixelimage* scratch) {
  return ApplyNeighbourhood(radius, edge_strength, nullptr, scratch);
}

int32_t pixelimage::EdgeToAlpha(int radius, pixelimage* scratch) {
  return ApplyNeighbourhood(radius, edge_strength_alpha, nullptr, scratch);
}

// Box sums over the (2r + 1)² window by running sums: a column sum per scratch column that moves
// down one row per output row, and a window sum that moves right one column per pixel, so the cost
// per pixel does not depend on the radius. The sums are exact, so the results equal those of the
// per-pixel window functions. Column sums hold two channels in 16-bit lanes of one word (a column
// sum is at most 31 × 255); window sums widen them into 32-bit lanes of a 64-bit word.
// finish(sum_blue_red, sum_green_alpha, centre) gives the output pixel; with alpha_only only the
// alpha lane (the high lane of sum_green_alpha) is kept up to date.
template <class Finish>
int32_t pixelimage::BoxFilter(int radius, pixelimage* scratch, bool alpha_only, Finish finish) {
  const int r = std::clamp(radius, 1, 15);
  const int n = 2 * r + 1;
  pixelimage temp;
  pixelimage* s = (scratch && scratch != this) ? scratch : &temp;
  const int sw = width + 2 * r;
  const uint64_t pixel_bytes = static_cast<uint64_t>(sw) * static_cast<uint64_t>(height + 2 * r) * sizeof(argb);
  // The column sums live in the scratch block behind the pixels, so a reused scratch image
  // allocates nothing.
  if (PrepareNeighbourhood(r, s, 2 * static_cast<uint64_t>(sw) * sizeof(uint32_t)) != VX_OK) return VX_FAIL;
  uint32_t* col_br = reinterpret_cast<uint32_t*>(s->GetData() + pixel_bytes);
  uint32_t* col_ga = col_br + sw;

  auto lanes_br = [](argb c) { return c & 0x00FF00FFu; };
  auto lanes_ga = [](argb c) { return (c >> 8) & 0x00FF00FFu; };
  auto widen = [](uint32_t w) { return static_cast<uint64_t>(w & 0xFFFFu) | static_cast<uint64_t>(w >> 16) << 32; };

  std::fill_n(col_br, sw, 0u);
  std::fill_n(col_ga, sw, 0u);
  for (int y = 0; y < n; ++y) {
    const argb* row = s->Row(y);
    if (alpha_only) {
      for (int x = 0; x < sw; ++x) col_ga[x] += (row[x] >> 24) << 16;
    } else {
      for (int x = 0; x < sw; ++x) {
        col_br[x] += lanes_br(row[x]);
        col_ga[x] += lanes_ga(row[x]);
      }
    }
  }
  for (int y = 0; y < height; ++y) {
    if (y > 0) {
      const argb* leaving = s->Row(y - 1);
      const argb* entering = s->Row(y + n - 1);
      if (alpha_only) {
        for (int x = 0; x < sw; ++x) col_ga[x] += ((entering[x] >> 24) << 16) - ((leaving[x] >> 24) << 16);
      } else {
        for (int x = 0; x < sw; ++x) {
          col_br[x] += lanes_br(entering[x]) - lanes_br(leaving[x]);
          col_ga[x] += lanes_ga(entering[x]) - lanes_ga(leaving[x]);
        }
      }
    }
    uint64_t sum_br = 0;
    uint64_t sum_ga = 0;
    for (int x = 0; x < n; ++x) {
      sum_br += widen(col_br[x]);
      sum_ga += widen(col_ga[x]);
    }
    const argb* centres = s->Row(y + r) + r;
    argb* out = Row(y);
    for (int x = 0; x < width; ++x) {
      if (x > 0) {
        sum_br += widen(col_br[x + n - 1]) - widen(col_br[x - 1]);
        sum_ga += widen(col_ga[x + n - 1]) - widen(col_ga[x - 1]);
      }
      out[x] = finish(sum_br, sum_ga, centres[x]);
    }
  }
  return VX_OK;
}

int32_t pixelimage::BlurColour(int radius, pixelimage* scratch) {
  const int n = 2 * std::clamp(radius, 1, 15) + 1;
  const exact_divider div(static_cast<uint32_t>(n * n));
  return BoxFilter(radius, scratch, false, [div](uint64_t br, uint64_t ga, argb centre) {
    return (centre & 0xFF000000u) | div(static_cast<uint32_t>(br >> 32)) << 16 |
           div(static_cast<uint32_t>(ga)) << 8 | div(static_cast<uint32_t>(br));
  });
}

int32_t pixelimage::BlurAlpha(int radius, pixelimage* scratch) {
  const int n = 2 * std::clamp(radius, 1, 15) + 1;
  const exact_divider div(static_cast<uint32_t>(n * n));
  return BoxFilter(radius, scratch, true, [div](uint64_t, uint64_t ga, argb centre) {
    return (centre & 0x00FFFFFFu) | div(static_cast<uint32_t>(ga >> 32)) << 24;
  });
}

int32_t pixelimage::ChokeAlpha(int radius, double softness, pixelimage* scratch) {
  const int n = 2 * std::clamp(radius, 1, 15) + 1;
  const choke_rule rule(static_cast<uint32_t>(n * n), softness);
  return BoxFilter(radius, scratch, true, [rule](uint64_t, uint64_t ga, argb centre) {
    if ((centre >> 24) == 0) return centre;
    return (centre & 0x00FFFFFFu) | rule(static_cast<uint32_t>(ga >> 32)) << 24;
  });
}
