// pixelimage: memory, views, cropping, copying, whole-image channel operations and flips.
#include "sos/vekpix/pixelimage.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/pixelrows.h"
#include "sos/vekpix/renderbands.h"
#include "sos/ktext/kresult.h"

pixelimage::pixelimage() : pixels(&inlinepixel) {}

pixelimage::~pixelimage() = default;

void pixelimage::MakeEmpty() {
  inlinepixel = 0;
  pixels = &inlinepixel;
  width = 1;
  height = 1;
}

kresult pixelimage::Allocate(int w, int h, argb* external) {
  uint64_t bytes = 0;
  if (check_image_size(w, h, &bytes) != VX_OK) {
    MakeEmpty();
    return VX_NOMEM;
  }
  if (external) {
    pixels = external;
  } else {
    if (Reserve(bytes) != VX_OK) {
      MakeEmpty();
      return VX_NOMEM;
    }
    pixels = reinterpret_cast<argb*>(GetData());
  }
  width = w;
  height = h;
  stride = w;
  centre = realpoint();
  return VX_OK;
}

void pixelimage::Free() {
  heapbuffer::Free();
  MakeEmpty();
}

void pixelimage::ViewOf(const pixelimage* other) {
  if (!other) return;
  pixels = other->pixels;
  width = other->width;
  height = other->height;
  stride = other->stride;
}

kresult pixelimage::Crop(const intrect* r) {
  if (!r) return VX_BADARG;
  const int32_t x1 = std::max(r->x1, 0);
  const int32_t y1 = std::max(r->y1, 0);
  const int32_t x2 = std::min(r->x2, width);
  const int32_t y2 = std::min(r->y2, height);
  if (x1 >= x2 || y1 >= y2) return VX_FAIL;
  pixels = Row(y1) + x1;
  width = x2 - x1;
  height = y2 - y1;
  return VX_OK;
}

void pixelimage::SetCentre(double x, double y, double z) {
  centre.x = x;
  centre.y = y;
  centre.z = z;
}

void pixelimage::GetCentre(realpoint* out) const {
  if (out) out->Assign(&centre);
}

void pixelimage::CopyPixels(pixelimage* dst) const {
  if (!dst) return;
  // Only the part that fits into dst is written.
  const int w = std::min(width, dst->width);
  const int h = std::min(height, dst->height);
  const size_t row_bytes = static_cast<size_t>(w) * sizeof(argb);
  if (w <= 0 || h <= 0) return;
  // Separate images copy in bands on every core; overlapping views of one image keep the ordered copy.
  if (renderbands::Disjoint(Row(0), Row(h - 1) + w, dst->Row(0), dst->Row(h - 1) + w)) {
    const bool contiguous = w == width && w == dst->width && stride == width && dst->stride == dst->width;
    renderbands::ForPixelRows(h, w, [&](int y0, int y1) {
      if (contiguous) {
        std::memcpy(dst->Row(y0), Row(y0), row_bytes * static_cast<size_t>(y1 - y0));
        return;
      }
      for (int y = y0; y < y1; ++y) std::memcpy(dst->Row(y), Row(y), row_bytes);
    });
    return;
  }
  if (w == width && w == dst->width && stride == width && dst->stride == dst->width) {
    std::memmove(dst->pixels, pixels, static_cast<size_t>(w) * static_cast<size_t>(h) * sizeof(argb));
    return;
  }
  // Rows go bottom-up when the target lies behind the source, so that overlapping views of one
  // image copy correctly.
  if (dst->pixels > pixels) {
    for (int y = h - 1; y >= 0; --y) std::memmove(dst->Row(y), Row(y), row_bytes);
  } else {
    for (int y = 0; y < h; ++y) std::memmove(dst->Row(y), Row(y), row_bytes);
  }
}

kresult pixelimage::CopyTo(pixelimage* dst) const {
  if (!dst) return VX_BADARG;
  if (dst == this) return VX_OK;
  const kresult rc = dst->Allocate(width, height, nullptr);
  if (rc != VX_OK) return rc;
  CopyPixels(dst);
  return VX_OK;
}

kresult pixelimage::PasteInto(pixelimage* dst, const intpoint* at) const {
  if (!dst || !at) return VX_BADARG;
  // 64-bit edges: a far-away position must not wrap around.
  int64_t sx1 = 0, sy1 = 0, sx2 = width, sy2 = height;
  int64_t tx1 = at->x, ty1 = at->y, tx2 = static_cast<int64_t>(at->x) + width,
          ty2 = static_cast<int64_t>(at->y) + height;
  if (tx1 < 0) {
    sx1 = -tx1;
    tx1 = 0;
  }
  if (ty1 < 0) {
    sy1 = -ty1;
    ty1 = 0;
  }
  if (tx2 > dst->width) {
    sx2 -= tx2 - dst->width;
    tx2 = dst->width;
  }
  if (ty2 > dst->height) {
    sy2 -= ty2 - dst->height;
    ty2 = dst->height;
  }
  if (sx1 >= sx2 || sy1 >= sy2 || tx1 >= tx2 || ty1 >= ty2) return VX_FAIL;
  pixelimage src_view;
  src_view.ViewOf(this);
  pixelimage dst_view;
  dst_view.ViewOf(dst);
  const intrect sr(static_cast<int32_t>(sx1), static_cast<int32_t>(sy1), static_cast<int32_t>(sx2),
                   static_cast<int32_t>(sy2));
  const intrect tr(static_cast<int32_t>(tx1), static_cast<int32_t>(ty1), static_cast<int32_t>(tx2),
                   static_cast<int32_t>(ty2));
  if (src_view.Crop(&sr) != VX_OK || dst_view.Crop(&tr) != VX_OK) return VX_FAIL;
  if (src_view.width != dst_view.width || src_view.height != dst_view.height) return VX_FAIL;
  src_view.CopyPixels(&dst_view);
  return VX_OK;
}

kresult pixelimage::PasteIntoAtOrigin(pixelimage* dst) const {
  const intpoint origin;
  return PasteInto(dst, &origin);
}

kresult pixelimage::CopyRegionSwapRB(pixelimage* dst, const intrect* r) const {
  if (!dst || !r) return VX_BADARG;
  pixelimage view;
  view.ViewOf(this);
  if (view.Crop(r) != VX_OK) return VX_FAIL;
  if (dst == this || dst->Allocate(view.width, view.height, nullptr) != VX_OK) return VX_FAIL;
  const int w = view.width, h = view.height;
  auto rows = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const argb* s = view.Row(y);
      argb* d = dst->Row(y);
      for (int x = 0; x < w; ++x) {
        const argb c = s[x];
        d[x] = 0xFF000000u | (c & 0x0000FF00u) | (c & 0xFFu) << 16 | ((c >> 16) & 0xFFu);
      }
    }
  };
  if (renderbands::Disjoint(view.Row(0), view.Row(h - 1) + w, dst->Row(0), dst->Row(h - 1) + w))
    renderbands::ForPixelRows(h, w, rows);
  else
    rows(0, h);  // the target shares the source's memory: rows in order
  return VX_OK;
}

kresult pixelimage::LoadRgb24(const uint8_t* rgb, int w, int h) {
  if (!rgb || w <= 0 || h <= 0) return VX_BADARG;
  if (Allocate(w, h, nullptr) != VX_OK) return VX_FAIL;
  const size_t in_bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
  auto rows = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      argb* d = Row(y);
      const uint8_t* s = rgb + static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
      for (int x = 0; x < w; ++x, s += 3) d[x] = make_argb(s[0], s[1], s[2], 255);
    }
  };
  if (renderbands::Disjoint(rgb, rgb + in_bytes, Row(0), Row(h - 1) + w))
    renderbands::ForPixelRows(h, w, rows);
  else
    rows(0, h);  // the bytes lie in this image's own block: rows in order
  return VX_OK;
}

namespace {

// Applies op to every row (pointer, width) of the image: one run when the rows are contiguous.
template <class Op>
void for_each_row(const pixelimage& img, Op op) {
  // Every pixel on its own: bands of rows on every core, each band one span when rows are contiguous.
  renderbands::ForPixelRows(img.height, img.width, [&](int y0, int y1) {
    if (img.stride == img.width) {
      op(img.Row(y0), static_cast<size_t>(img.width) * static_cast<size_t>(y1 - y0));
      return;
    }
    for (int y = y0; y < y1; ++y) op(img.Row(y), static_cast<size_t>(img.width));
  });
}

}  // namespace

void pixelimage::Fill(const argb* c) {
  if (!c) return;
  const argb v = *c;
  for_each_row(*this, [v](argb* row, size_t n) { pixelrows::best::fill_row(row, n, v); });
}

void pixelimage::SetAlpha(int a) {
  const argb aw = alpha_word(a);
  for_each_row(*this, [aw](argb* row, size_t n) {
    for (size_t i = 0; i < n; ++i) row[i] = (row[i] & 0x00FFFFFFu) | aw;
  });
}

void pixelimage::InvertAlpha() {
  for_each_row(*this, [](argb* row, size_t n) {
    for (size_t i = 0; i < n; ++i) row[i] ^= 0xFF000000u;
  });
}

void pixelimage::AddAlpha(int delta) {
  // Delta saturated first so that the sum cannot overflow; the result is clamped to 0..255 anyway.
  const int d = std::clamp(delta, -256, 256);
  for_each_row(*this, [d](argb* row, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const int a = std::clamp(static_cast<int>(row[i] >> 24) + d, 0, 255);
      row[i] = (row[i] & 0x00FFFFFFu) | static_cast<argb>(a) << 24;
    }
  });
}

void pixelimage::FlipHorizontal() {
  if (width <= 1) return;
  renderbands::ForPixelRows(height, width, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) std::reverse(Row(y), Row(y) + width);
  });
}

void pixelimage::FlipVertical() {
  if (height < 2) return;
  // Pair i swaps rows i and height - 1 - i; the pairs are apart, so they go in bands.
  renderbands::ForPixelRows(height / 2, 2 * width, [&](int i0, int i1) {
    for (int i = i0; i < i1; ++i) std::swap_ranges(Row(i), Row(i) + width, Row(height - 1 - i));
  });
}

void pixelimage::Deinterlace(bool odd) {
  // Only rows of one parity are written and they read only rows of the other (or themselves at the
  // image's edge), so the written rows go in bands.
  const int first = odd ? 1 : 0;
  const int count = height > first ? (height - first + 1) / 2 : 0;
  renderbands::ForPixelRows(count, width, [&](int i0, int i1) {
    for (int i = i0; i < i1; ++i) {
      const int y = first + 2 * i;
      argb* row = Row(y);
      const argb* above = y > 0 ? Row(y - 1) : row;
      const argb* below = y + 1 < height ? Row(y + 1) : row;
      for (int x = 0; x < width; ++x) {
        const argb a = above[x];
        const argb b = below[x];
        argb out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          const uint32_t v = (((b >> shift) & 0xFF) * 127 + ((a >> shift) & 0xFF) * 128) >> 8;
          out |= v << shift;
        }
        row[x] = out;
      }
    }
  });
}

void pixelimage::RgbToYuv() {
  for_each_row(*this, [](argb* row, size_t n) { pixelrows::best::rgb_to_ayuv_row(row, n); });
}

void pixelimage::YuvToRgb() {
  for_each_row(*this, [](argb* row, size_t n) { pixelrows::best::ayuv_to_argb_row(row, n); });
}
