// The small drawing layer behind surfaces: bitmaps, icons and device contexts over 32-bit pixels.
#include "sos/vekpix/platform/devicecontext.h"

#include <algorithm>
#include <cstring>
#include <new>

// Keeps bitmaps as 32-bit pixel images, even those marked 1-bit, and draws between them through
// contexts that merely point at a target image. A memory context gets its target by selecting a
// bitmap; a surface's context is pointed straight at the surface's image. Both drawing functions
// fail without a target that has pixels, and clip to it otherwise. The bit depth matters only when
// a selected bitmap is the source of a blit, where it turns words into black or white.
gdi_bitmap* create_gdi_bitmap(int w, int h, int bpp) {
  if (w <= 0 || h <= 0 || (bpp != 32 && bpp != 1)) return nullptr;
  auto* bmp = new (std::nothrow) gdi_bitmap;
  if (!bmp) return nullptr;
  if (bmp->pixels.Allocate(w, h) != 0) {
    delete bmp;
    return nullptr;
  }
  const argb zero = 0;
  bmp->pixels.Fill(&zero);
  bmp->bits_per_pixel = bpp;
  return bmp;
}

void delete_gdi_bitmap(gdi_bitmap* bmp) { delete bmp; }

bool get_gdi_bitmap_info(const gdi_bitmap* bmp, gdi_bitmap_info* out) {
  if (!bmp || !out || !bmp->pixels.pixels) return false;
  out->type = bmp->type;
  out->width = bmp->pixels.width;
  out->height = bmp->pixels.height;
  out->bits_per_pixel = bmp->bits_per_pixel;
  return true;
}

bool get_icon_info(const gdi_icon* icon, gdi_iconinfo* out) {
  if (!icon || !out || !icon->mask) return false;
  *out = gdi_iconinfo{};
  // Only the pointers are copied: the bitmaps are still the icon's, and the caller must not delete
  // them through out.
  out->mask = icon->mask;
  out->colour = icon->colour;
  return true;
}

gdi_dc* create_compatible_dc() {
  auto* dc = new (std::nothrow) gdi_dc;
  if (dc) dc->memory = true;
  return dc;
}

// Returns the bitmap selected before, null at first, so that the caller can put it back. Selecting
// null also clears the target, after which blits with this context fail.
gdi_bitmap* select_gdi_bitmap(gdi_dc* dc, gdi_bitmap* bmp) {
  if (!dc || !dc->memory) return nullptr;
  gdi_bitmap* old = dc->selected;
  dc->selected = bmp;
  dc->target = bmp ? &bmp->pixels : nullptr;
  return old;
}

void delete_gdi_dc(gdi_dc* dc) { delete dc; }

namespace {

bool has_pixels(const gdi_dc* dc) { return dc && dc->target && dc->target->pixels; }

bool source_is_mask(const gdi_dc* dc) { return dc->selected && dc->selected->bits_per_pixel == 1; }

}  // namespace

bool gdi_bit_blt(gdi_dc* dst, int x, int y, int w, int h, const gdi_dc* src, int sx, int sy) {
  if (!has_pixels(dst) || !has_pixels(src)) return false;
  const pixelimage& from = *src->target;
  pixelimage& to = *dst->target;
  // Clip the source rectangle, then the target, in 64 bits.
  int64_t x0 = x, y0 = y, s0 = sx, t0 = sy, ww = w, hh = h;
  // A negative start on one side moves the other side's start and shrinks the size. With x = -5,
  // sx = -3, w = 10, this step gives x0 = -2, ww = 7, s0 = 0; the target step below then gives s0
  // = 2, ww = 5, x0 = 0.
  if (s0 < 0) { x0 -= s0; ww += s0; s0 = 0; }
  if (t0 < 0) { y0 -= t0; hh += t0; t0 = 0; }
  if (x0 < 0) { s0 -= x0; ww += x0; x0 = 0; }
  if (y0 < 0) { t0 -= y0; hh += y0; y0 = 0; }
  ww = std::min({ww, int64_t{from.width} - s0, int64_t{to.width} - x0});
  hh = std::min({hh, int64_t{from.height} - t0, int64_t{to.height} - y0});
  // A rectangle clipped away entirely counts as success.
  if (ww <= 0 || hh <= 0) return true;
  const bool mask = source_is_mask(src);
  // Rows may overlap when both contexts draw into the same pixels: walk them in a safe direction.
  const bool same = from.pixels == to.pixels;
  // Moving rows 0..9 down to 1..10 must start at the bottom, or row 1 would be overwritten before
  // it is read.
  const bool backwards = same && (y0 > t0 || (y0 == t0 && x0 > s0));
  for (int64_t i = 0; i < hh; ++i) {
    const int64_t r = backwards ? hh - 1 - i : i;
    const argb* in = from.Row(static_cast<int>(t0 + r)) + s0;
    argb* out = to.Row(static_cast<int>(y0 + r)) + x0;
    if (mask) {
      for (int64_t c = 0; c < ww; ++c) out[c] = in[c] ? 0xFFFFFFFFu : 0xFF000000u;
    } else {
      // memmove, because source and target may overlap within a single row.
      std::memmove(out, in, static_cast<size_t>(ww) * sizeof(argb));
    }
  }
  return true;
}

namespace {

// Tells gdi_draw_icon whether the colour bitmap carries alpha at all; if every alpha is 0, the
// mask decides instead.
bool any_alpha(const pixelimage& img) {
  for (int y = 0; y < img.height; ++y) {
    const argb* row = img.Row(y);
    for (int x = 0; x < img.width; ++x)
      if (argb_alpha(row[x]) != 0) return true;
  }
  return false;
}

argb blend_over(argb under, argb over) {
  const uint32_t a = argb_alpha(over);
  // Weighted mean, rounded by the 127: o = 200 over u = 0 at a = 128 gives 25727 / 255 = 100. The
  // alpha of under does not weigh its colour; it enters only the resulting alpha.
  auto mix = [a](uint32_t u, uint32_t o) { return (o * a + u * (255 - a) + 127) / 255; };
  const uint32_t outa = a + argb_alpha(under) * (255 - a) / 255;
  return make_argb(static_cast<int>(mix(argb_red(under), argb_red(over))),
                   static_cast<int>(mix(argb_green(under), argb_green(over))),
                   static_cast<int>(mix(argb_blue(under), argb_blue(over))), static_cast<int>(outa));
}

}  // namespace

bool gdi_draw_icon(gdi_dc* dc, int x, int y, const gdi_icon* icon, int w, int h) {
  if (!has_pixels(dc) || !icon || !icon->mask || !icon->mask->pixels.pixels) return false;
  const pixelimage& mask = icon->mask->pixels;
  const pixelimage* colour = icon->colour ? &icon->colour->pixels : nullptr;
  const int iw = mask.width;
  const int ih = colour ? mask.height : mask.height / 2;
  if (iw <= 0 || ih <= 0) return false;
  // A size that is not positive means the icon's own size on that axis.
  if (w <= 0) w = iw;
  if (h <= 0) h = ih;
  const bool blend = colour && any_alpha(*colour);
  pixelimage& to = *dc->target;
  for (int r = 0; r < h; ++r) {
    const int64_t ty = int64_t{y} + r;
    if (ty < 0 || ty >= to.height) continue;
    // Nearest-pixel scaling: r stays below h, so sy stays below ih. With ih = 16 and h = 32, row
    // 31 reads row 15.
    const int sy = static_cast<int>(int64_t{r} * ih / h);
    const argb* and_row = mask.Row(sy);
    // A monochrome icon takes its XOR image from the mask's lower half. A colour bitmap smaller
    // than the mask counts as 0 beyond its edge.
    const argb* xor_row = colour ? (sy < colour->height ? colour->Row(sy) : nullptr) : mask.Row(sy + ih);
    argb* out = to.Row(static_cast<int>(ty));
    for (int c = 0; c < w; ++c) {
      const int64_t tx = int64_t{x} + c;
      if (tx < 0 || tx >= to.width) continue;
      const int sx = static_cast<int>(int64_t{c} * iw / w);
      const argb image = xor_row && (!colour || sx < colour->width) ? xor_row[sx] : 0;
      if (blend) {
        // With alpha in use, the mask's pixels are not consulted.
        out[tx] = blend_over(out[tx], image);
      } else {
        // A mask word of all ones keeps the target and 0 clears it before the XOR, so all ones
        // with image 0 leaves the target unchanged, and all ones in both inverts it.
        out[tx] = (out[tx] & and_row[sx]) ^ image;
      }
    }
  }
  return true;
}
