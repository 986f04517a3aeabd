// ddsurface: a 32-bit argb surface in plain memory, over its own pixels or a pixelimage's.
#include "sos/ktext/kresult.h"
#include "sos/vekpix/platform/ddsurface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Gives a surface its pixel memory, allocated here or lent by the caller, and copies rectangles in
// and out of it through short-lived device contexts. The creating methods check their arguments
// first, then drop the former surface and set status to 0 once a new one exists; the blits test
// that state through IsValid. A blit wraps the surface's image in a context, hands it to
// gdi_bit_blt and deletes the context again.
directdraw g_directdraw;
}

directdraw* get_directdraw() { return &g_directdraw; }

ddraw_surface* create_offscreen_surface(directdraw* dd, int w, int h) {
  if (!dd || w <= 0 || h <= 0) return nullptr;
  auto* s = new (std::nothrow) ddraw_surface;
  if (!s) return nullptr;
  if (s->image.Allocate(w, h) != 0) {
    delete s;
    return nullptr;
  }
  // Zero clears alpha as well as colour, so where gdi_draw_icon computes (under AND mask) XOR
  // image, just the image remains.
  const argb black = 0;
  s->image.Fill(&black);
  return s;
}

ddraw_surface* create_client_surface(directdraw* dd, int w, int h, argb* pixels) {
  if (!dd || !pixels || w <= 0 || h <= 0) return nullptr;
  auto* s = new (std::nothrow) ddraw_surface;
  if (!s) return nullptr;
  if (s->image.Allocate(w, h, pixels) != 0) {
    delete s;
    return nullptr;
  }
  return s;
}

ddsurface::~ddsurface() { Release(); }

void ddsurface::Release() {
  delete surface;
  surface = nullptr;
  status = -1;
}

int32_t ddsurface::CreateFromPixels(int w, int h, argb* pixels) {
  if (w <= 0 || h <= 0 || !pixels) return 32;
  // Comes after the argument check, so a bad argument leaves the former surface in place, while a
  // failure from here on leaves none.
  Release();
  directdraw* dd = get_directdraw();
  if (!dd || dd->status != 0) return 32;
  surface = create_client_surface(dd, w, h, pixels);
  if (!surface) return 1;
  status = 0;
  return 0;
}

int32_t ddsurface::CreateFromIcon(const gdi_iconinfo* info, const gdi_icon* icon) {
  if (!info || !icon || !info->mask) return 32;
  gdi_bitmap_info mask;
  if (!get_gdi_bitmap_info(info->mask, &mask) || mask.width <= 0 || mask.height <= 0) return 32;
  Release();
  // Without a colour bitmap the mask stacks two halves: a 32 × 64 mask makes a 32 × 32 surface.
  const int height = info->colour ? mask.height : mask.height / 2;
  surface = create_offscreen_surface(get_directdraw(), mask.width, height);
  if (!surface) return 1;
  status = 0;
  gdi_dc* dc = GetDC();
  if (!dc) return 32;
  gdi_draw_icon(dc, 0, 0, icon, mask.width, height);
  ReleaseDC(dc);
  return 0;
}

kresult ddsurface::CreateFromBitmap(gdi_bitmap* bmp) {
  gdi_bitmap_info info;
  if (!bmp || !get_gdi_bitmap_info(bmp, &info) || info.type != 0 || info.width <= 0 || info.height <= 0)
    return VX_FAIL;
  Release();
  surface = create_offscreen_surface(get_directdraw(), info.width, info.height);
  if (!surface) return VX_FAIL;
  status = 0;
  gdi_dc* mem = create_compatible_dc();
  if (!mem) {
    Release();
    return VX_FAIL;
  }
  // Selecting makes the bitmap's pixels the context's target, which BlitFrom reads; a 1-bit bitmap
  // therefore arrives as opaque black and white.
  gdi_bitmap* old = select_gdi_bitmap(mem, bmp);
  BlitFrom(mem, 0, 0, 0, 0, info.width, info.height);
  select_gdi_bitmap(mem, old);
  delete_gdi_dc(mem);
  return VX_OK;
}

gdi_dc* ddsurface::GetDC() const {
  if (!IsValid()) return nullptr;
  auto* dc = new (std::nothrow) gdi_dc;
  // The context points into the surface's own image, so it must not be used after Release or
  // another Create call.
  if (dc) dc->target = &surface->image;
  return dc;
}

void ddsurface::ReleaseDC(gdi_dc* dc) { delete_gdi_dc(dc); }

int32_t ddsurface::BlitTo(gdi_dc* dc, int x, int y, int sx, int sy, int w, int h) const {
  if (!dc || !IsValid()) return 32;
  gdi_dc* own = GetDC();
  if (!own) return 32;
  const bool ok = gdi_bit_blt(dc, x, y, w, h, own, sx, sy);
  ReleaseDC(own);
  return ok ? 0 : 1;
}

int32_t ddsurface::BlitFrom(const gdi_dc* src, int x, int y, int sx, int sy, int w, int h) {
  if (!src || !IsValid()) return 32;
  gdi_dc* own = GetDC();
  if (!own) return 32;
  const bool ok = gdi_bit_blt(own, x, y, w, h, src, sx, sy);
  ReleaseDC(own);
  return ok ? 0 : 1;
}

int32_t ddsurface::BlitToSurface(ddsurface* dst, int x, int y, int sx, int sy, int w, int h) const {
  if (!dst || !IsValid() || !dst->IsValid()) return 32;
  // dst may be this surface: both contexts then share their pixels, and gdi_bit_blt picks its row
  // order to suit.
  gdi_dc* dc = dst->GetDC();
  if (!dc) return 32;
  const int32_t result = BlitTo(dc, x, y, sx, sy, w, h);
  ReleaseDC(dc);
  return result;
}
