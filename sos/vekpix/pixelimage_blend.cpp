// pixelimage: whole-image blends and the neighbourhood filters (edge, blur, choke).
#include <algorithm>
#include <cstring>

#include "sos/vekpix/blend.h"
#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/pixelrows.h"
#include "sos/vekpix/status.h"

void pixelimage::BlendColour(const argb* c, int a) {
  if (!c) return;
  const argb cv = *c;
  const uint32_t w = static_cast<uint32_t>(a) & 0xFF;
  for (int y = 0; y < height; ++y) pixelrows::best::blend_colour_row(cv, Row(y), static_cast<size_t>(width), w);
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
  for (int y = 0; y < h; ++y) pixelrows::best::blend_over_row(Row(y), dst->Row(y), static_cast<size_t>(w));
}

int32_t pixelimage::BlendInto(pixelimage* dst, int a) const {
  if (!dst) return VX_BADARG;
  if (dst->width != width || dst->height != height) return VX_FAIL;
  const uint32_t w = static_cast<uint32_t>(a) & 0xFF;
  for (int y = 0; y < height; ++y) pixelrows::best::blend_row(Row(y), dst->Row(y), static_cast<size_t>(width), w);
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
// per-pixel window functions. finish(window means as a word, alpha sum, centre) gives each output.
template <class Finish>
int32_t pixelimage::BoxFilter(int radius, pixelimage* scratch, Finish finish) {
  const int r = std::clamp(radius, 1, 15);
  const int n = 2 * r + 1;
  pixelimage temp;
  pixelimage* s = (scratch && scratch != this) ? scratch : &temp;
  const int sw = width + 2 * r;
  const uint64_t pixel_bytes = static_cast<uint64_t>(sw) * static_cast<uint64_t>(height + 2 * r) * sizeof(argb);
  // The column sums (four 16-bit lanes per column) live in the scratch block behind the pixels, so a
  // reused scratch image allocates nothing.
  if (PrepareNeighbourhood(r, s, static_cast<uint64_t>(sw) * 4 * sizeof(uint16_t)) != VX_OK) return VX_FAIL;
  uint16_t* col = reinterpret_cast<uint16_t*>(s->GetData() + pixel_bytes);
  std::fill_n(col, static_cast<size_t>(sw) * 4, uint16_t{0});
  for (int y = 0; y < n; ++y) pixelrows::best::column_update(col, s->Row(y), nullptr, static_cast<size_t>(sw));
  const exact_divider div(static_cast<uint32_t>(n * n));
  for (int y = 0; y < height; ++y) {
    if (y > 0) pixelrows::best::column_update(col, s->Row(y + n - 1), s->Row(y - 1), static_cast<size_t>(sw));
    pixelrows::best::box_row(col, static_cast<size_t>(width), n, div, s->Row(y + r) + r, Row(y), finish);
  }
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
